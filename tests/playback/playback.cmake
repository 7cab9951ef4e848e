# The card player (PlayBackTask) against the camera simulator; local times
# are New York's.
ocl_add_test(tst_playbacktask
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playbacktask.cpp ${CMAKE_CURRENT_LIST_DIR}/playbackfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/playbackfixture.h
  LIBS ocltestlive playback camerasim Qt5::Qml
  ENV TZ=America/New_York
  TIMEOUT 600)
set_tests_properties(tst_playbacktask PROPERTIES FAIL_REGULAR_EXPRESSION "Live-pw-2718")
# Playback from the simulator's memory card: pictures, control, the frame
# queue's bound, snapshots, recording and sound (the PulseAudio server of
# scripts/test); the same tests once more without a sound server.
ocl_add_test(tst_playbacktaskmedia
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playbacktaskmedia.cpp ${CMAKE_CURRENT_LIST_DIR}/playbackfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/playbackfixture.h
  LIBS ocltestlive ocltestmedia playback camerasim
  ENV TZ=America/New_York
      LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/live/medialsan.supp:print_suppressions=0
  TIMEOUT 900)
add_test(NAME tst_playbacktasknoaudio COMMAND tst_playbacktaskmedia noSoundDevice
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
ocl_test_environment(_noaudio_env)
list(APPEND _noaudio_env TZ=America/New_York PULSE_SERVER=unix:/nonexistent/ocl-no-sound-server
     LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/live/medialsan.supp:print_suppressions=0)
set_tests_properties(tst_playbacktasknoaudio PROPERTIES TIMEOUT 300 ENVIRONMENT "${_noaudio_env}")
# The camera password never reaches the log.
set_tests_properties(tst_playbacktaskmedia tst_playbacktasknoaudio PROPERTIES FAIL_REGULAR_EXPRESSION "Live-pw-2718")
# Sound it plays or listens for goes through the one null sink of the test run.
set_tests_properties(tst_playbacktaskmedia PROPERTIES RESOURCE_LOCK ocl-sound-sink)
