ocl_add_test(tst_tlstrust SOURCES tst_tlstrust.cpp LIBS shellbase Qt5::Network
  ENV TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/data/settings/tsan-qtest.supp)
