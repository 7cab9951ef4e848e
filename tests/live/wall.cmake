# Video walls: paging, selection and order without sessions; playing,
# sharing, closing and re-entrancy against the camera simulator.
ocl_add_test(tst_videowall
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_videowall.cpp
  LIBS livewall playback device window app)
ocl_add_test(tst_videowallsession
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_videowallsession.cpp ${CMAKE_CURRENT_LIST_DIR}/wallfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wallfixture.h
  LIBS ocltestlive livewall playback device window app camerasim
  TIMEOUT 600)
