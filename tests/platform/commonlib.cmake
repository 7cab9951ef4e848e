ocl_add_test(tst_commonlib SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commonlib.cpp LIBS commonlib)
