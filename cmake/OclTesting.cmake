# ocl_test_environment(<var>): the environment every test runs with.
function(ocl_test_environment var)
  set(${var} "QT_QPA_PLATFORM=offscreen" "OCL_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}"
      "OCL_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "OCL_BINARY_DIR=${PROJECT_BINARY_DIR}"
      "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp" PARENT_SCOPE)
endfunction()

# ocl_add_test(<name> SOURCES ... [LIBS ...] [ENV k=v ...] [LABELS ...] [TIMEOUT s]
#              [WORKING_DIRECTORY d])
# Builds a Qt Test executable and registers it with CTest. Every test runs with
# the offscreen platform unless ENV overrides it.
function(ocl_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;WORKING_DIRECTORY" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ocltestsupport Qt5::Test ${T_LIBS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  ocl_test_environment(_env)
  list(APPEND _env ${T_ENV})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env}")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
