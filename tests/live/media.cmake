# Live media of a session: decoded frames, snapshots, sound and MP4
# recordings against the camera simulator. The sound test needs the
# PulseAudio server of scripts/test; the other one points at no server.
set(_media_live ${PROJECT_SOURCE_DIR}/src/live)
set(_media_sources
  ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.cpp ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.h
  ${CMAKE_CURRENT_LIST_DIR}/mediasessionfixture.cpp ${CMAKE_CURRENT_LIST_DIR}/mediasessionfixture.h
  ${CMAKE_CURRENT_LIST_DIR}/mediafixture.cpp ${CMAKE_CURRENT_LIST_DIR}/mediafixture.h
  ${_media_live}/decodetask.cpp ${_media_live}/decodetaskcommands.cpp ${_media_live}/decodetaskmedia.cpp
  ${_media_live}/decodetaskaudio.cpp ${_media_live}/decodetaskrecord.cpp ${_media_live}/decodetasktalk.cpp ${_media_live}/decodetask.h
  ${_media_live}/mediafilename.cpp ${_media_live}/mediafilename.h
  ${_media_live}/resulttype.h ${_media_live}/tutksendcmdtask.cpp ${_media_live}/tutksendcmdtask.h
  ${_media_live}/tutkrecvcmdtask.cpp ${_media_live}/tutkrecvcmdtask.h ${_media_live}/rendertask.cpp
  ${_media_live}/rendertask.h ${_media_live}/videooperatemessage.cpp ${_media_live}/videooperatemessage.h
  ${_media_live}/decodevideo.cpp ${_media_live}/decodevideomp4.cpp ${_media_live}/decodevideo.h)
ocl_add_test(tst_decodetaskmedia
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetaskmedia.cpp ${_media_sources}
  LIBS shellbase records p2p camerasim Qt5::Concurrent Qt5::Multimedia PkgConfig::FFMPEG
  ENV OCL_FFMPEG=${OCL_ffmpeg_EXE} OCL_FFPROBE=${OCL_ffprobe_EXE}
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/medialsan.supp:print_suppressions=0
  TIMEOUT 900)
target_include_directories(tst_decodetaskmedia PRIVATE ${_media_live})
ocl_add_test(tst_decodetasknoaudio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetasknoaudio.cpp ${_media_sources}
  LIBS shellbase records p2p camerasim Qt5::Concurrent Qt5::Multimedia PkgConfig::FFMPEG
  ENV PULSE_SERVER=unix:/nonexistent/ocl-no-sound-server
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/medialsan.supp:print_suppressions=0
  TIMEOUT 300)
target_include_directories(tst_decodetasknoaudio PRIVATE ${_media_live})
ocl_add_test(tst_decodetasktalk
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetasktalk.cpp ${_media_sources}
  LIBS shellbase records p2p camerasim Qt5::Concurrent Qt5::Multimedia PkgConfig::FFMPEG
  ENV LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/medialsan.supp:print_suppressions=0
  TIMEOUT 300)
target_include_directories(tst_decodetasktalk PRIVATE ${_media_live})
# The cameras' passwords never reach the log.
set_tests_properties(tst_decodetasktalk PROPERTIES FAIL_REGULAR_EXPRESSION "Live-pw-2718;talk-old-[ab]-pw")
