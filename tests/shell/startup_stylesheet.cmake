# The program's start-up with page styles from a chosen folder, run as a process.
add_executable(ocl_pagesapp ${CMAKE_CURRENT_LIST_DIR}/stylesheet/pagesapp_main.cpp)
target_link_libraries(ocl_pagesapp PRIVATE app)

add_executable(tst_pagesstartup ${CMAKE_CURRENT_LIST_DIR}/stylesheet/tst_pagesstartup.cpp)
target_link_libraries(tst_pagesstartup PRIVATE ocltestsupport Qt5::Test Qt5::Widgets)
target_compile_definitions(tst_pagesstartup PRIVATE OCL_PAGES_APP="$<TARGET_FILE:ocl_pagesapp>")
add_dependencies(tst_pagesstartup ocl_pagesapp)
ocl_test_environment(_pages_env)
# The children keep ASan's checks but not its leak report (see the start-up tests).
list(APPEND _pages_env "ASAN_OPTIONS=detect_leaks=0")
foreach(scenario brokenSheet quitWithWindowsOpen)
  add_test(NAME pagesstartup_${scenario} COMMAND tst_pagesstartup ${scenario})
  set_tests_properties(pagesstartup_${scenario} PROPERTIES TIMEOUT 120 ENVIRONMENT "${_pages_env}")
endforeach()
