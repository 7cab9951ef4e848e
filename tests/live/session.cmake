# Live session life cycle and its command queue against the camera simulator.
foreach(t tst_decodetask tst_decodetaskcommands)
  ocl_add_test(${t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp
    LIBS ocltestlive livesession camerasim
    TIMEOUT 600)
endforeach()
