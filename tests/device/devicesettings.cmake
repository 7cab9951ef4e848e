# The device-settings window and its pages in a real QML engine on an X
# window, on the shipped style sheets: against a settings model that records
# the calls and gives the answers the camera protocol gives, and against the
# real model over mosquitto to the camera simulator's MQTT responder.
ocl_add_test(tst_devicesettings
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicesettings.cpp
  LIBS ocltestquick ocltestdevice ocltestcamera device account preview livewall playback window app camerasim Qt5::QuickTest Qt5::Quick
  ENV QT_QPA_PLATFORM=xcb OCL_TEST_CERTS=${_certs} ${_mqtttsan}
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 300)
set_tests_properties(tst_devicesettings PROPERTIES FIXTURES_REQUIRED cloud-certs)
target_compile_definitions(tst_devicesettings PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/devicesettings")
