# The alarm message models and their query against the cloud simulator.
ocl_add_test(tst_msgwran
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_msgwran.cpp
  LIBS ocltestdevice device account preview livewall playback window
  ENV OCL_TEST_CERTS=${_certs} TIMEOUT 300)
set_tests_properties(tst_msgwran PROPERTIES FIXTURES_REQUIRED cloud-certs)
# The simulator's alarm message route and its pictures.
ocl_add_test(tst_alarmroutes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_alarmroutes.cpp
  LIBS ocltestcloud device
  ENV OCL_TEST_CERTS=${_certs} TIMEOUT 120)
set_tests_properties(tst_alarmroutes PROPERTIES FIXTURES_REQUIRED cloud-certs)
