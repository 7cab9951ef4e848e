ocl_add_test(tst_commonlib SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_commonlib.cpp LIBS commonlib)
# The LAN search against responders on the loopback broadcast address.
ocl_add_test(tst_wifibroadcast SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_wifibroadcast.cpp LIBS commonlib TIMEOUT 120)
