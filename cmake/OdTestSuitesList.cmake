# Run by CTest (through the include file od_add_test_suites writes): lists the suites of
# one test program and declares a test for each. The list is kept beside the program and
# made again when the program is newer.
if(NOT EXISTS "${OD_SUITES_EXE}")
  add_test([==[${OD_SUITES_NAME}_NOT_BUILT]==] [==[${OD_SUITES_NAME}_NOT_BUILT]==])
  return()
endif()
if(NOT EXISTS "${OD_SUITES_LIST}" OR "${OD_SUITES_EXE}" IS_NEWER_THAN "${OD_SUITES_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${OD_SUITES_LIST}")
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
  set(_launcher "")
  if(OD_SUITES_LAUNCHER)
    set(_launcher "[==[${OD_SUITES_LAUNCHER}]==]")
  endif()
  foreach(_line IN LISTS _lines)
    # A suite line is flush left and ends in a dot (a typed suite adds "  # TypeParam = ...").
    if(_line MATCHES "^([^ #][^ ]*)\\.( |$)")
      set(_suite "${CMAKE_MATCH_1}")
      # With OD_TEST_REPORTS set, each suite's process writes its own report, named after
      # program and suite, so that processes of one program running side by side cannot
      # overwrite each other's. Likewise each suite keeps its preferences file in a folder
      # of its own: suites running side by side rewrote one shared file under each other.
      string(APPEND _text
        "add_test([==[${_suite}]==] ${_launcher} [==[${OD_SUITES_EXE}]==] [==[--gtest_filter=${_suite}.*]==])\n"
        "set(_od_env [==[${OD_SUITES_ENVIRONMENT}]==])\n"
        "list(TRANSFORM _od_env REPLACE [==[^XDG_CONFIG_HOME=(.*)$]==] [==[XDG_CONFIG_HOME=\\1/${OD_SUITES_NAME}.${_suite}]==])\n"
        # Nor does it reach the user's desktop session: a program it starts would hand
        # its launch to an Ordalith the user runs. A test that needs a bus starts its own.
        "list(APPEND _od_env [==[DBUS_SESSION_BUS_ADDRESS=unix:path=${OD_SUITES_WORKING_DIRECTORY}/no-session-bus]==])\n"
        "if(DEFINED ENV{OD_TEST_REPORTS})\n"
        "  list(APPEND _od_env \"GTEST_OUTPUT=xml:\$ENV{OD_TEST_REPORTS}/${OD_SUITES_NAME}.${_suite}.xml\")\n"
        "endif()\n"
        # A suite that hangs (a wait that never ends) fails after ten minutes instead of
        # CTest's default half hour; the longest suite takes under two under the sanitizers.
        "set_tests_properties([==[${_suite}]==] PROPERTIES"
        " TIMEOUT 600"
        " WORKING_DIRECTORY [==[${OD_SUITES_WORKING_DIRECTORY}]==]"
        " LABELS [==[${OD_SUITES_LABEL}]==]"
        " ENVIRONMENT \"\${_od_env}\""
        " ENVIRONMENT_MODIFICATION [==[${OD_SUITES_ENVIRONMENT_MODIFICATION}]==])\n")
    endif()
  endforeach()
  # Two CTest runs on one tree may make the list at once: each writes a file of its own
  # and renames it into place, so that neither reads the other's half-written list.
  string(RANDOM LENGTH 12 _tag)
  file(WRITE "${OD_SUITES_LIST}.${_tag}" "${_text}")
  file(RENAME "${OD_SUITES_LIST}.${_tag}" "${OD_SUITES_LIST}")
endif()
include("${OD_SUITES_LIST}")
