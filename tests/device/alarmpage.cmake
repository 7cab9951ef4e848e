# The alarm page of the device panel in a real QML engine on an X window,
# against the cloud simulator's alarm store, faults, gate and pictures.
ocl_add_test(tst_alarmpage_qml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_alarmpage_qml.cpp
  LIBS ocltestquick ocltestcloud device account preview livewall playback cloud window app Qt5::QuickTest Qt5::Quick
  ENV OCL_TEST_CERTS=${_certs}
      QT_QPA_PLATFORM=xcb
      TZ=America/New_York
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_alarmpage_qml PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/alarmpage")
set_tests_properties(tst_alarmpage_qml PROPERTIES FIXTURES_REQUIRED cloud-certs)
