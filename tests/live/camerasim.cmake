# The camera simulator against the real client side of the P2P layer.
ocl_add_test(tst_camerasim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_camerasim.cpp
          ${CMAKE_CURRENT_LIST_DIR}/p2psimfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/p2psimfixture.h
  LIBS ocltestcamera camerasim Qt5::Network PkgConfig::FFMPEG
  ENV OCL_CAMERA_SIMULATOR=$<TARGET_FILE:camera-simulator>
      TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/p2ptsan.supp:halt_on_error=0:report_signal_unsafe=0
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/p2plsan.supp:print_suppressions=0
  TIMEOUT 600)
add_dependencies(tst_camerasim camera-simulator)
