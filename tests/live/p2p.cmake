# The client side of the P2P layer against the camera simulator.
ocl_add_test(tst_p2psession
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_p2psession.cpp
          ${CMAKE_CURRENT_LIST_DIR}/p2psimfixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/p2psimfixture.h
  LIBS camerasim PkgConfig::FFMPEG
  TIMEOUT 600)
