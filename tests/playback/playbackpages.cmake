# The playback pages in a real QML engine on an X window: the program's hub
# signed in to the cloud simulator, its cameras' memory cards on the camera
# simulator; local times are New York's.
ocl_add_test(tst_playbackpages_qml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playbackpages_qml.cpp
  LIBS ocltestquick ocltestcloud ocltestcamera device account preview livewall playback cloud window app camerasim
       Qt5::QuickTest Qt5::Quick
  ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs
      TZ=America/New_York
      QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_playbackpages_qml PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/playbackpages")
set_tests_properties(tst_playbackpages_qml PROPERTIES FIXTURES_REQUIRED cloud-certs)
# Sound it plays or listens for goes through the one null sink of the test run.
set_tests_properties(tst_playbackpages_qml PROPERTIES RESOURCE_LOCK ocl-sound-sink)
