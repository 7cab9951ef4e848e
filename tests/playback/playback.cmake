# The card player (PlayBackTask) against the camera simulator; local times
# are New York's.
ocl_add_test(tst_playbacktask
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_playbacktask.cpp ${CMAKE_CURRENT_LIST_DIR}/playbackfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/playbackfixture.h
  LIBS ocltestlive playback camerasim Qt5::Qml
  ENV TZ=America/New_York
  TIMEOUT 600)
set_tests_properties(tst_playbacktask PROPERTIES FAIL_REGULAR_EXPRESSION "Live-pw-2718")
