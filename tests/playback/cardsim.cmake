# The camera simulator's memory card, checked with the raw calls of the P2P stand-in.
ocl_add_test(tst_cardsim
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_cardsim.cpp
          ${PROJECT_SOURCE_DIR}/tests/live/p2psimfixture.cpp
          ${PROJECT_SOURCE_DIR}/tests/live/p2psimfixture.h
  LIBS ocltestcamera camerasim PkgConfig::FFMPEG
  ENV TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/live/p2ptsan.supp:halt_on_error=0:report_signal_unsafe=0
      LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/live/p2plsan.supp:print_suppressions=0
  TIMEOUT 600)
target_include_directories(tst_cardsim PRIVATE ${PROJECT_SOURCE_DIR}/tests/live)
