# The cloud object and its event list against the cloud simulator's event
# routes; the play cases play the simulator's clips.
set(_certs ${PROJECT_BINARY_DIR}/test-certs)
foreach(t tst_cloudstorelist tst_cloudobj)
  ocl_add_test(${t}
    SOURCES ${t}.cpp cloudlisttest.h
    LIBS ocltestcloud cloudsim cloud
    ENV OCL_TEST_CERTS=${_certs} OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR} TIMEOUT 300)
  set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED "cloud-certs;cloud-clips")
endforeach()
