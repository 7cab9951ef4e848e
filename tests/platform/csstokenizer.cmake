ocl_add_test(tst_csstokenizer SOURCES tst_csstokenizer.cpp LIBS csstokenizer Qt5::Core)
