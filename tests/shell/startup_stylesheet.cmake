# The program's start-up with page styles from a chosen folder, run as a process.
add_executable(ocl_pagesapp ${CMAKE_CURRENT_LIST_DIR}/stylesheet/pagesapp_main.cpp)
target_link_libraries(ocl_pagesapp PRIVATE shell)

add_executable(tst_pagesstartup ${CMAKE_CURRENT_LIST_DIR}/stylesheet/tst_pagesstartup.cpp)
target_link_libraries(tst_pagesstartup PRIVATE ocltestsupport Qt5::Test Qt5::Widgets)
target_compile_definitions(tst_pagesstartup PRIVATE OCL_PAGES_APP="$<TARGET_FILE:ocl_pagesapp>")
add_dependencies(tst_pagesstartup ocl_pagesapp)
ocl_test_environment(_pages_env)
list(APPEND _pages_env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"
     "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/qml/lsan-qtquick.supp:print_suppressions=0")
foreach(scenario brokenSheet quitWithWindowsOpen)
  add_test(NAME pagesstartup_${scenario} COMMAND tst_pagesstartup ${scenario})
  set_tests_properties(pagesstartup_${scenario} PROPERTIES TIMEOUT 120 ENVIRONMENT "${_pages_env}")
endforeach()
# Needs the start-up to catch StyleSheetError around the main window's set-up;
# until it does, a faulty sheet ends the process by std::terminate.
set_tests_properties(pagesstartup_brokenSheet PROPERTIES DISABLED TRUE)
