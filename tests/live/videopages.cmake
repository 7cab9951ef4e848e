# The video pages in a real QML engine on an X window, with the preview
# controller, the device hub and the camera simulator.
ocl_add_test(tst_videopages_qml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_videopages_qml.cpp ${CMAKE_CURRENT_LIST_DIR}/wallfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wallfixture.h
  LIBS ocltestquick ocltestlive preview livewall playback device cloud window app camerasim Qt5::QuickTest Qt5::Quick
  ENV QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_videopages_qml PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/videopages")
# Sound it plays or listens for goes through the one null sink of the test run.
set_tests_properties(tst_videopages_qml PROPERTIES RESOURCE_LOCK ocl-sound-sink)
