# The device list, the LAN search window and their dialogs in a real QML
# engine on an X window, against the cloud simulator and the simulated
# cameras (P2P and LAN).
ocl_add_test(tst_devicepages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicepages.cpp
  LIBS ocltestquick ocltestcloud ocltestcamera device account preview livewall playback cloud window app camerasim
       Qt5::QuickTest Qt5::Quick
  ENV OCL_TEST_CERTS=${_certs}
      QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_devicepages PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/devicepages")
set_tests_properties(tst_devicepages PROPERTIES FIXTURES_REQUIRED cloud-certs)
