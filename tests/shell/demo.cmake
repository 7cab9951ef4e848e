# scripts/demo as a whole: the simulators, the demo account and the client's
# sign-in, checked in the client's log. It needs the X server of scripts/test
# (or starts one) and the programs of this build.
ocl_test_environment(_demo_env)
list(APPEND _demo_env "QT_QPA_PLATFORM=xcb" "ASAN_OPTIONS=detect_leaks=0")
add_test(NAME demo_signin
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo/demo_signin.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(demo_signin PROPERTIES TIMEOUT 180 ENVIRONMENT "${_demo_env}")
