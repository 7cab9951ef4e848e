# The update dialog against the cloud simulator's download routes, shown on
# the X server of scripts/test.
ocl_add_test(tst_appupdate SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_appupdate.cpp LIBS shell oclqml ocltestcloud
             ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs QT_QPA_PLATFORM=xcb
             # The GL driver is unloaded at exit; its leaks cannot be told apart.
             ASAN_OPTIONS=detect_leaks=0
             TIMEOUT 240)
set_tests_properties(tst_appupdate PROPERTIES FIXTURES_REQUIRED cloud-certs)
