if(OCL_SANITIZE STREQUAL "address")
  # vptr checks are left out: the hub objects and the hub know each other
  # across libraries, and the check would make each library need the other's
  # type information.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
elseif(OCL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT OCL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "OCL_SANITIZE must be empty, address or thread")
endif()
