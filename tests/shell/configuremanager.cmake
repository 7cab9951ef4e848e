ocl_add_test(tst_configuremanager SOURCES tst_configuremanager.cpp LIBS shellbase
  ENV TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/data/settings/tsan-qtest.supp)
