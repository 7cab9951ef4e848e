# The logging wrapper.
ocl_add_test(tst_zrlogmanger SOURCES tst_zrlogmanger.cpp LIBS logging Threads::Threads)
