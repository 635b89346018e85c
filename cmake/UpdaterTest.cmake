# updater_add_test(NAME source...): one QtTest executable, run headless.
# On Windows only the suites in tests/WindowsSuites.cmake are built and run; the others stay
# defined, out of the default build, so that the lines that configure them still apply.
if(WIN32)
  include(${PROJECT_SOURCE_DIR}/tests/WindowsSuites.cmake)
endif()
function(updater_add_test name)
  if(WIN32 AND NOT name IN_LIST UPDATER_WINDOWS_SUITES)
    add_executable(${name} EXCLUDE_FROM_ALL ${ARGN})
    target_link_libraries(${name} PRIVATE updater_ui updater_test_support Qt6::Test)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE updater_ui updater_test_support Qt6::Test)
  updater_import_static_plugins(${name})
  if(WIN32)
    # QtTest's plain text goes to the debugger when no console is attached (a run under
    # CTest, or under Wine); TAP is written to the output as it is.
    add_test(NAME ${name} COMMAND ${name} -o -,tap)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # Wine hands QT_ variables to a Windows program only under a WINE prefix.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;WINEQT_QPA_PLATFORM=offscreen"
                       TIMEOUT 300)
endfunction()
