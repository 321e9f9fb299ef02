# Run by CTest (through the include file od_add_test_suites writes): lists the suites of
# one test program and declares a test for each. The list is kept beside the program and
# made again when the program is newer.
if(NOT EXISTS "${OD_SUITES_EXE}")
  add_test([==[${OD_SUITES_NAME}_NOT_BUILT]==] [==[${OD_SUITES_NAME}_NOT_BUILT]==])
  return()
endif()
if(NOT EXISTS "${OD_SUITES_LIST}" OR "${OD_SUITES_EXE}" IS_NEWER_THAN "${OD_SUITES_LIST}")
  execute_process(
    COMMAND "${OD_SUITES_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${OD_SUITES_WORKING_DIRECTORY}"
    # Listing a program's tests can take seconds on a loaded machine.
    TIMEOUT 60
    OUTPUT_VARIABLE _output
    ERROR_VARIABLE _output
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    string(REPLACE "\n" "\n    " _output "${_output}")
    message(FATAL_ERROR "Listing the tests of ${OD_SUITES_EXE} failed (${_result}):\n    ${_output}")
  endif()
  string(REPLACE ";" "\\;" _output "${_output}")
  string(REPLACE "\n" ";" _lines "${_output}")
  set(_text "")
  foreach(_line IN LISTS _lines)
    # A suite line is flush left and ends in a dot (a typed suite adds "  # TypeParam = ...").
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(_suite "${CMAKE_MATCH_1}")
      string(APPEND _text
        "add_test([==[${_suite}]==] [==[${OD_SUITES_EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
        "set_tests_properties([==[${_suite}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${OD_SUITES_WORKING_DIRECTORY}]==]"
        " LABELS [==[${OD_SUITES_LABEL}]==]"
        " ENVIRONMENT [==[${OD_SUITES_ENVIRONMENT}]==]"
        " ENVIRONMENT_MODIFICATION [==[${OD_SUITES_ENVIRONMENT_MODIFICATION}]==])\n")
    endif()
  endforeach()
  file(WRITE "${OD_SUITES_LIST}" "${_text}")
endif()
include("${OD_SUITES_LIST}")
