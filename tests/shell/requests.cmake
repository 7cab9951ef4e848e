# Request frame, HTTP request classes and the cloud simulator. The tests that
# talk to the simulator need the test certificates of the cloud-certs fixture.
set(_certs ${PROJECT_BINARY_DIR}/test-certs)
foreach(t tst_requestframe tst_requestclasses tst_asynrequest tst_synrequestblock tst_requestsecrets tst_cloudsim
          tst_cloudsimcurl tst_cloudsimaccounts tst_cloudsimdevice)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp)
    continue()
  endif()
  ocl_add_test(${t} SOURCES ${t}.cpp LIBS ocltestcloud shell cloudsim
               ENV OCL_TEST_CERTS=${_certs} TIMEOUT 240)
  set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED cloud-certs)
endforeach()
foreach(t tst_cloudsimcurl tst_cloudsimaccounts tst_cloudsimdevice)
  if(TARGET cloudsim-bin AND TARGET ${t})
    add_dependencies(${t} cloudsim-bin)
  endif()
endforeach()
# Under ThreadSanitizer the device routes' test ignores Qt and GLib (see the file).
if(TARGET tst_cloudsimdevice)
  set_property(TEST tst_cloudsimdevice APPEND PROPERTY ENVIRONMENT
               TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/cloudtsan.supp:halt_on_error=0)
endif()
