# scripts/demo as a whole: the simulators, the demo account and the client's
# sign-in, checked in the client's log. It needs the X server of scripts/test
# (or starts one) and the programs of this build.
ocl_test_environment(_demo_env)
list(APPEND _demo_env "QT_QPA_PLATFORM=xcb" "ASAN_OPTIONS=detect_leaks=0")
add_test(NAME demo_signin
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo/demo_signin.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(demo_signin PROPERTIES TIMEOUT 180 ENVIRONMENT "${_demo_env}")

# scripts/demo --page: the LAN search window and a camera's network page,
# opened by clicks in the running demo, each with its picture.
add_test(NAME demo_devicepages
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo/demo_devicepages.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(demo_devicepages PROPERTIES TIMEOUT 300 ENVIRONMENT "${_demo_env}")

# The demo client's clicker on a QML page and a modal QML window.
ocl_add_test(tst_democlicker
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_democlicker.cpp ${PROJECT_SOURCE_DIR}/tools/demo-client/democlicker.cpp
          ${PROJECT_SOURCE_DIR}/tools/demo-client/democlicker.h
  LIBS app Qt5::QuickWidgets
  ENV QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0)
target_include_directories(tst_democlicker PRIVATE ${PROJECT_SOURCE_DIR}/tools/demo-client)

# scripts/demo --page card-playback|cloud-playback: tile 1's camera played
# from its card (a click on the time line) and from the cloud (the first
# event), each with its picture.
add_test(NAME demo_playback
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/demo/demo_playback.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
set_tests_properties(demo_playback PROPERTIES TIMEOUT 300 ENVIRONMENT "${_demo_env}")
