ocl_add_test(tst_qmlregistration SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qmlregistration.cpp LIBS app
             ENV QT_QUICK_BACKEND=software)
