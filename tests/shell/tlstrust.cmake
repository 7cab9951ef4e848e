ocl_add_test(tst_tlstrust SOURCES tst_tlstrust.cpp LIBS shellbase Qt5::Network)
