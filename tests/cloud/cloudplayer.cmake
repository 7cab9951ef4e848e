# The cloud stream player against the cloud simulator's media routes and the
# test clips. The sound test needs the PulseAudio server of scripts/test; the
# no-sound one points at no server; the render test draws on the X server.
set(_player_env OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs OCL_TEST_CLIPS=${OCL_TEST_CLIPS_DIR}
    TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/cloudplayertsan.supp:halt_on_error=0:report_signal_unsafe=0)
set(_player_libs ocltestcloud ocltestlive cloud)
ocl_add_test(tst_cloudstoreplaytask
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cloudstoreplaytask.cpp ${CMAKE_CURRENT_LIST_DIR}/cloudplayerfixture.h
  LIBS ${_player_libs} ENV ${_player_env} TIMEOUT 600)
ocl_add_test(tst_cloudstoreplaytasktls
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cloudstoreplaytasktls.cpp ${CMAKE_CURRENT_LIST_DIR}/cloudplayerfixture.h
  LIBS ${_player_libs} ENV ${_player_env} TIMEOUT 300)
ocl_add_test(tst_cloudstoreplaytaskaudio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cloudstoreplaytaskaudio.cpp ${CMAKE_CURRENT_LIST_DIR}/cloudplayerfixture.h
  LIBS ${_player_libs} ENV ${_player_env} TIMEOUT 300)
ocl_add_test(tst_cloudstoreplaytasknoaudio
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cloudstoreplaytasknoaudio.cpp ${CMAKE_CURRENT_LIST_DIR}/cloudplayerfixture.h
  LIBS ${_player_libs}
  ENV ${_player_env} PULSE_SERVER=unix:/nonexistent/ocl-no-sound-server TIMEOUT 300)
ocl_add_test(tst_cloudstoreplaytaskrender
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cloudstoreplaytaskrender.cpp ${CMAKE_CURRENT_LIST_DIR}/cloudplayerfixture.h
  LIBS ${_player_libs} app
  ENV ${_player_env} QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 300)
foreach(t tst_cloudstoreplaytask tst_cloudstoreplaytasktls tst_cloudstoreplaytaskaudio tst_cloudstoreplaytasknoaudio
          tst_cloudstoreplaytaskrender)
  # The play URL's signature and the account's token never reach the output.
  set_tests_properties(${t} PROPERTIES FIXTURES_REQUIRED "cloud-certs;cloud-clips"
                       FAIL_REGULAR_EXPRESSION "sig=[0-9a-fA-F];tok-test-91c2")
endforeach()
# Sound it plays or listens for goes through the one null sink of the test run.
set_tests_properties(tst_cloudstoreplaytaskaudio PROPERTIES RESOURCE_LOCK ocl-sound-sink)
