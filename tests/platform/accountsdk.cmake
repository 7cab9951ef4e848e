# The account SDK stand-in; it sends no request, so it also runs cleanly under
# the thread checker (scripts/test --sanitize=thread -R tst_kavsdk).
ocl_add_test(tst_kavsdk SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_kavsdk.cpp LIBS accountsdk
             ENV KAVSDK_ACCOUNT_FILE=${PROJECT_SOURCE_DIR}/platform/accountsdk/demo-account.json)
