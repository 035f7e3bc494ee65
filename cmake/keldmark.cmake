# Warnings and sanitizers for the project's own targets.
set(KELDMARK_SANITIZE "" CACHE STRING "Sanitizers: empty, address, thread or fuzzer")

add_library(keldmark_warnings INTERFACE)
if(KELDMARK_SANITIZE STREQUAL "fuzzer")
  # Another compiler's warnings: shown, not fatal.
  target_compile_options(keldmark_warnings INTERFACE -Wall -Wextra)
else()
  target_compile_options(keldmark_warnings INTERFACE -Wall -Wextra -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # GCC 12's library calls its own deprecated get_temporary_buffer from
  # std::stable_partition and std::stable_sort, and clang names the caller.
  target_compile_options(keldmark_warnings INTERFACE -Wno-deprecated-declarations)
endif()

if(KELDMARK_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Without redzones around globals: at -O0 every string literal is one, and
    # their descriptors made each test process map, relocate and register
    # close to a gigabyte before main (about 2 s a test, for 2,600 tests).
    # The fuzz build (clang) keeps them for the readers.
    add_compile_options(--param=asan-globals=0)
  endif()
  add_link_options(-fsanitize=address,undefined)
  if(KELDMARK_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The fuzz targets come from this build (the asan preset): the libraries
    # under src/ are instrumented for libFuzzer (src/CMakeLists.txt), which
    # saves compiling the engine a fourth time for scripts/fuzz.sh, and the
    # library's assertions are on for the suites and the fuzzers alike.
    set(KELDMARK_FUZZ_IN_SUITES ON)
    add_compile_options(-D_GLIBCXX_ASSERTIONS)
  endif()
elseif(KELDMARK_SANITIZE STREQUAL "fuzzer")
  # Everything instrumented for libFuzzer; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
elseif(KELDMARK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  # GCC warns that ThreadSanitizer does not model atomic_thread_fence, which
  # Boost.Asio's scheduler uses (the WebSocket client and the chat double);
  # a race it then misses or reports goes to tests/tsan.supp, not the build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
    # At -O1 (the tsan preset) GCC 12 takes std::optional's engaged value
    # for uninitialized where the flag guards it; the optimised and asan
    # builds keep the warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=thread)
endif()

# A program records only the shared libraries it calls into. The suites link
# the whole platform layer's libraries (WebKit, GTK, GStreamer and the 200
# they pull in), and a test process that never draws a window spent half its
# start loading and relocating them.
add_link_options(LINKER:--as-needed)

# lld links a suite (up to a gigabyte under the sanitizers) in about a tenth of
# the default linker's time, and the suites' links end every build. Without
# lld the default linker stays.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld KELDMARK_HAS_LLD)
if(KELDMARK_HAS_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Batches of the project's own sources compile as one translation unit each:
# most of a file's compile time is the same headers (gtest, json, fmt, the
# engine) parsed again. Off, every file compiles alone, which shows a file that
# only built because an earlier one in its batch included what it uses.
#
# The batch files are our own rather than CMake's unity build: CMake 3.25
# writes each batch as includes of absolute paths, so two checkouts never
# produce the same batch text and the shared compiler cache missed every batch.
# Ours include each source by its path relative to the batch's folder.
option(KELDMARK_UNITY "Compile the project's sources in batches (unity build)" ON)
set(KELDMARK_UNITY_BATCH_SIZE 16 CACHE STRING "Sources in one unity batch")

# keldmark_batch(TARGET): the target's sources go into batches when the
# configuration ends (keldmark_write_batches), once every source property is set.
function(keldmark_batch target)
  if(KELDMARK_UNITY)
    set_property(GLOBAL APPEND PROPERTY KELDMARK_BATCHED_TARGETS ${target})
  endif()
endfunction()

# A source compiles alone when it carries settings of its own (they would leak
# into the rest of its batch), is generated, or asks to.
function(keldmark_source_batches result source dir)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT source MATCHES "\\.cpp$" OR source MATCHES "\\$<")
    return()
  endif()
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" NORMALIZE in_source)
  cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE in_build)
  if(NOT in_source OR in_build)
    return()
  endif()
  foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_DEFINITIONS COMPILE_OPTIONS
      COMPILE_FLAGS INCLUDE_DIRECTORIES OBJECT_DEPENDS)
    get_source_file_property(value "${source}" DIRECTORY "${dir}" ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${result} TRUE PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists.
function(keldmark_write_batches)
  get_property(targets GLOBAL PROPERTY KELDMARK_BATCHED_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(bin ${target} BINARY_DIR)
    get_target_property(sources ${target} SOURCES)
    set(batch_dir "${bin}/CMakeFiles/${target}.dir/Batches")
    set(kept "")
    set(batched "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE)
      endif()
      keldmark_source_batches(batches "${source}" "${dir}")
      if(batches)
        list(APPEND batched "${source}")
      else()
        list(APPEND kept "${source}")
      endif()
    endforeach()
    list(LENGTH batched count)
    if(count LESS 2)
      continue()
    endif()
    set(index 0)
    set(text "")
    set(in_batch 0)
    foreach(source IN LISTS batched)
      file(RELATIVE_PATH relative "${batch_dir}" "${source}")
      string(APPEND text "#include \"${relative}\"\n")
      math(EXPR in_batch "${in_batch} + 1")
      if(in_batch EQUAL KELDMARK_UNITY_BATCH_SIZE)
        file(CONFIGURE OUTPUT "${batch_dir}/batch_${index}.cpp" CONTENT "${text}")
        list(APPEND kept "${batch_dir}/batch_${index}.cpp")
        math(EXPR index "${index} + 1")
        set(text "")
        set(in_batch 0)
      endif()
    endforeach()
    if(in_batch GREATER 0)
      file(CONFIGURE OUTPUT "${batch_dir}/batch_${index}.cpp" CONTENT "${text}")
      list(APPEND kept "${batch_dir}/batch_${index}.cpp")
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
  endforeach()
endfunction()

# keldmark_library(NAME SOURCES... LINK ...)
function(keldmark_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE keldmark_warnings ${ARG_PRIVATE_LINK})
  keldmark_batch(${name})
endfunction()

# Under the tsan preset only the suites marked TSAN (the concurrent code) are built.
option(KELDMARK_TSAN_SUITES_ONLY "Build only the test suites that run under ThreadSanitizer" OFF)

# The most cases one ctest test runs in one process.
set(KELDMARK_TEST_GROUP_SIZE 12 CACHE STRING "Test cases a ctest test runs in one process")

# keldmark_test(NAME [TSAN] SOURCES... LINK ... [LABELS ...])
function(keldmark_test name)
  cmake_parse_arguments(ARG "TSAN" "" "SOURCES;LINK;LABELS" ${ARGN})
  if(KELDMARK_TSAN_SUITES_ONLY AND NOT ARG_TSAN)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} keldmark_test_support GTest::gmock_main keldmark_warnings)
  # At a fixed address: a position-independent suite relocated its whole
  # sanitizer data (over a hundred megabytes) at every start. Only the shared
  # libraries a suite calls are loaded (the GUI's alone take a tenth of a
  # second at each start).
  target_link_options(${name} PRIVATE -no-pie -Wl,--as-needed)
  keldmark_batch(${name})
  # The cases in groups, a process for each (see gtest_groups.cmake).
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_groups.cmake")
  string(JOIN "," labels ${name} ${ARG_LABELS})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_EXECUTABLE=$<TARGET_FILE:${name}>" -D "TEST_NAME=${name}"
      -D "CTEST_FILE=${ctest_file}" -D "TEST_LABELS=${labels}" -D "GROUP_SIZE=${KELDMARK_TEST_GROUP_SIZE}"
      -P ${PROJECT_SOURCE_DIR}/cmake/gtest_groups.cmake
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS [==[${ctest_file}]==])\n  include([==[${ctest_file}]==])\nelse()\n"
    "  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
