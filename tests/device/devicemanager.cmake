# The device panel, the management window and the settings window it opens,
# in a real QML engine on an X window, against the cloud simulator's account
# and the LAN cache.
ocl_add_test(tst_devicemanager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicemanager.cpp
  LIBS ocltestquick ocltestcloud device account preview livewall playback cloud window app Qt5::QuickTest Qt5::Quick
  ENV OCL_TEST_CERTS=${_certs}
      QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_devicemanager PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/devicemanager")
set_tests_properties(tst_devicemanager PROPERTIES FIXTURES_REQUIRED cloud-certs)
