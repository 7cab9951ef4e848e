# Live media of a session: decoded frames, snapshots, sound and MP4
# recordings against the camera simulator. The sound test needs the
# PulseAudio server of scripts/test; the other one points at no server.
ocl_add_test(tst_decodetaskmedia
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetaskmedia.cpp
  LIBS ocltestlive ocltestmedia livesession camerasim
  ENV OCL_FFMPEG=${OCL_ffmpeg_EXE} OCL_FFPROBE=${OCL_ffprobe_EXE}
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/medialsan.supp:print_suppressions=0
  TIMEOUT 900)
ocl_add_test(tst_decodetasknoaudio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetasknoaudio.cpp
  LIBS ocltestlive ocltestmedia livesession camerasim
  ENV PULSE_SERVER=unix:/nonexistent/ocl-no-sound-server
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/medialsan.supp:print_suppressions=0
  TIMEOUT 300)
ocl_add_test(tst_decodetasktalk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetasktalk.cpp
  LIBS ocltestlive ocltestmedia livesession camerasim
  ENV LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/medialsan.supp:print_suppressions=0
  TIMEOUT 300)
# The cameras' passwords never reach the log.
set_tests_properties(tst_decodetasktalk PROPERTIES FAIL_REGULAR_EXPRESSION "Live-pw-2718;talk-old-[ab]-pw")
# Sound it plays or listens for goes through the one null sink of the test run.
set_tests_properties(tst_decodetaskmedia PROPERTIES RESOURCE_LOCK ocl-sound-sink)
