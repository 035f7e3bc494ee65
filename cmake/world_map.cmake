# The engine's built-in world map: the world map XML that KELDMARK_WORLD_MAP
# names (by default the stand-in world, which is not game data), encoded as a
# tiles.bin image by keldmark-map and embedded into keldmark_lib.
set(KELDMARK_STAND_IN_WORLD_MAP "${PROJECT_SOURCE_DIR}/data/map/stand-in-world.xml" CACHE INTERNAL "The stand-in world map")
set(KELDMARK_WORLD_MAP "${KELDMARK_STAND_IN_WORLD_MAP}"
  CACHE FILEPATH "World map XML built into the program (default: the stand-in world)")
if(NOT EXISTS "${KELDMARK_WORLD_MAP}")
  message(FATAL_ERROR "KELDMARK_WORLD_MAP names ${KELDMARK_WORLD_MAP}, which does not exist")
endif()

set(world_map_out "${CMAKE_BINARY_DIR}/world_map")
add_custom_command(
  OUTPUT "${world_map_out}/tiles.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${world_map_out}"
  COMMAND keldmark-map encode "${KELDMARK_WORLD_MAP}" "${world_map_out}/tiles.bin"
  DEPENDS keldmark-map "${KELDMARK_WORLD_MAP}"
  COMMENT "Encoding the built-in world map"
  VERBATIM)
add_custom_command(
  OUTPUT "${world_map_out}/world_map.cpp"
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${world_map_out}/tiles.bin -DOUT=${world_map_out}/world_map.cpp
    -P "${PROJECT_SOURCE_DIR}/cmake/embed_world_map.cmake"
  DEPENDS "${world_map_out}/tiles.bin" "${PROJECT_SOURCE_DIR}/cmake/embed_world_map.cmake"
  COMMENT "Embedding the built-in world map"
  VERBATIM)
set_source_files_properties("${world_map_out}/world_map.cpp" PROPERTIES
  GENERATED TRUE OBJECT_DEPENDS "${world_map_out}/tiles.bin")
target_sources(keldmark_lib PRIVATE "${world_map_out}/world_map.cpp")
