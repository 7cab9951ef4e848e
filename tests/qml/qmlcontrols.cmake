# The shared controls, the settings page and the main page's boxes, in a real
# QML engine with the program's registration and page styles; hub objects are
# C++ doubles.
ocl_add_test(tst_qmlcontrols
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_qmlcontrols.cpp ${CMAKE_CURRENT_LIST_DIR}/qmltestdoubles.h
  LIBS app ocltestquick Qt5::QuickTest Qt5::Quick
  ENV QT_QUICK_BACKEND=software
      ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0
      LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-qtquick.supp:print_suppressions=0
  TIMEOUT 300)
target_compile_definitions(tst_qmlcontrols PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
