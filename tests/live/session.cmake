# Live session life cycle and its command queue against the camera simulator.
set(_session_fixture ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.cpp ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.h)
ocl_add_test(tst_decodetask
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetask.cpp ${_session_fixture}
  LIBS live camerasim
  TIMEOUT 600)
ocl_add_test(tst_decodetaskcommands
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodetaskcommands.cpp ${_session_fixture}
  LIBS live camerasim
  TIMEOUT 600)
