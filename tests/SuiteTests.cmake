# One ctest entry per gtest suite of a test executable (`--gtest_filter=Suite.*`): a sanitizer
# test process costs half a CPU-second to start and end (a screen test's up to 1.6), so one
# process a test spent about 30 CPU-minutes of a whole run on starts alone. A failure still
# names its test: gtest prints "[  FAILED  ] Suite.Test" at the end of the entry's output.
# The tests are listed from the executable when ctest starts (as gtest_discover_tests'
# PRE_TEST mode does), so adding a test needs no configure step.
#
# POS_CTEST_EACH=1 in ctest's environment gives one entry a test instead, named Suite.Test as
# gtest names it: `POS_CTEST_EACH=1 ctest --test-dir build/dev -R '^CardMask.Masks'`.
#
# A test listed in SINGLE runs as an entry of its own whatever the mode (the long or forking
# ones: CMakeLists.txt says why for each); EXCLUDE lists tests that have an entry elsewhere.

# ctest reads this file with no policies set: IN_LIST and quoted names as today's CMake has them.
cmake_policy(VERSION 3.20)
set(POS_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Configure time: writes the file ctest includes for Target and hands it to ctest.
#   pos_discover_suites(Target LABEL l TIMEOUT s [GALLERY] [ENVIRONMENT e...]
#                       [SINGLE name=timeout...] [EXCLUDE name...])
function(pos_discover_suites target)
  cmake_parse_arguments(arg "GALLERY" "LABEL;TIMEOUT" "ENVIRONMENT;SINGLE;EXCLUDE" ${ARGN})
  set(exe "$<TARGET_FILE:${target}>")
  set(dir "${CMAKE_CURRENT_BINARY_DIR}")
  string(CONCAT content
    "set(pos_mode suites)\n"
    "if(NOT \"\$ENV{POS_CTEST_EACH}\" STREQUAL \"\" AND NOT \"\$ENV{POS_CTEST_EACH}\" STREQUAL \"0\")\n"
    "  set(pos_mode each)\n"
    "endif()\n"
    "set(pos_out \"${dir}/${target}_\${pos_mode}.cmake\")\n"
    "if(EXISTS \"${exe}\")\n"
    "  if(NOT EXISTS \"\${pos_out}\" OR NOT \"\${pos_out}\" IS_NEWER_THAN \"${exe}\"\n"
    "     OR NOT \"\${pos_out}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"\n"
    "     OR NOT \"\${pos_out}\" IS_NEWER_THAN \"${POS_SUITE_TESTS_SCRIPT}\")\n"
    "    include(\"${POS_SUITE_TESTS_SCRIPT}\")\n"
    "    pos_write_suite_tests(\"${exe}\" \"${dir}\" \"\${pos_out}\" \${pos_mode}\n"
    "      [==[${arg_LABEL}]==] [==[${arg_TIMEOUT}]==] [==[${arg_GALLERY}]==]\n"
    "      [==[${arg_ENVIRONMENT}]==] [==[${arg_SINGLE}]==] [==[${arg_EXCLUDE}]==])\n"
    "  endif()\n"
    "  include(\"\${pos_out}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${dir}/${target}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${dir}/${target}_include.cmake")
endfunction()

# ctest time.
function(pos_suite_quote out text)
  set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

function(pos_write_suite_tests exe dir out mode label timeout gallery env single exclude)
  execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${dir}" TIMEOUT 60
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${listing}")
  endif()
  get_filename_component(exe_name "${exe}" NAME)
  set(fixture)
  if(gallery)
    set(fixture "FIXTURES_REQUIRED gallery")
  endif()
  # The environment's entries hold ';' only as separators of the list handed in.
  set(props LABELS ${label})
  set(script "")
  # Suite.Test names by suite, in listed order.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)")
      # (a failed MATCHES clears CMAKE_MATCH_1: the name is kept first)
      set(test_name "${CMAKE_MATCH_1}")
      set(test "${suite}.${test_name}")
      if(test IN_LIST exclude)
        continue()
      endif()
      if(suite MATCHES "(^|/)DISABLED_" OR test_name MATCHES "^DISABLED_")
        # Children other tests start: listed, never run by ctest.
        string(APPEND script "add_test([==[${test}]==] \"${exe}\" --gtest_filter=${test})\n"
                             "set_tests_properties([==[${test}]==] PROPERTIES DISABLED TRUE)\n")
        continue()
      endif()
      set(limit)
      foreach(entry IN LISTS single)
        # (a parenthesised condition is evaluated before MATCHES: two ifs)
        if(entry MATCHES "^(.+)=([0-9]+)$")
          if(test STREQUAL CMAKE_MATCH_1 OR "${suite}.*" STREQUAL CMAKE_MATCH_1)
            set(limit ${CMAKE_MATCH_2})
          endif()
        endif()
      endforeach()
      if(limit OR mode STREQUAL "each")
        if(NOT limit)
          set(limit ${timeout})
        endif()
        string(APPEND script "add_test([==[${test}]==] \"${exe}\" --gtest_filter=${test})\n"
          "set_tests_properties([==[${test}]==] PROPERTIES LABELS ${label} TIMEOUT ${limit} ${fixture}"
          " ENVIRONMENT [==[${env};POS_TEST_LIMIT=${limit}]==] WORKING_DIRECTORY \"${dir}\")\n")
        continue()
      endif()
      if(NOT suite IN_LIST suites)
        list(APPEND suites "${suite}")
        set(count_${suite} 0)
        set(apart_${suite})
      endif()
      math(EXPR count_${suite} "${count_${suite}} + 1")
    elseif(line MATCHES "^([^ ]+)\\.")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  # A suite entry runs the suite's tests but those with an entry of their own; each test is
  # stopped by its own process after the usual limit (POS_TEST_LIMIT, TestMain.cpp), and the
  # entry's limit is the sum of its tests'.
  foreach(suite IN LISTS suites)
    set(filter "${suite}.*")
    set(apart)
    foreach(entry IN LISTS single exclude)
      string(REGEX REPLACE "=[0-9]+$" "" entry "${entry}")
      string(FIND "${entry}" "${suite}." at)
      if(at EQUAL 0)
        list(APPEND apart "${entry}")
      endif()
    endforeach()
    if(apart)
      list(JOIN apart ":" apart)
      string(APPEND filter "-${apart}")
    endif()
    math(EXPR limit "${count_${suite}} * ${timeout}")
    set(name "${suite}@${exe_name}")
    string(APPEND script "add_test([==[${name}]==] \"${exe}\" [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES LABELS ${label} TIMEOUT ${limit} ${fixture}"
      " ENVIRONMENT [==[${env};POS_TEST_LIMIT=${timeout}]==] WORKING_DIRECTORY \"${dir}\")\n")
  endforeach()
  file(WRITE "${out}" "${script}")
endfunction()
