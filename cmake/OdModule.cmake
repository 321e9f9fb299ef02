# od_module(<target> [NO_UNITY] [QT] [DEPS <targets...>] [LIBS <libraries...>] [TEST_LIBS <...>])
#
# One static library per folder: every .cpp of the calling folder except the
# *_test.cpp files. The *_test.cpp files of the folder form one GoogleTest
# executable, registered with CTest under a label named after the folder.
# Headers are included from the repository root ("Backend/Utils/SizedBlock.h").
# NO_UNITY keeps a library out of unity batches (file-local names that collide); its
# test program is still batched. Interface libraries and their test programs are batched
# too: their sources declare no Q_OBJECT class of their own.
# QT marks an interface library: its sources and tests go through moc, and its tests run
# on Qt's offscreen platform, so they need no display.

# Under the sanitizers, the test programs' own sources are compiled without optimisation,
# as are the libraries but the few with pixel loops (OD_SANITIZER_OPTIMISED_LIBRARIES,
# at -O1): the suites' assertion-heavy bodies, which the optimiser spent most of the
# sanitizer build's time on, compile in about two thirds of the time. The shared
# precompiled header is built with the same option, as its users must be.
# In the optimised build they are compiled at -Og for the same reason: the libraries keep
# the preset's -O3, while the suites' sources, which took most of that build's time at
# -O3, compile in about a third of it (a third less than at -O1, for the same run time of
# the suites within an eighth). -Og rather than -O0 keeps the inline code of the libraries'
# headers that a test program's copy provides optimised: at -O0 the pixel and codec
# suites ran up to twice as long.
set(OD_TEST_OPTIONS "")
if(OD_SANITIZE)
  set(OD_TEST_OPTIONS -O0)
elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(OD_TEST_OPTIONS -Og)
endif()

# The test programs share one precompiled header: GoogleTest and the standard headers
# every suite includes. Built once, reused by every test program. Every test source loads
# it whole, so it holds nothing the suites do not use: GoogleMock, which no suite uses,
# would make each test source's compile a second longer.
if(OD_BUILD_TESTS AND OD_PCH AND NOT TARGET od_test_pch)
  # Written only when its text changes, so that configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/od_test_pch.cpp CONTENT "// precompiled header carrier\n")
  # Out of `all`: built for the programs that reuse it (a tree of only the optimised
  # suites' programs builds none of the interface's, so none reuses the Qt one below).
  add_library(od_test_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/od_test_pch.cpp)
  target_compile_options(od_test_pch PRIVATE ${OD_TEST_OPTIONS})
  target_link_libraries(od_test_pch PRIVATE GTest::gtest GTest::gmock)
  # The header and its users must agree on position independence: both take the
  # compiler's default (PIE on Debian) rather than -fPIC for one and -fPIE for the other.
  set_target_properties(od_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_precompile_headers(od_test_pch PRIVATE
    <gtest/gtest.h>
    <algorithm> <array> <cstdint> <cstring> <filesystem> <fstream> <functional>
    <map> <memory> <sstream> <string> <string_view> <vector>)
endif()

# The libraries have precompiled headers of their own, made with the libraries' options
# (position-independent, the preset's optimisation). GCC, given a header that does not fit
# a target's options, parses the headers itself and says so (-Winvalid-pch, an error under
# the sanitizer preset's -Werror); clang refuses it outright, so a target whose options
# differ from the libraries' (od_pch_fit) goes without. The fuzz preset, which compiles
# one library as C++17, builds without them under clang.
set(OD_LIBRARY_PCH OFF)
if(OD_PCH AND (CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
               OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT OD_BUILD_FUZZERS)))
  set(OD_LIBRARY_PCH ON)
endif()

# The libraries of the core share one of the standard headers their sources include.
set(OD_STD_PCH_HEADERS
  <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <functional> <map>
  <memory> <mutex> <optional> <span> <string> <string_view> <unordered_map> <vector>)
if(OD_LIBRARY_PCH AND NOT TARGET od_std_pch)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/od_std_pch.cpp CONTENT "// precompiled header carrier\n")
  add_library(od_std_pch OBJECT ${PROJECT_BINARY_DIR}/od_std_pch.cpp)
  target_precompile_headers(od_std_pch PRIVATE ${OD_STD_PCH_HEADERS})
endif()

# The interface libraries and their test programs share two more: the Qt widget headers
# most of their sources include (with GoogleTest for the test programs), position-
# independent as Qt's targets ask. Each Qt batch then loads the parsed headers instead of
# parsing them again: about a tenth less processor time for the interface folders. QTest
# stays out: its header tests the test program's own build-folder definition, which
# differs from one program to the next. Made when the first interface library is
# declared (Qt is found after this file is read).
set(OD_QT_PCH_HEADERS
  <algorithm> <array> <cstdint> <cstring> <filesystem> <functional> <map> <memory>
  <string> <string_view> <vector>
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFormLayout> <QHBoxLayout>
  <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMenuBar> <QMimeData>
  <QMouseEvent> <QPainter> <QPointer> <QPushButton> <QScreen> <QScrollBar> <QString>
  <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)
function(od_qt_pch_targets)
  if(NOT OD_LIBRARY_PCH OR TARGET od_qt_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/od_qt_pch.cpp CONTENT "// precompiled header carrier\n")
  add_library(od_qt_pch OBJECT ${PROJECT_BINARY_DIR}/od_qt_pch.cpp)
  target_link_libraries(od_qt_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(od_qt_pch PRIVATE ${OD_QT_PCH_HEADERS})
  if(OD_BUILD_TESTS)
    add_library(od_qt_test_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/od_qt_pch.cpp)
    target_compile_options(od_qt_test_pch PRIVATE ${OD_TEST_OPTIONS})
    target_link_libraries(od_qt_test_pch PRIVATE GTest::gtest Qt6::Widgets)
    target_precompile_headers(od_qt_test_pch PRIVATE <gtest/gtest.h> ${OD_QT_PCH_HEADERS} <fstream> <sstream>)
  endif()
endfunction()

# A target that links a package asking for -pthread or -fopenmp (OpenEXR, OpenMP) compiles
# with _REENTRANT or _OPENMP defined, which the standard headers test, so no shared header
# fits it: it parses the headers itself. Called at the end of the target's folder (the
# call's argument is expanded when it is deferred), once all its libraries are linked;
# follows the libraries' public links.
function(od_pch_fit target)
  set(_pending ${target})
  set(_seen "")
  while(TRUE)
    # (By length: a list whose last entry ends in -NOTFOUND counts as false.)
    list(LENGTH _pending _count)
    if(_count EQUAL 0)
      break()
    endif()
    list(POP_FRONT _pending _item)
    if(NOT TARGET "${_item}" OR _item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    get_target_property(_options ${_item} INTERFACE_COMPILE_OPTIONS)
    if(_options MATCHES "-pthread|-fopenmp")
      set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
      return()
    endif()
    get_target_property(_links ${_item} INTERFACE_LINK_LIBRARIES)
    if(_item STREQUAL target)
      get_target_property(_links ${_item} LINK_LIBRARIES)
    endif()
    foreach(_link IN LISTS _links)
      if(_link AND NOT _link MATCHES "^\\$<")
        list(APPEND _pending ${_link})
      endif()
    endforeach()
  endwhile()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/OdTestSuites.cmake)

# Every test program starts in its own build folder, wherever it was started from.
if(OD_BUILD_TESTS AND NOT TARGET od_test_own_folder)
  add_library(od_test_own_folder OBJECT ${PROJECT_SOURCE_DIR}/tests/RunInOwnFolder.cpp)
  target_compile_options(od_test_own_folder PRIVATE ${OD_TEST_OPTIONS})
  target_link_libraries(od_test_own_folder PRIVATE GTest::gtest)
  # No test program (nor the fuzzers' regression runner) writes into the user's folders.
  add_library(od_test_user_folders OBJECT ${PROJECT_SOURCE_DIR}/tests/ScratchUserFolders.cpp)
  target_compile_options(od_test_user_folders PRIVATE ${OD_TEST_OPTIONS})
endif()

# Writes the unity batches of <target> from <sources...> and returns their paths in
# <out_var>: as few batches as hold at most OD_UNITY_BATCH sources each, the sources
# spread evenly over them. A batch includes its sources by their path from the
# repository root, found through the include path, so that its text is the same in every
# checkout and the compiler cache serves a clone in any folder. (CMake's own unity files
# name the sources by absolute path, which the cache can only match by preprocessing.)
# Files are rewritten only when their text changes, so configuring again rebuilds nothing.
function(od_unity_batches target out_var)
  list(LENGTH ARGN _total)
  set(_batches "")
  if(_total EQUAL 0)
    set(${out_var} "" PARENT_SCOPE)
    return()
  endif()
  math(EXPR _batchCount "(${_total} + ${OD_UNITY_BATCH} - 1) / ${OD_UNITY_BATCH}")
  math(EXPR _perBatch "(${_total} + ${_batchCount} - 1) / ${_batchCount}")
  set(_text "")
  set(_count 0)
  set(_index 0)
  foreach(_source IN LISTS ARGN)
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_source})
    string(APPEND _text "#include \"${_rel}\"\n")
    math(EXPR _count "${_count} + 1")
    if(_count EQUAL _perBatch)
      set(_batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${_index}.cpp)
      file(CONFIGURE OUTPUT ${_batch} CONTENT "${_text}")
      list(APPEND _batches ${_batch})
      math(EXPR _index "${_index} + 1")
      set(_text "")
      set(_count 0)
    endif()
  endforeach()
  if(_count GREATER 0)
    set(_batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity/batch_${_index}.cpp)
    file(CONFIGURE OUTPUT ${_batch} CONTENT "${_text}")
    list(APPEND _batches ${_batch})
  endif()
  set(${out_var} ${_batches} PARENT_SCOPE)
endfunction()

function(od_module target)
  cmake_parse_arguments(OD "NO_UNITY;QT" "" "DEPS;LIBS;TEST_LIBS;FOLDERS" ${ARGN})
  # FOLDERS: subfolders without a library of their own whose sources and tests join this one.
  set(_dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(_sub IN LISTS OD_FOLDERS)
    list(APPEND _dirs ${CMAKE_CURRENT_SOURCE_DIR}/${_sub})
  endforeach()
  set(_all "")
  set(_tests "")
  foreach(_dir IN LISTS _dirs)
    file(GLOB _dirAll CONFIGURE_DEPENDS ${_dir}/*.cpp)
    file(GLOB _dirTests CONFIGURE_DEPENDS ${_dir}/*_test.cpp)
    list(APPEND _all ${_dirAll})
    list(APPEND _tests ${_dirTests})
  endforeach()
  set(_src ${_all})
  if(_tests)
    list(REMOVE_ITEM _src ${_tests})
  endif()
  set(_headers "")
  if(OD_QT)
    # moc reads the headers that declare Q_OBJECT classes: list them with the sources.
    # (No source declares one itself, so the sources can be batched like any other.)
    foreach(_dir IN LISTS _dirs)
      file(GLOB _dirHeaders CONFIGURE_DEPENDS ${_dir}/*.h)
      list(APPEND _headers ${_dirHeaders})
    endforeach()
  endif()
  # Sources named in OD_ALONE_SOURCES (file names, set by the folder before the call)
  # include headers whose macros must not reach their neighbours: they compile by
  # themselves, outside the batches.
  set(_alone "")
  foreach(_s IN LISTS _src)
    get_filename_component(_n ${_s} NAME)
    if(_n IN_LIST OD_ALONE_SOURCES)
      list(APPEND _alone ${_s})
    endif()
  endforeach()
  if(OD_UNITY AND NOT OD_NO_UNITY)
    set(_batched ${_src})
    if(_alone)
      list(REMOVE_ITEM _batched ${_alone})
    endif()
    od_unity_batches(${target} _batches ${_batched})
    # The sources stay listed (for editors), compiled only through their batch.
    set_source_files_properties(${_batched} PROPERTIES HEADER_FILE_ONLY ON)
    add_library(${target} STATIC ${_batches} ${_src} ${_headers})
  else()
    add_library(${target} STATIC ${_src} ${_headers})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  # A sanitizer-tree library with pixel loops keeps -O1 (CMakeLists.txt); the libraries'
  # shared headers are made unoptimised, so it parses its headers itself.
  set(_odOptimised OFF)
  if(OD_SANITIZE AND NOT OD_BUILD_FUZZERS AND target IN_LIST OD_SANITIZER_OPTIMISED_LIBRARIES)
    set(_odOptimised ON)
    target_compile_options(${target} PRIVATE -O1)
  endif()
  target_link_libraries(${target} PUBLIC ${OD_DEPS} ${OD_LIBS})
  # Interface tests run on Qt's offscreen platform (a second variable goes through
  # ENVIRONMENT_MODIFICATION: the discovery script flattens a list in ENVIRONMENT).
  set(_qtenv "QT_QPA_PLATFORM=unset:")
  if(OD_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    set(_qtenv "QT_QPA_PLATFORM=set:offscreen")
    od_qt_pch_targets()
    if(TARGET od_qt_pch AND NOT _odOptimised)
      target_precompile_headers(${target} REUSE_FROM od_qt_pch)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL od_pch_fit [[${target}]])")
    endif()
  elseif(TARGET od_std_pch AND NOT _odOptimised)
    target_precompile_headers(${target} REUSE_FROM od_std_pch)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL od_pch_fit [[${target}]])")
  endif()

  # A tree that builds only the test programs needing an optimised build (OD_TEST_PROGRAMS)
  # leaves the others out altogether: no target, no test. Each is still declared, so that
  # the check of CI's two trees sees it run in the other.
  set(_exe ${target}_tests)
  if(OD_BUILD_TESTS AND _tests)
    set_property(GLOBAL APPEND PROPERTY OD_EXPECTED_TESTS "program ${_exe}")
    if(OD_TEST_PROGRAMS STREQUAL "optimised" AND NOT _exe IN_LIST OD_OPTIMISED_TEST_PROGRAMS)
      set(_tests "")
    endif()
  endif()
  if(OD_BUILD_TESTS AND _tests)
    file(RELATIVE_PATH _label ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    # A folder's test sources are batched like its library's: the GoogleTest macros and the
    # headers the suites share are then expanded and compiled once per batch.
    if(OD_UNITY)
      od_unity_batches(${_exe} _testBatches ${_tests})
      set_source_files_properties(${_tests} PROPERTIES HEADER_FILE_ONLY ON)
      add_executable(${_exe} ${_testBatches} ${_tests} $<TARGET_OBJECTS:od_test_own_folder>
                     $<TARGET_OBJECTS:od_test_user_folders>)
    else()
      add_executable(${_exe} ${_tests} $<TARGET_OBJECTS:od_test_own_folder>
                     $<TARGET_OBJECTS:od_test_user_folders>)
    endif()
    target_link_libraries(${_exe} PRIVATE ${target} ${OD_TEST_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_options(${_exe} PRIVATE ${OD_TEST_OPTIONS})
    if(OD_QT)
      set_target_properties(${_exe} PROPERTIES AUTOMOC ON)
    endif()
    # Tests run in their folder of the build tree; the source tree is named relative to it,
    # so that the compiler cache serves a checkout in any other folder too.
    file(RELATIVE_PATH _srcRel ${CMAKE_CURRENT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${_exe} PRIVATE OD_SOURCE_DIR="${_srcRel}")
    # A test program of the core is linked as a fixed-address executable: under the
    # sanitizers a position-independent one has over a million relative relocations that
    # the loader applies at every start, and CTest starts each program once per suite (a
    # tenth of a second of processor time a start for the image operations' program, 12 s
    # instead of 15 s for its 24 suites). The interface programs stay position-independent:
    # Qt, built with -Bsymbolic-functions, needs the addresses of its functions taken in
    # the program to be its own.
    if(NOT OD_QT AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
      target_link_options(${_exe} PRIVATE -no-pie)
    endif()
    # Qt's targets ask for position-independent code, which the shared header is not.
    if(TARGET od_test_pch AND NOT OD_QT)
      target_precompile_headers(${_exe} REUSE_FROM od_test_pch)
      set_target_properties(${_exe} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    elseif(TARGET od_qt_test_pch AND OD_QT)
      target_precompile_headers(${_exe} REUSE_FROM od_qt_test_pch)
    endif()
    if(OD_LIBRARY_PCH)
      cmake_language(EVAL CODE "cmake_language(DEFER CALL od_pch_fit [[${_exe}]])")
    endif()
    # No test reaches the preferences of the user running it.
    od_add_test_suites(${_exe}
      LABEL "${_label}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-config"
      ENVIRONMENT_MODIFICATION "${_qtenv}")
  endif()
endfunction()

# od_on_demand_module(<front> NAME <module> PREFIX <macro prefix> SOURCES <files> LIBS <libraries>)
# The code over libraries that only some files need becomes a module of the program's own
# (bin/<module>.so), which the front library <front> loads when it is first needed
# (loadOwnModuleTable): a start that never meets such a file never maps those
# libraries. The front sees <prefix>_ON_DEMAND=1, <prefix>_MODULE_NAME (the file's
# name) and <prefix>_MODULE_BUILD_PATH (its place in this build tree). The fuzz build
# links the sources into the front instead (<prefix>_ON_DEMAND=0), so that the fuzzers
# see their coverage.
function(od_on_demand_module front)
  cmake_parse_arguments(M "" "NAME;PREFIX" "SOURCES;LIBS" ${ARGN})
  if(OD_BUILD_FUZZERS)
    target_sources(${front} PRIVATE ${M_SOURCES})
    target_link_libraries(${front} PRIVATE ${M_LIBS})
    target_compile_definitions(${front} PRIVATE ${M_PREFIX}_ON_DEMAND=0)
    return()
  endif()
  add_library(${M_NAME} MODULE ${M_SOURCES})
  target_include_directories(${M_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  # Everything but the entry stays inside the module.
  set_target_properties(${M_NAME} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
                                             LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
  target_link_libraries(${M_NAME} PRIVATE ${M_LIBS})
  target_compile_definitions(${front} PRIVATE ${M_PREFIX}_ON_DEMAND=1 ${M_PREFIX}_MODULE_NAME="${M_NAME}.so"
                             ${M_PREFIX}_MODULE_BUILD_PATH="$<TARGET_FILE:${M_NAME}>")
  add_dependencies(${front} ${M_NAME})
  set_property(GLOBAL APPEND PROPERTY OD_OWN_MODULES ${M_NAME})
endfunction()
