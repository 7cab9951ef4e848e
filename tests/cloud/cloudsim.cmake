# The cloud simulator's cloud event and media routes, and the clips it serves.
set(_certs ${PROJECT_BINARY_DIR}/test-certs)
ocl_add_test(tst_cloudeventroutes
  SOURCES tst_cloudeventroutes.cpp
  LIBS ocltestcloud cloudsim
  ENV OCL_TEST_CERTS=${_certs} OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR} TIMEOUT 300)
set_tests_properties(tst_cloudeventroutes PROPERTIES FIXTURES_REQUIRED "cloud-certs;cloud-clips")
# Under ThreadSanitizer the simulator's test ignores Qt and GLib, as the
# simulator's other tests do (see that file).
set_property(TEST tst_cloudeventroutes APPEND PROPERTY ENVIRONMENT
             TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/shell/cloudtsan.supp:halt_on_error=0)
ocl_add_test(tst_cloudclips
  SOURCES tst_cloudclips.cpp
  ENV OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR} TIMEOUT 120)
set_tests_properties(tst_cloudclips PROPERTIES FIXTURES_REQUIRED cloud-clips)
