# The Debian package: `cpack -G DEB` in a build folder makes datenumformer_<version>_<arch>.deb
# from what `cmake --install` installs (scripts/package builds the release and runs it).
set(CPACK_PACKAGE_NAME "datenumformer")
set(CPACK_PACKAGE_VENDOR "Datenumformer-Team")
set(CPACK_PACKAGE_CONTACT "Datenumformer-Team <${DUMFR_REPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns files into one PureBasic source file")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Datenumformer collects a list of files and writes one PureBasic source that carries\n"
  "them as Data.l lines (packed on request) or IncludeBinary lines. The window has a\n"
  "German user interface, and the command-line tool dumfr does the same for build scripts.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "datenumformer")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DUMFR_HOMEPAGE}")
# Library dependencies come from the installed programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(DUMFR_BUILD_APP)
  # The window loads Qt's own German translations for its standard dialogs at run time.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _dumfr_deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _dumfr_deb_arch)
  set(_dumfr_deb_arch "amd64")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_dumfr_deb_arch}")
set(CPACK_DEBIAN_FILE_NAME "datenumformer_${PROJECT_VERSION}_${_dumfr_deb_arch}.deb")

set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-.*/")
include(CPack)
