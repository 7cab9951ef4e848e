# The device tree and the calendar month grid.
ocl_add_test(tst_devicelistmodel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_devicelistmodel.cpp LIBS records)

# The calendar under two process locales; its month texts stay Chinese.
ocl_add_test(tst_calendarlistmodel SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_calendarlistmodel.cpp LIBS records
  ENV LANG=C LC_ALL=)
ocl_test_environment(_calendar_env)
add_test(NAME tst_calendarlistmodel_en_US COMMAND tst_calendarlistmodel)
set_tests_properties(tst_calendarlistmodel_en_US PROPERTIES TIMEOUT 300
  ENVIRONMENT "${_calendar_env};LANG=en_US.UTF-8;LC_ALL=")
