# The engine refuses desktop command calls that reach the game proxy. Their
# names come from the one command list of the application; the engine cannot
# include application headers, so the list is written out as an include here.
set(KELDMARK_COMMAND_NAMES_JSON "${PROJECT_SOURCE_DIR}/src/app/commands/names.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KELDMARK_COMMAND_NAMES_JSON}")
file(READ "${KELDMARK_COMMAND_NAMES_JSON}" command_names_text)
string(JSON command_count LENGTH "${command_names_text}" commands)
set(command_names_lines "")
math(EXPR command_last "${command_count} - 1")
foreach(index RANGE 0 ${command_last})
  string(JSON command_name GET "${command_names_text}" commands ${index})
  if(NOT command_name MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "names.json: command name '${command_name}' is not lower-case letters, digits and '_'")
  endif()
  string(APPEND command_names_lines "\"${command_name}\",\n")
endforeach()
set(KELDMARK_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${KELDMARK_GENERATED_DIR}/rozuz_ovezoz/proxy/desktop_command_names.inc"
  CONTENT "// Written by cmake/command_names.cmake from src/app/commands/names.json.\n${command_names_lines}")
target_include_directories(rozuz_ovezoz PRIVATE "${KELDMARK_GENERATED_DIR}")
