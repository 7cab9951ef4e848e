# The cloud playback page in a real QML engine on an X window, against the
# cloud simulator's event routes, thumbnails and clips.
ocl_add_test(tst_cloudplaybackpage_qml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cloudplaybackpage_qml.cpp
  LIBS ocltestquick ocltestcloud device account preview livewall playback cloud window app
       Qt5::QuickTest Qt5::Quick
  ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR}
      TZ=America/New_York
      QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_cloudplaybackpage_qml PRIVATE
  QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/cloudplaybackpage")
# The play URLs' and thumbnails' signatures and the account's token never reach the output.
set_tests_properties(tst_cloudplaybackpage_qml PROPERTIES FIXTURES_REQUIRED "cloud-certs;cloud-clips"
                     FAIL_REGULAR_EXPRESSION "sig=[0-9a-fA-F];tok-test-91c2")
