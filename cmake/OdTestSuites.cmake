# od_add_test_suites(<exe> LABEL <label> WORKING_DIRECTORY <dir> ENVIRONMENT <...>
#                    ENVIRONMENT_MODIFICATION <...>)
#
# Registers one CTest test per GoogleTest suite of <exe>: the suite's tests run in one
# process (`--gtest_filter=<Suite>.*`). Starting a test program costs a few tenths of a
# second under AddressSanitizer (loading and relocating its libraries, the leak check at
# exit), paid once per suite instead of once per test case; a failure still names its
# suite, and the program's own output names the test. The suites are listed when CTest
# starts, from the built program (like gtest_discover_tests' PRE_TEST mode), and listed
# again only when the program changes.
function(od_add_test_suites exe)
  cmake_parse_arguments(ARG "" "LABEL;WORKING_DIRECTORY" "ENVIRONMENT;ENVIRONMENT_MODIFICATION" ${ARGN})
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
  # Under the sanitizers each suite runs through a launcher that repeats a run whose leak
  # check crashed in the sanitizer runtime itself (tests/RunSanitized.sh says when).
  set(_launcher "")
  if(OD_SANITIZE)
    set(_launcher "${PROJECT_SOURCE_DIR}/tests/RunSanitized.sh")
  endif()
  file(GENERATE OUTPUT ${_include} CONTENT
"set(OD_SUITES_EXE [==[$<TARGET_FILE:${exe}>]==])
set(OD_SUITES_NAME [==[${exe}]==])
set(OD_SUITES_LIST [==[${_list}]==])
set(OD_SUITES_LABEL [==[${ARG_LABEL}]==])
set(OD_SUITES_WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==])
set(OD_SUITES_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(OD_SUITES_ENVIRONMENT_MODIFICATION [==[${ARG_ENVIRONMENT_MODIFICATION}]==])
set(OD_SUITES_LAUNCHER [==[${_launcher}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/OdTestSuitesList.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# od_add_suites_in_one_process(<exe> <suite>...)
#
# Registers one more CTest test that runs the named suites of <exe> in one process, in
# the order the program lists them. Each suite normally runs in a process of its own, where
# a suite that leaves process-wide state behind (the current parameter record, the
# registered defaults, hooks a start routine installed) cannot disturb a later one; this
# test shows that the suites named still pass after each other, as they do when the whole
# program is run by hand. Call it in the folder whose od_module() made <exe>.
function(od_add_suites_in_one_process exe)
  set_property(GLOBAL APPEND PROPERTY OD_EXPECTED_TESTS "test ${exe}.suitesInOneProcess")
  if(NOT TARGET ${exe})
    return()
  endif()
  list(TRANSFORM ARGN APPEND ".*" OUTPUT_VARIABLE _patterns)
  list(JOIN _patterns ":" _filter)
  file(RELATIVE_PATH _label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${exe}.suitesInOneProcess COMMAND ${exe} --gtest_filter=${_filter})
  set_tests_properties(${exe}.suitesInOneProcess PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    LABELS "${_label}"
    ENVIRONMENT "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-config")
endfunction()
