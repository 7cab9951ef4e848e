# The program's start-up and shut-down, run as processes.
add_executable(ocl_testapp ${CMAKE_CURRENT_LIST_DIR}/startup/ocltestapp_main.cpp)
target_link_libraries(ocl_testapp PRIVATE app Qt5::Test)

add_executable(tst_startup ${CMAKE_CURRENT_LIST_DIR}/startup/tst_startup.cpp)
target_link_libraries(tst_startup PRIVATE ocltestsupport ocltestcloud ocltestcamera Qt5::Test Qt5::Widgets)
target_compile_definitions(tst_startup PRIVATE
  OCL_REAL_EXE="$<TARGET_FILE:CorvaneOCLTools>" OCL_TEST_APP="$<TARGET_FILE:ocl_testapp>"
  OCL_SOURCE_QML="${PROJECT_SOURCE_DIR}/src/qml")
add_dependencies(tst_startup ocl_testapp CorvaneOCLTools)
ocl_test_environment(_startup_env)
# One CTest entry per scenario.
foreach(scenario foldersAndLog unwritableFolders windowGeometry splash secondInstance rememberPassword loginButton
                 keysAndRelease dpiTimeout realDpi quit quitDuringStartUp sdkFailure badFont signIn secretsStayOutOfLogs videoFullScreen videoQuit
                 clickAndState lanRenameTerm)
  add_test(NAME startup_${scenario} COMMAND tst_startup ${scenario})
  set_tests_properties(startup_${scenario} PROPERTIES TIMEOUT 300 ENVIRONMENT "${_startup_env};OCL_TEST_CERTS=${OCL_TEST_CERTS_DIR}"
                       FIXTURES_REQUIRED cloud-certs)
endforeach()
# The update after the sign-in: forced with an install command, without one,
# and ended during a stalled download.
foreach(scenario updateForced updateManual updateStallTerm)
  add_test(NAME startup_${scenario} COMMAND tst_startup ${scenario})
  set_tests_properties(startup_${scenario} PROPERTIES TIMEOUT 300 ENVIRONMENT "${_startup_env};OCL_TEST_CERTS=${OCL_TEST_CERTS_DIR}"
                       FIXTURES_REQUIRED cloud-certs)
endforeach()
# The update query ended by SIGTERM while it waits.
foreach(scenario updateQueryTerm)
  add_test(NAME startup_${scenario} COMMAND tst_startup ${scenario})
  set_tests_properties(startup_${scenario} PROPERTIES TIMEOUT 300 ENVIRONMENT "${_startup_env};OCL_TEST_CERTS=${OCL_TEST_CERTS_DIR}"
                       FIXTURES_REQUIRED cloud-certs)
endforeach()
