ocl_add_test(tst_dispatchobj SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_dispatchobj.cpp LIBS app)
ocl_add_test(tst_informationnotifier SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_informationnotifier.cpp LIBS app)
ocl_add_test(tst_screentools SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_screentools.cpp LIBS shell)
