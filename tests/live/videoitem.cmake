ocl_add_test(tst_videoitem SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_videoitem.cpp LIBS livedisplay Qt5::Quick)
ocl_add_test(tst_videorender
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_videorender.cpp
             LIBS ocltestlive app camerasim
             ENV QT_QPA_PLATFORM=xcb
             # The GL driver is unloaded at exit; its leaks cannot be told apart.
             ASAN_OPTIONS=detect_leaks=0)
