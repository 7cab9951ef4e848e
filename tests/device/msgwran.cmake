# The alarm message models and their query against the cloud simulator.
ocl_add_test(tst_msgwran
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_msgwran.cpp
  LIBS ocltestdevice device account preview livewall playback window
  ENV OCL_TEST_CERTS=${_certs} TIMEOUT 300)
set_tests_properties(tst_msgwran PROPERTIES FIXTURES_REQUIRED cloud-certs)
