# Dialogs of the main page open on the main window's monitor: the main window
# (frameless window with its QML host and the main page, hub objects are C++
# doubles) on a private X server with two monitors (run-two-monitors.sh).
add_executable(tst_dialogscreen ${CMAKE_CURRENT_LIST_DIR}/tst_dialogscreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qmltestdoubles.h)
target_link_libraries(tst_dialogscreen PRIVATE ocltestsupport Qt5::Test app Qt5::Quick Qt5::QuickWidgets)
add_test(NAME tst_dialogscreen COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-two-monitors.sh $<TARGET_FILE:tst_dialogscreen>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
ocl_test_environment(_dialogscreen_env)
set_tests_properties(tst_dialogscreen PROPERTIES TIMEOUT 300 ENVIRONMENT "${_dialogscreen_env};QT_QUICK_BACKEND=software;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-qtquick.supp:print_suppressions=0")
