# The preview controller: walls, play item, hand-over to card playback and
# the broadcasts it reacts to, against the camera simulator.
ocl_add_test(tst_previewobject
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewobject.cpp ${CMAKE_CURRENT_LIST_DIR}/wallfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wallfixture.h ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.h
  LIBS live playback device window shell camerasim
  TIMEOUT 600)
