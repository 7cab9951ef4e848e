# The update check of LoginObj against the cloud simulator; the update
# dialog it opens is driven from inside its loop.
ocl_add_test(tst_appupdate_check SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_appupdate_check.cpp
             LIBS account ocltestcloud ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs TIMEOUT 240)
set_tests_properties(tst_appupdate_check PROPERTIES FIXTURES_REQUIRED cloud-certs)
