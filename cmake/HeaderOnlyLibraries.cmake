# CLI11 and nlohmann-json, header-only, for the command-line parsers and the console program:
# the target kestova_header_only. Natively through their CMake packages. The cross-build takes the
# build machine's copies from a folder that holds only them, never the whole of the build
# machine's include folder.
if(TARGET kestova_header_only)
  return()
endif()
add_library(kestova_header_only INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(KESTOVA_HOST_INCLUDE_DIR "/usr/include" CACHE PATH "Where the header-only libraries are")
  set(_kestova_header_only_dir ${CMAKE_BINARY_DIR}/header_only)
  file(MAKE_DIRECTORY ${_kestova_header_only_dir})
  foreach(_library CLI nlohmann)
    if(NOT EXISTS ${_kestova_header_only_dir}/${_library})
      file(CREATE_LINK ${KESTOVA_HOST_INCLUDE_DIR}/${_library}
           ${_kestova_header_only_dir}/${_library} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(kestova_header_only SYSTEM INTERFACE ${_kestova_header_only_dir})
else()
  find_package(CLI11 REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(kestova_header_only INTERFACE CLI11::CLI11 nlohmann_json::nlohmann_json)
endif()
