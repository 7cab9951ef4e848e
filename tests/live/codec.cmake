# Codec wrapper: decoding, BGRA conversion, A-law and the MP4 recorder, against
# media the ffmpeg CLI makes at test time.
ocl_add_test(tst_decodevideo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_decodevideo.cpp
  LIBS livecodec ocltestmedia
  ENV OCL_FFMPEG=${OCL_ffmpeg_EXE} OCL_FFPROBE=${OCL_ffprobe_EXE}
  TIMEOUT 180)
