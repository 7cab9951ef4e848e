# Live session life cycle and its command queue against the camera simulator.
# The session's own sources are built in, so the tests need nothing else of
# the live library.
set(_live ${PROJECT_SOURCE_DIR}/src/live)
set(_session_sources
  ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.cpp ${CMAKE_CURRENT_LIST_DIR}/sessionfixture.h
  ${_live}/decodetask.cpp ${_live}/decodetaskcommands.cpp ${_live}/decodetaskmedia.cpp ${_live}/decodetaskaudio.cpp
  ${_live}/decodetaskrecord.cpp ${_live}/decodetasktalk.cpp ${_live}/mediafilename.cpp ${_live}/mediafilename.h ${_live}/decodetask.h
  ${_live}/resulttype.h ${_live}/tutksendcmdtask.cpp ${_live}/tutksendcmdtask.h
  ${_live}/tutkrecvcmdtask.cpp ${_live}/tutkrecvcmdtask.h ${_live}/rendertask.cpp ${_live}/rendertask.h
  ${_live}/videooperatemessage.cpp ${_live}/videooperatemessage.h ${_live}/decodevideo.cpp ${_live}/decodevideomp4.cpp ${_live}/decodevideo.h)
foreach(t tst_decodetask tst_decodetaskcommands)
  ocl_add_test(${t}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp ${_session_sources}
    LIBS shellbase records p2p camerasim Qt5::Concurrent Qt5::Multimedia PkgConfig::FFMPEG
    TIMEOUT 600)
  target_include_directories(${t} PRIVATE ${_live})
endforeach()
