# ordalith-programs: every program, helper, module and plug-in the code runs or loads.
# They live together in bin/ (the plug-ins in bin/PlugIns), where each finds the others
# beside itself. scripts/run.sh and the install build this target, and every tree builds
# it with `all`; in a tree with tests the plug-in fixtures the journeys install come with
# it. The check check-programs fails when the code names a program or module of this
# build that the target lacks.
set(OD_PROGRAMS
  ordalith ordalith-app ordalith-action  # the command line, the windows, the actions and services' launcher
  ordalith-dicom ordalith-jxr ordalith-wpg  # the DICOM, JPEG XR and WPG decoder processes
  discraster vectorprint wavedump        # the Photo CD, SVG and ECW converters
  repairkit                              # the maintenance program (its desktop entry)
  scanlink capturepane                   # the plug-ins of bin/PlugIns
)
# The modules loaded on demand (od_on_demand_module and the PDF engine's).
get_property(_odModules GLOBAL PROPERTY OD_OWN_MODULES)
list(APPEND OD_PROGRAMS ${_odModules})
if(TARGET ordalith-pdf)
  list(APPEND OD_PROGRAMS ordalith-pdf)
endif()
set(_odShipped "")
foreach(_t ${OD_PROGRAMS})
  if(TARGET ${_t})
    list(APPEND _odShipped ${_t})
  endif()
endforeach()
add_custom_target(ordalith-programs ALL)
if(_odShipped)
  add_dependencies(ordalith-programs ${_odShipped})
endif()
get_property(_odFixtures GLOBAL PROPERTY OD_TEST_FIXTURE_PROGRAMS)
if(_odFixtures)
  add_dependencies(ordalith-programs ${_odFixtures})
endif()

# The install: the programs and what they load in lib/ordalith as in bin/, the resources
# beside them, and the commands a user types linked into bin/.
if(_odShipped AND TARGET ordalith)
  foreach(_t ${_odShipped})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "EXECUTABLE")
      get_target_property(_dir ${_t} RUNTIME_OUTPUT_DIRECTORY)
    else()
      get_target_property(_dir ${_t} LIBRARY_OUTPUT_DIRECTORY)
    endif()
    file(RELATIVE_PATH _place ${PROJECT_BINARY_DIR}/bin ${_dir})
    install(TARGETS ${_t} RUNTIME DESTINATION lib/ordalith/${_place} LIBRARY DESTINATION lib/ordalith/${_place})
  endforeach()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/Resources DESTINATION lib/ordalith)
  foreach(_command ordalith ordalith-action repairkit)
    install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
      file(CREATE_LINK ../lib/ordalith/${_command} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${_command}\" SYMBOLIC)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${_command}\")")
  endforeach()
  # The last step: the list of every file this install put in place (as the build tree's
  # install_manifest.txt has it, without DESTDIR) beside the program, where repairkit's
  # Uninstall reads what to remove.
  install(CODE [[
    set(_odList "${CMAKE_INSTALL_PREFIX}/lib/ordalith/install_manifest.txt")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${_odList}")
    set(_odLines "")
    foreach(_odFile IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      if(NOT "$ENV{DESTDIR}" STREQUAL "")
        string(REPLACE "$ENV{DESTDIR}" "" _odFile "${_odFile}")
      endif()
      string(APPEND _odLines "${_odFile}
")
    endforeach()
    file(WRITE "$ENV{DESTDIR}${_odList}" "${_odLines}")
  ]])
endif()

# Every program and module of this build, with its file's name and whether the target
# holds it, for check-programs.
function(od_collect_programs dir out)
  set(_found "")
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "EXECUTABLE" OR _type STREQUAL "MODULE_LIBRARY")
      list(APPEND _found ${_t})
    endif()
  endforeach()
  get_property(_subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirectories})
    od_collect_programs(${_sub} _more)
    list(APPEND _found ${_more})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()
od_collect_programs(${PROJECT_SOURCE_DIR} _odAllPrograms)
set(_odProgramLines "")
foreach(_t ${_odAllPrograms})
  if(_t IN_LIST _odShipped OR _t IN_LIST _odFixtures)
    set(_held shipped)
  else()
    set(_held other)
  endif()
  string(APPEND _odProgramLines "${_t}\t$<TARGET_FILE_NAME:${_t}>\t${_held}\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${_odProgramLines}")
if(OD_BUILD_TESTS)
  set_property(GLOBAL APPEND PROPERTY OD_EXPECTED_TESTS "test check-programs")
  add_test(NAME check-programs COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/check-programs.py
                                       ${PROJECT_BINARY_DIR}/programs.txt ${PROJECT_SOURCE_DIR})
  set_tests_properties(check-programs PROPERTIES LABELS scripts TIMEOUT 60)
endif()
