# The own-account sign-in pages in a real QML engine on X windows: the
# program's hub with the real LoginObj against the cloud simulator's
# own-account routes; the page styles of the shipped sheets. QML warnings
# fail the tests.
ocl_add_test(tst_loginpages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_loginpages.cpp
  LIBS ocltestquick ocltestcloud device account preview livewall playback cloud window app Qt5::QuickTest Qt5::Quick
  ENV OCL_TEST_CERTS=${PROJECT_BINARY_DIR}/test-certs
      QT_QPA_PLATFORM=xcb
      # The GL driver is unloaded at exit; its leaks cannot be told apart.
      ASAN_OPTIONS=detect_leaks=0
  TIMEOUT 600)
target_compile_definitions(tst_loginpages PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}/loginpages")
# No password, code or token of the tests reaches the output.
set_tests_properties(tst_loginpages PROPERTIES FIXTURES_REQUIRED cloud-certs)
