# Built from the manager's own source, so these tests need only the shell
# library, the tokenizer and the resources.
ocl_add_test(tst_pagestylemanager
  SOURCES tst_pagestylemanager.cpp
          ${PROJECT_SOURCE_DIR}/src/app/pagestylemanager.cpp
          ${PROJECT_SOURCE_DIR}/src/app/pagestylemanager.h
  LIBS shell csstokenizer oclqml Qt5::Qml Qt5::Quick)
