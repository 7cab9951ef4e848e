# The preview controller: walls, play item, hand-over to card playback and
# the broadcasts it reacts to, against the camera simulator.
ocl_add_test(tst_previewobject
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewobject.cpp ${CMAKE_CURRENT_LIST_DIR}/wallfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wallfixture.h
  LIBS ocltestlive livewall playback device window app camerasim
  TIMEOUT 600)
# The controller's peers in their present form: the device hub's tree,
# calendar, page mode and play path, and the card player's record.
ocl_add_test(tst_previewpeers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_previewpeers.cpp
  LIBS livewall playback device window app)
