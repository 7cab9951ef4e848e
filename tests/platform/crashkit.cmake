# The crash kit, through a helper program that crashes on request.
add_executable(crashkit_crasher crashkit_crasher.cpp)
target_link_libraries(crashkit_crasher PRIVATE crashkit Qt5::Core Threads::Threads)
ocl_add_test(tst_crashkit SOURCES tst_crashkit.cpp LIBS Qt5::Core)
target_compile_definitions(tst_crashkit PRIVATE CRASHKIT_CRASHER="$<TARGET_FILE:crashkit_crasher>")
add_dependencies(tst_crashkit crashkit_crasher)
