ocl_add_test(tst_urltable SOURCES tst_urltable.cpp LIBS shell)
target_compile_definitions(tst_urltable PRIVATE
  OCL_TEST_DEFAULT_API_BASE_URL="${OCL_API_BASE_URL}"
  OCL_TEST_DEFAULT_DEVICE_WEB_USER_KEY="${OCL_DEVICE_WEB_USER_KEY}")
