# The scripts and styles that the proxy splices into game pages: TypeScript and
# CSS under frontend/inject, compiled by esbuild into ASCII texts and embedded
# into rozuz_ovezoz. The proxy needs them whether or not the front end is built.
set(KELDMARK_INJECT_DIR "${PROJECT_SOURCE_DIR}/frontend/inject")
set(KELDMARK_INJECT_OUT "${CMAKE_BINARY_DIR}/inject")

if(NOT EXISTS "${PROJECT_SOURCE_DIR}/frontend/node_modules/esbuild")
  message(FATAL_ERROR
    "frontend/node_modules/esbuild is missing; the proxy's page scripts cannot be built. "
    "Run scripts/bootstrap.sh (it runs npm ci in frontend/).")
endif()
find_program(KELDMARK_NODE node REQUIRED)
file(GLOB_RECURSE inject_sources CONFIGURE_DEPENDS
  "${KELDMARK_INJECT_DIR}/*.ts" "${KELDMARK_INJECT_DIR}/*.css" "${KELDMARK_INJECT_DIR}/*.mjs")
list(FILTER inject_sources EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT "${KELDMARK_INJECT_OUT}/injected.cpp"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${KELDMARK_INJECT_OUT}/texts"
  COMMAND ${KELDMARK_NODE} "${KELDMARK_INJECT_DIR}/build.mjs" "${KELDMARK_INJECT_OUT}/texts"
  COMMAND ${CMAKE_COMMAND} -DIN_DIR=${KELDMARK_INJECT_OUT}/texts -DOUT=${KELDMARK_INJECT_OUT}/injected.cpp
    -P "${PROJECT_SOURCE_DIR}/cmake/embed_texts.cmake"
  DEPENDS ${inject_sources} "${PROJECT_SOURCE_DIR}/cmake/embed_texts.cmake"
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}/frontend"
  COMMENT "Building the proxy's page scripts"
  VERBATIM)
target_sources(rozuz_ovezoz PRIVATE "${KELDMARK_INJECT_OUT}/injected.cpp")
