# The window: Qt Widgets around the core, and the program that starts it.

# The server may change, the path of the version file on it may not.
if(NOT DUMFR_UPDATE_URL MATCHES "^https?://[^/?#]+/Update/Datenumformer\\.txt$")
  message(FATAL_ERROR
    "DUMFR_UPDATE_URL (${DUMFR_UPDATE_URL}) must be an http or https address whose path is "
    "/Update/Datenumformer.txt")
endif()

add_library(dumfr_app STATIC
  about_window.cpp
  dialogs.cpp
  file_list_model.cpp
  german_translations.cpp
  http_download.cpp
  main_window.cpp
  program.cpp
  program_directory.cpp
  shown_text.cpp
  text_conversion.cpp
  window_ports.cpp
)
dumfr_module_headers(dumfr_app app)
set_target_properties(dumfr_app PROPERTIES AUTOMOC ON)
target_link_libraries(dumfr_app PUBLIC
  dumfr_program dumfr_settings dumfr_filelist dumfr_generator dumfr_support dumfr_base
  Qt6::Widgets Qt6::Network)

add_executable(datenumformer main.cpp)
target_link_libraries(datenumformer PRIVATE dumfr_app)
target_compile_definitions(datenumformer PRIVATE
  DUMFR_UPDATE_URL="${DUMFR_UPDATE_URL}"
  DUMFR_HOMEPAGE="${DUMFR_HOMEPAGE}"
  DUMFR_AUTHOR_LINE="${DUMFR_AUTHOR_LINE}"
  DUMFR_VERSION="${PROJECT_VERSION}")

install(TARGETS datenumformer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/datenumformer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/datenumformer.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# AppStream metadata, so that software centres list the program with its desktop entry.
set(DUMFR_APPSTREAM_ID "example.datenumformer.Datenumformer")
set(DUMFR_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/${DUMFR_APPSTREAM_ID}.metainfo.xml)
configure_file(resources/datenumformer.metainfo.xml.in ${DUMFR_METAINFO} @ONLY)
install(FILES ${DUMFR_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set_property(GLOBAL PROPERTY DUMFR_METAINFO ${DUMFR_METAINFO})
