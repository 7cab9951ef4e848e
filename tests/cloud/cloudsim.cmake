# The cloud simulator's cloud event and media routes, and the clips it serves.
set(_certs ${PROJECT_BINARY_DIR}/test-certs)
ocl_add_test(tst_cloudeventroutes
  SOURCES tst_cloudeventroutes.cpp
  LIBS ocltestcloud cloudsim
  ENV OCL_TEST_CERTS=${_certs} OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR} TIMEOUT 300)
set_tests_properties(tst_cloudeventroutes PROPERTIES FIXTURES_REQUIRED "cloud-certs;cloud-clips")
ocl_add_test(tst_cloudclips
  SOURCES tst_cloudclips.cpp
  ENV OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR} TIMEOUT 120)
set_tests_properties(tst_cloudclips PROPERTIES FIXTURES_REQUIRED cloud-clips)
