# The playback time line on a real window (geometry nodes need GL), fed by
# a PlayBackTask's list signals; local times are New York's.
ocl_add_test(tst_timeline
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_timeline.cpp
  LIBS ocltestquick playback Qt5::Quick
  ENV QT_QPA_PLATFORM=xcb TZ=America/New_York
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0)
# The days whose clocks change, where wall-clock minutes and seconds since
# midnight part.
add_test(NAME tst_timeline_berlin COMMAND tst_timeline "colourRuns:spring forward" "colourRuns:fall back"
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
ocl_test_environment(_berlin_env)
list(APPEND _berlin_env QT_QPA_PLATFORM=xcb TZ=Europe/Berlin ASAN_OPTIONS=detect_leaks=0)
set_tests_properties(tst_timeline_berlin PROPERTIES TIMEOUT 300 ENVIRONMENT "${_berlin_env}")
