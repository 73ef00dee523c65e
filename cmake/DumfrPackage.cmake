# The Debian packages: `cpack -G DEB` in a build folder makes dumfr_<version>-1_<arch>.deb (the
# command-line tool, which needs only the C and C++ runtimes) and, with the window,
# datenumformer_<version>-1_<arch>.deb, which depends on dumfr of the same version. Their files
# are the install components of cmake/DumfrInstall.cmake; scripts/package builds the release,
# runs cpack and checks the packages with lintian.
set(CPACK_PACKAGE_NAME "datenumformer")
set(CPACK_PACKAGE_VENDOR "the Datenumformer authors")
set(CPACK_PACKAGE_CONTACT "Datenumformer authors <${DUMFR_REPORT_ADDRESS}>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "datenumformer")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL dumfr)
if(DUMFR_BUILD_APP)
  list(APPEND CPACK_COMPONENTS_ALL datenumformer)
endif()
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${DUMFR_DEBIAN_RELEASE}")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${DUMFR_HOMEPAGE}")
# Library dependencies come from the installed programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Descriptions: a summary line, then lines of at most 80 columns.
set(CPACK_DEBIAN_DUMFR_PACKAGE_NAME "dumfr")
string(CONCAT CPACK_DEBIAN_DUMFR_DESCRIPTION
  "turns files into one PureBasic source file, on the command line\n"
  "dumfr writes one PureBasic source that carries a list of files as Data.l lines\n"
  "(packed into the stream that PureBasic's UnpackMemory reads, on request) or as\n"
  "IncludeBinary lines, for build scripts and machines without a display. It also\n"
  "packs and unpacks such streams, and lists, checks and extracts the files of a\n"
  "source it wrote.")

set(CPACK_DEBIAN_DATENUMFORMER_PACKAGE_NAME "datenumformer")
string(CONCAT CPACK_DEBIAN_DATENUMFORMER_DESCRIPTION
  "turns files into one PureBasic source file, in a window\n"
  "Datenumformer collects a list of files and writes one PureBasic source that\n"
  "carries them as Data.l lines (packed on request) or IncludeBinary lines. Its\n"
  "window has a German user interface; the command-line tool dumfr, which it\n"
  "depends on, does the same for build scripts.")
# The window loads Qt's own German translations for its standard dialogs at run time.
set(CPACK_DEBIAN_DATENUMFORMER_PACKAGE_DEPENDS
    "dumfr (= ${PROJECT_VERSION}-${DUMFR_DEBIAN_RELEASE}), qt6-translations-l10n")

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE _dumfr_deb_arch
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT _dumfr_deb_arch)
  set(_dumfr_deb_arch "amd64")
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${_dumfr_deb_arch}")

set(CPACK_GENERATOR "DEB")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/build-.*/")
include(CPack)
