# The front end: built by npm into this build tree, then packed by the
# embedder into keldmark_lib's asset table. Without node_modules the configure
# step stops with what to run, rather than building a client without a front end.
option(KELDMARK_FRONTEND "Build the front end with npm and embed it" ON)

set(KELDMARK_FRONTEND_DIR "${PROJECT_SOURCE_DIR}/frontend")
set(KELDMARK_WORLD_MAP_PICTURES "" CACHE PATH "Folder of the world map's pictures (images/, images-night/)")
set(KELDMARK_FRONTEND_OUT "${CMAKE_BINARY_DIR}/frontend")
set(embed_args)
set(embed_depends)

if(KELDMARK_FRONTEND)
  if(NOT EXISTS "${KELDMARK_FRONTEND_DIR}/node_modules")
    message(FATAL_ERROR
      "frontend/node_modules is missing. Run scripts/bootstrap.sh (it runs npm ci in frontend/), "
      "or configure with -DKELDMARK_FRONTEND=OFF for a build whose front end is empty.")
  endif()
  find_program(KELDMARK_NPM npm REQUIRED)
  # Builds of several presets share the front end's own work folder
  # (frontend/.svelte-kit): one at a time, or a second build deletes what the
  # first is writing.
  find_program(KELDMARK_FLOCK flock REQUIRED)
  # The knowledge base's item catalog: 27 JSON files and an icons/ folder.
  set(KELDMARK_KB_DATA "${PROJECT_SOURCE_DIR}/data/kb"
    CACHE PATH "The item catalog folder built into the front end (the stand-in by default)")
  file(GLOB_RECURSE kb_sources CONFIGURE_DEPENDS "${KELDMARK_KB_DATA}/*")
  # The guide's pictures (PNG or WebP files named as the guide names its
  # figures); the repository's are shot by scripts/guide_figures.sh.
  set(KELDMARK_GUIDE_SHOTS "${PROJECT_SOURCE_DIR}/data/guide"
    CACHE PATH "The folder of the guide's pictures (the repository's shots of the client by default)")
  file(GLOB guide_shots CONFIGURE_DEPENDS "${KELDMARK_GUIDE_SHOTS}/*.png" "${KELDMARK_GUIDE_SHOTS}/*.webp")
  # Without the world map's own pictures (KELDMARK_WORLD_MAP_PICTURES below),
  # stand-ins drawn from the built-in world map's cells go beside the front
  # end's files, under "/map/".
  set(world_map_stand_ins)
  set(world_map_stand_in_depends)
  if(NOT KELDMARK_WORLD_MAP_PICTURES)
    find_program(KELDMARK_NODE node REQUIRED)
    set(world_map_stand_ins COMMAND ${KELDMARK_NODE} "${PROJECT_SOURCE_DIR}/scripts/make_stand_in_pictures.mjs"
      --world-map "${KELDMARK_WORLD_MAP}" "${KELDMARK_FRONTEND_OUT}/site/map")
    set(world_map_stand_in_depends "${KELDMARK_WORLD_MAP}" "${PROJECT_SOURCE_DIR}/scripts/make_stand_in_pictures.mjs")
  endif()
  file(GLOB_RECURSE frontend_sources CONFIGURE_DEPENDS
    "${KELDMARK_FRONTEND_DIR}/src/*" "${KELDMARK_FRONTEND_DIR}/static/*" "${KELDMARK_FRONTEND_DIR}/scripts/*")
  add_custom_command(
    OUTPUT "${KELDMARK_FRONTEND_OUT}/built.stamp"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${KELDMARK_FRONTEND_OUT}/site" "${KELDMARK_FRONTEND_OUT}/inject"
    COMMAND ${CMAKE_COMMAND} -E env
      "KELDMARK_FRONTEND_OUT=${KELDMARK_FRONTEND_OUT}/site"
      "KELDMARK_INJECT_OUT=${KELDMARK_FRONTEND_OUT}/inject"
      "KELDMARK_KB_DATA=${KELDMARK_KB_DATA}"
      "KELDMARK_GUIDE_SHOTS=${KELDMARK_GUIDE_SHOTS}"
      ${KELDMARK_FLOCK} "${KELDMARK_FRONTEND_DIR}/node_modules/.keldmark-build.lock" ${KELDMARK_NPM} run build --silent
    ${world_map_stand_ins}
    COMMAND ${CMAKE_COMMAND} -E touch "${KELDMARK_FRONTEND_OUT}/built.stamp"
    DEPENDS ${frontend_sources} ${kb_sources} ${guide_shots} ${world_map_stand_in_depends}
      "${KELDMARK_FRONTEND_DIR}/package.json" "${KELDMARK_FRONTEND_DIR}/package-lock.json"
      "${KELDMARK_FRONTEND_DIR}/svelte.config.js" "${KELDMARK_FRONTEND_DIR}/vite.config.ts"
      "${KELDMARK_FRONTEND_DIR}/tsconfig.json" "${PROJECT_SOURCE_DIR}/src/app/commands/names.json"
    WORKING_DIRECTORY "${KELDMARK_FRONTEND_DIR}"
    COMMENT "Building the front end"
    VERBATIM)
  set(embed_args --assets "${KELDMARK_FRONTEND_OUT}/site" --scripts "${KELDMARK_FRONTEND_OUT}/inject")
  set(embed_depends "${KELDMARK_FRONTEND_OUT}/built.stamp")
endif()

# The mines atlas is served beside the front end (cmake/mines.cmake).
list(APPEND embed_args --file "/mines/map_mines.xml=${KELDMARK_MINES_OUT}/map_mines.xml")
list(APPEND embed_depends "${KELDMARK_MINES_OUT}/map_mines.xml")

# The world map's pictures are game data this repository does not hold: a
# folder with "images/" (day) and "images-night/" (night), each of pictures
# named "<u>_<col>x<row>.jpg", is served under "/map/". Without it the front
# end's build draws stand-ins (above).
if(KELDMARK_WORLD_MAP_PICTURES)
  foreach(look images images-night)
    file(GLOB map_pictures CONFIGURE_DEPENDS "${KELDMARK_WORLD_MAP_PICTURES}/${look}/*.jpg")
    foreach(picture IN LISTS map_pictures)
      get_filename_component(picture_name "${picture}" NAME)
      if(picture_name MATCHES "^(3|6|12|24|48)_[0-9]+x[0-9]+\\.jpg$")
        list(APPEND embed_args --file "/map/${look}/${picture_name}=${picture}")
        list(APPEND embed_depends "${picture}")
      endif()
    endforeach()
  endforeach()
endif()

# The page icon is the window icon drawn larger, from the same code.
set(KELDMARK_FAVICON "${KELDMARK_FRONTEND_OUT}/favicon.png")
add_custom_command(
  OUTPUT "${KELDMARK_FAVICON}"
  COMMAND keldmark_make_favicon --out "${KELDMARK_FAVICON}" --size 128
  DEPENDS keldmark_make_favicon
  COMMENT "Drawing the favicon"
  VERBATIM)

add_custom_command(
  OUTPUT "${KELDMARK_FRONTEND_OUT}/assets.cpp" "${KELDMARK_FRONTEND_OUT}/assets.bin"
  COMMAND keldmark_embed_assets
    --out-cpp "${KELDMARK_FRONTEND_OUT}/assets.cpp" --out-blob "${KELDMARK_FRONTEND_OUT}/assets.bin" ${embed_args}
    --file "/favicon.png=${KELDMARK_FAVICON}"
  DEPENDS keldmark_embed_assets ${embed_depends} "${KELDMARK_FAVICON}"
  COMMENT "Packing the front end into the asset table"
  VERBATIM)
set_source_files_properties("${KELDMARK_FRONTEND_OUT}/assets.cpp" PROPERTIES
  GENERATED TRUE OBJECT_DEPENDS "${KELDMARK_FRONTEND_OUT}/assets.bin")
target_sources(keldmark_lib PRIVATE "${KELDMARK_FRONTEND_OUT}/assets.cpp")
