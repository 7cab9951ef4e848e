# Live session life cycle and its command queue against the camera simulator.
foreach(t tst_decodetask tst_decodetaskcommands)
  ocl_add_test(${t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.cpp ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.h
    LIBS livesession camerasim
    TIMEOUT 600)
endforeach()
