# The month calendar component over the real calendar model and page styles,
# drawn on X (skips without DISPLAY), in the local time zone and west of UTC.
# It needs only the style manager of the application, so it builds that file alone.
set(_calendar_sources ${CMAKE_CURRENT_LIST_DIR}/tst_customcalendar.cpp
    ${PROJECT_SOURCE_DIR}/src/app/pagestylemanager.cpp ${PROJECT_SOURCE_DIR}/src/app/pagestylemanager.h
    $<TARGET_OBJECTS:oclqml>)
ocl_add_test(tst_customcalendar SOURCES ${_calendar_sources}
  LIBS records shell csstokenizer Qt5::Quick
  ENV QT_QUICK_BACKEND=software)
ocl_test_environment(_customcalendar_env)
add_test(NAME tst_customcalendar_new_york COMMAND tst_customcalendar)
set_tests_properties(tst_customcalendar_new_york PROPERTIES TIMEOUT 300
  ENVIRONMENT "${_customcalendar_env};QT_QUICK_BACKEND=software;TZ=America/New_York")
