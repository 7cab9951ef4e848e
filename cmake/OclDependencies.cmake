# Every library scripts/install-deps provides is looked up here, so a missing
# package fails the configure step by name.
find_package(Qt5 5.15 REQUIRED COMPONENTS
  Core Gui Widgets Network Qml Quick QuickWidgets QuickControls2 Multimedia Concurrent Test QuickTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavcodec libavformat libavutil libswresample libswscale)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto SSL)
find_package(Threads REQUIRED)
find_package(eclipse-paho-mqtt-c REQUIRED)
find_package(PahoMqttCpp REQUIRED)

foreach(prog ffmpeg ffprobe openssl mosquitto Xvfb pulseaudio pactl)
  find_program(OCL_${prog}_EXE ${prog})
  if(NOT OCL_${prog}_EXE)
    message(FATAL_ERROR "Program '${prog}' not found: run scripts/install-deps")
  endif()
endforeach()

# Qt's package defines the private Quick target only when the private headers
# are installed.
if(NOT TARGET Qt5::QuickPrivate)
  message(FATAL_ERROR "Qt5::QuickPrivate not found: install qtbase5-private-dev and qtdeclarative5-private-dev "
                      "(scripts/install-deps)")
endif()
