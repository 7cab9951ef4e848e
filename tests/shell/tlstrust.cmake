ocl_add_test(tst_tlstrust SOURCES tst_tlstrust.cpp LIBS shell Qt5::Network)
