# The frameless main window.
ocl_add_test(tst_customframelesswidget SOURCES tst_customframelesswidget.cpp
             LIBS window Qt5::QuickWidgets Qt5::Quick Qt5::Qml)
