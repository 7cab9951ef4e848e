# Own-account sign-in, sign-out, codes, registration and reset: LoginObj
# against the cloud simulator's own-account routes.
ocl_add_test(tst_ownaccount SOURCES tst_ownaccount.cpp signintest.h LIBS account ocltestcloud
             ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs TIMEOUT 300)
set_tests_properties(tst_ownaccount PROPERTIES FIXTURES_REQUIRED cloud-certs)
