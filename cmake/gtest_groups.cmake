# Run after a suite program is linked (cmake -P): lists its GoogleTest cases
# and writes CTEST_FILE with one ctest test for each group of them, a few
# whole test suites or one slice of a large one, so that ctest starts a
# process for every group instead of for every case. A sanitizer build's
# program takes about a third of a second to start, which over three thousand
# cases outweighed the cases themselves on a small machine.
#
#   -DTEST_EXECUTABLE=... -DTEST_NAME=... -DCTEST_FILE=... -DTEST_LABELS=a,b
#   -DGROUP_SIZE=N (cases a group holds at most, unless one test suite alone
#   is larger and is sliced)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}${listing_errors}")
endif()

# Suites in order, each with its cases: `suites` names them, `cases_<i>` holds
# the full names of suite i.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ]")
    string(REGEX REPLACE "\\.$" "" suite "${line}")
    list(APPEND suites "${suite}")
    set(index ${count})
    math(EXPR count "${count} + 1")
    set(cases_${index} "")
  else()
    string(STRIP "${line}" name)
    if(name MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    list(APPEND cases_${index} "${suite}.${name}")
  endif()
endforeach()

string(REPLACE "," ";" TEST_LABELS "${TEST_LABELS}")
set(script "")
set(group_filter "")
set(group_size 0)
set(group_name "")

macro(close_group)
  if(group_size GREATER 0)
    string(APPEND script
      "add_test([==[${group_name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${group_filter}]==])\n"
      "set_tests_properties([==[${group_name}]==] PROPERTIES LABELS [==[${TEST_LABELS}]==])\n")
  endif()
  set(group_filter "")
  set(group_size 0)
  set(group_name "")
endmacro()

macro(add_to_group name filter size)
  if(group_size EQUAL 0)
    set(group_name "${name}")
    set(group_filter "${filter}")
  else()
    string(APPEND group_filter ":${filter}")
  endif()
  math(EXPR group_size "${group_size} + ${size}")
endmacro()

set(index 0)
foreach(suite IN LISTS suites)
  list(LENGTH cases_${index} size)
  if(size GREATER 0)
    if(size GREATER GROUP_SIZE)
      # A large suite alone, in slices of the group size.
      close_group()
      set(slice 0)
      foreach(case IN LISTS cases_${index})
        add_to_group("${TEST_NAME}.${suite}#${slice}" "${case}" 1)
        if(group_size EQUAL GROUP_SIZE)
          close_group()
          math(EXPR slice "${slice} + 1")
        endif()
      endforeach()
      close_group()
    else()
      math(EXPR would "${group_size} + ${size}")
      if(would GREATER GROUP_SIZE)
        close_group()
      endif()
      add_to_group("${TEST_NAME}.${suite}" "${suite}.*" ${size})
    endif()
  endif()
  math(EXPR index "${index} + 1")
endforeach()
close_group()

file(WRITE "${CTEST_FILE}.new" "${script}")
file(RENAME "${CTEST_FILE}.new" "${CTEST_FILE}")
