// The floor for the start-up bench: a Qt Widgets program with the client's
// application attributes that shows one trivial page in a QQuickWidget.
#include <QApplication>
#include <QQuickWidget>
#include <QUrl>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    QQuickWidget view;
    view.setWindowTitle(QStringLiteral("startupbench_bare"));
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/bare.qml")));
    view.resize(1440, 780);
    view.show();
    return app.exec();
}
