# The cloud simulator's client update routes, in process and in cloudsim.
ocl_add_test(tst_updateroutes
  SOURCES tst_updateroutes.cpp
  LIBS ocltestcloud cloudsim
  ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs TIMEOUT 120)
set_tests_properties(tst_updateroutes PROPERTIES FIXTURES_REQUIRED cloud-certs)
if(TARGET cloudsim-bin)
  add_dependencies(tst_updateroutes cloudsim-bin)
endif()
