# od_module(<target> [DEPS <targets...>] [LIBS <libraries...>])
#
# One static library per folder: every .cpp of the calling folder except the
# *_test.cpp files. The *_test.cpp files of the folder form one GoogleTest
# executable, registered with CTest under a label named after the folder.
# Headers are included from the repository root ("Backend/Utils/SizedBlock.h").
function(od_module target)
  cmake_parse_arguments(OD "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(_src ${_all})
  if(_tests)
    list(REMOVE_ITEM _src ${_tests})
  endif()
  add_library(${target} STATIC ${_src})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${OD_DEPS} ${OD_LIBS})

  if(OD_BUILD_TESTS AND _tests)
    file(RELATIVE_PATH _label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(_exe ${target}_tests)
    add_executable(${_exe} ${_tests})
    target_link_libraries(${_exe} PRIVATE ${target} ${OD_TEST_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${_exe} PRIVATE OD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${_exe}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${_label}"
                 # No test reaches the preferences of the user running it.
                 ENVIRONMENT "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-config")
  endif()
endfunction()
