# The client side of the P2P layer against the camera simulator.
ocl_add_test(tst_p2psession
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_p2psession.cpp
          ${CMAKE_CURRENT_LIST_DIR}/p2psimfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/p2psimfixture.h
  LIBS ocltestcamera camerasim PkgConfig::FFMPEG
  ENV TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/p2ptsan.supp:halt_on_error=0:report_signal_unsafe=0
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/p2plsan.supp:print_suppressions=0
  TIMEOUT 600)

# Streams the camera opens and the computer's side answers by itself.
ocl_add_test(tst_p2pcardstreams
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_p2pcardstreams.cpp
  LIBS ocltestcamera camerasim
  ENV TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/p2ptsan.supp:halt_on_error=0:report_signal_unsafe=0
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/p2plsan.supp:print_suppressions=0
  TIMEOUT 300)
