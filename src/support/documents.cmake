# The documents the program carries (two dialog templates and the help page) and the help
# worker. The stored forms are made at build time by a small host tool: the packed ones with
# our own packer, the way the generator embeds a user's files.

add_executable(dumfr_embed_document embed_document_tool.cpp)
target_link_libraries(dumfr_embed_document PRIVATE dumfr_packer)
if(WIN32)
  # Paths in its arguments as the shipped programs take them (in a cross build the tool runs
  # under the build's emulator).
  dumfr_windows_manifest(dumfr_embed_document)
endif()
if(DUMFR_FUZZ)
  # The packer is built with coverage instrumentation for the fuzz targets.
  target_link_options(dumfr_embed_document PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
endif()

set(_dumfr_documents_dir ${CMAKE_CURRENT_SOURCE_DIR}/documents)
set(_dumfr_stored_dir ${CMAKE_CURRENT_BINARY_DIR}/stored_documents)
file(MAKE_DIRECTORY ${_dumfr_stored_dir})

set(_dumfr_stored_sources)
foreach(doc
    "Entpacken.pb|kStoredDialog39|plain"
    "Entpacken_400.pb|kStoredDialog400|pack"
    "Datenumformer.html|kStoredHelpPage|pack")
  string(REPLACE "|" ";" doc "${doc}")
  list(GET doc 0 _name)
  list(GET doc 1 _symbol)
  list(GET doc 2 _mode)
  set(_out ${_dumfr_stored_dir}/${_symbol}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND dumfr_embed_document ${_dumfr_documents_dir}/${_name} ${_out} ${_symbol} ${_mode}
            DUMFR_VERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            DUMFR_HOMEPAGE=${DUMFR_HOMEPAGE} DUMFR_REPORT_ADDRESS=${DUMFR_REPORT_ADDRESS}
    DEPENDS dumfr_embed_document ${_dumfr_documents_dir}/${_name}
    COMMENT "Embedding ${_name}"
    VERBATIM)
  list(APPEND _dumfr_stored_sources ${_out})
endforeach()

target_sources(dumfr_support PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/documents.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/help_worker.cpp
  ${_dumfr_stored_sources})
find_package(Threads REQUIRED)
target_link_libraries(dumfr_support PUBLIC Threads::Threads)
