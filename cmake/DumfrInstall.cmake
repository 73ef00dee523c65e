# What the programs install beside themselves, in two components that cpack makes into two
# Debian packages: `dumfr` (the command-line tool, its manual page and shell completions) and
# `datenumformer` (the window, its desktop files and manual page; whatever is installed
# without a component of its own). Each carries the copyright file, the program's changelog
# (CHANGELOG.md) and the package's own changelog in Debian's form.
#
# Manual pages and the changelog are compressed as Debian wants them, with gzip -9n (no name,
# no time, so every build gives the same bytes); without gzip they are installed as they are.
# The manual pages name the addresses the program is built with.

find_program(DUMFR_GZIP gzip)
set(_dumfr_doc_dir ${PROJECT_BINARY_DIR}/doc)
set(_dumfr_doc_outputs "")

# dumfr_install_document(SOURCE NAME DESTINATION COMPONENT [CONFIGURE]): installs SOURCE as
# DESTINATION/NAME, compressed as NAME.gz when gzip is there; CONFIGURE fills in @VARIABLES@.
function(dumfr_install_document source name destination component)
  set(copy ${_dumfr_doc_dir}/${component}/${name})
  if("CONFIGURE" IN_LIST ARGN)
    configure_file(${source} ${copy} @ONLY)
  else()
    configure_file(${source} ${copy} COPYONLY)
  endif()
  if(DUMFR_GZIP)
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${DUMFR_GZIP} -9n --force --keep ${copy}
                       DEPENDS ${copy}
                       COMMENT "Compressing ${name} for ${component}"
                       VERBATIM)
    set(copy ${copy}.gz)
    set(_dumfr_doc_outputs ${_dumfr_doc_outputs} ${copy} PARENT_SCOPE)
  endif()
  install(FILES ${copy} DESTINATION ${destination} COMPONENT ${component})
endfunction()

# The packages' revision: the version of a package is PROJECT_VERSION-DUMFR_DEBIAN_RELEASE.
set(DUMFR_DEBIAN_RELEASE 1)
# The date of the packages' changelog entry: SOURCE_DATE_EPOCH when set, else the configure time.
string(TIMESTAMP _dumfr_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_dumfr_components dumfr)
if(DUMFR_BUILD_APP)
  list(APPEND _dumfr_components datenumformer)
endif()
foreach(_component IN LISTS _dumfr_components)
  set(_docs ${CMAKE_INSTALL_DATADIR}/doc/${_component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${_docs}
          COMPONENT ${_component})
  # lintian's hints that do not apply, each with its reason.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/${_component}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${_component}
          COMPONENT ${_component})
  dumfr_install_document(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog ${_docs} ${_component})
  dumfr_install_document(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in changelog.Debian
                         ${_docs} ${_component} CONFIGURE)
  dumfr_install_document(${PROJECT_SOURCE_DIR}/doc/${_component}.1 ${_component}.1
                         ${CMAKE_INSTALL_MANDIR}/man1 ${_component} CONFIGURE)
endforeach()
add_custom_target(dumfr_documents ALL DEPENDS ${_dumfr_doc_outputs})

# The manual page of dumfr as the build fills it in: tests/build checks it, and scripts/package
# renders it as text for the Windows zip.
set(DUMFR_MANUAL_PAGE ${_dumfr_doc_dir}/dumfr/dumfr.1)

install(FILES ${PROJECT_SOURCE_DIR}/completions/dumfr.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME dumfr
        COMPONENT dumfr)
install(FILES ${PROJECT_SOURCE_DIR}/completions/_dumfr
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT dumfr)
