# Every header of the libraries compiled on its own: one source a header that
# includes it and nothing else, so a header that leans on what its includer
# brought in first fails here. Not part of the default build: the target
# `keldmark_headers_alone` builds them (scripts/check_headers.sh), in
# parallel and through the compiler cache, which the sources' fixed text and
# their paths from the build folder let two checkouts share.
set(keldmark_alone_dir "${CMAKE_BINARY_DIR}/headers_alone")
set(keldmark_alone_sources "")
foreach(library common runtime platform ruzad_ived rozuz_ovezoz app)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${PROJECT_SOURCE_DIR}/src"
    "${PROJECT_SOURCE_DIR}/src/${library}/*.hpp")
  foreach(header IN LISTS headers)
    string(REGEX REPLACE "\\.hpp$" ".cpp" source "${keldmark_alone_dir}/${header}")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
    list(APPEND keldmark_alone_sources "${source}")
  endforeach()
endforeach()
add_library(keldmark_headers_alone OBJECT EXCLUDE_FROM_ALL ${keldmark_alone_sources})
# The libraries' include folders and definitions, without waiting for them to
# be built.
target_include_directories(keldmark_headers_alone PRIVATE "${PROJECT_SOURCE_DIR}/src" "${KELDMARK_GENERATED_DIR}"
  $<TARGET_PROPERTY:keldmark_lib,INCLUDE_DIRECTORIES> $<TARGET_PROPERTY:platform_window,INCLUDE_DIRECTORIES>)
target_compile_definitions(keldmark_headers_alone PRIVATE
  $<TARGET_PROPERTY:keldmark_lib,COMPILE_DEFINITIONS> $<TARGET_PROPERTY:platform_window,COMPILE_DEFINITIONS>)
target_link_libraries(keldmark_headers_alone PRIVATE keldmark_warnings)
