# Warnings and sanitizers for the project's own targets.
set(KELDMARK_SANITIZE "" CACHE STRING "Sanitizers: empty, address, thread or fuzzer")

add_library(keldmark_warnings INTERFACE)
if(KELDMARK_SANITIZE STREQUAL "fuzzer")
  # Another compiler's warnings: shown, not fatal.
  target_compile_options(keldmark_warnings INTERFACE -Wall -Wextra)
else()
  target_compile_options(keldmark_warnings INTERFACE -Wall -Wextra -Werror)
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
elseif(KELDMARK_SANITIZE STREQUAL "fuzzer")
  # Everything instrumented for libFuzzer; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -D_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=address,undefined)
elseif(KELDMARK_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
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
option(KELDMARK_UNITY "Compile the project's sources in batches (unity build)" ON)
set(KELDMARK_UNITY_BATCH_SIZE 16 CACHE STRING "Sources in one unity batch")
if(KELDMARK_UNITY)
  # Every target the project defines after this point; the project builds no
  # third-party code of its own.
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${KELDMARK_UNITY_BATCH_SIZE})
endif()

# keldmark_library(NAME SOURCES... LINK ...)
function(keldmark_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE keldmark_warnings ${ARG_PRIVATE_LINK})
endfunction()

# Under the tsan preset only the suites marked TSAN (the concurrent code) are built.
option(KELDMARK_TSAN_SUITES_ONLY "Build only the test suites that run under ThreadSanitizer" OFF)

# keldmark_test(NAME [TSAN] SOURCES... LINK ... [LABELS ...])
function(keldmark_test name)
  cmake_parse_arguments(ARG "TSAN" "" "SOURCES;LINK;LABELS" ${ARGN})
  if(KELDMARK_TSAN_SUITES_ONLY AND NOT ARG_TSAN)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} keldmark_test_support GTest::gmock_main keldmark_warnings)
  # At a fixed address: each test is a process of its own, and a
  # position-independent suite relocated its whole sanitizer data (over a
  # hundred megabytes) at every start.
  target_link_options(${name} PRIVATE -no-pie)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${name};${ARG_LABELS}")
endfunction()
