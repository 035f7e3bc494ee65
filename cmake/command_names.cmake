# The application's one command list, names.json, written out for the code
# that holds a copy: the dispatcher's name table (each name with where it runs)
# and the names the engine's proxy gate refuses, which the engine cannot take
# from application headers. The front end's copy, ipc/names.ts, is written by
# frontend/scripts/command-names.mjs.
set(KELDMARK_COMMAND_NAMES_JSON "${PROJECT_SOURCE_DIR}/src/app/commands/names.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KELDMARK_COMMAND_NAMES_JSON}")
file(READ "${KELDMARK_COMMAND_NAMES_JSON}" command_names_text)
string(JSON command_count LENGTH "${command_names_text}" commands)
set(command_names_lines "")
set(command_table_lines "")
math(EXPR command_last "${command_count} - 1")
foreach(index RANGE 0 ${command_last})
  string(JSON command_name GET "${command_names_text}" commands ${index} name)
  string(JSON command_runs GET "${command_names_text}" commands ${index} runs)
  if(NOT command_name MATCHES "^[a-z0-9_]+$")
    message(FATAL_ERROR "names.json: command name '${command_name}' is not lower-case letters, digits and '_'")
  endif()
  if(command_runs STREQUAL "main_thread")
    set(command_kind "MainThread")
  elseif(command_runs STREQUAL "task")
    set(command_kind "Task")
  else()
    message(FATAL_ERROR "names.json: command '${command_name}' runs '${command_runs}', not 'main_thread' or 'task'")
  endif()
  string(APPEND command_names_lines "\"${command_name}\",\n")
  string(APPEND command_table_lines "{\"${command_name}\", Kind::${command_kind}},\n")
endforeach()
set(KELDMARK_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${KELDMARK_GENERATED_DIR}/rozuz_ovezoz/proxy/desktop_command_names.inc"
  CONTENT "// Written by cmake/command_names.cmake from src/app/commands/names.json.\n${command_names_lines}")
file(CONFIGURE OUTPUT "${KELDMARK_GENERATED_DIR}/app/commands/command_table.inc"
  CONTENT "// Written by cmake/command_names.cmake from src/app/commands/names.json.\n${command_table_lines}")
target_include_directories(rozuz_ovezoz PRIVATE "${KELDMARK_GENERATED_DIR}")
