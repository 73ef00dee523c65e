# dumfr_module_headers(TARGET MODULE [PRIVATE])
# Makes the headers of src/MODULE includable as "MODULE/name.h" by TARGET and, unless PRIVATE,
# by everything that links it; no other module's headers come along. Each module gets a folder
# of its own in the build tree that holds only a link to its source folder.
function(dumfr_module_headers target module)
  set(dir ${PROJECT_BINARY_DIR}/module_headers/${module})
  file(MAKE_DIRECTORY ${dir})
  # Made again at every configure: the source folder may have moved since.
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${module} ${dir}/${module} SYMBOLIC)
  if(ARGV2 STREQUAL "PRIVATE")
    target_include_directories(${target} PRIVATE ${dir})
  else()
    target_include_directories(${target} PUBLIC ${dir})
  endif()
endfunction()
