// What QML sees: every enum value, the singletons and the registered types.
#include "ocltestmain.h"

#include <QMetaEnum>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

#include "app/qmlregistration.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/informationnotifier.h"
#include "shell/screentools.h"

namespace {
// Shared between the message handler and the test hooks: collect() fills it, init() empties it
// before each test row and cleanup() fails the row if anything is left.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // QtDebugMsg has the lowest value, 0, so debug output is passed on without being collected.
    if (type >= QtWarningMsg)
        g_warnings << text;
    g_previous(type, context, text);
}

// Wraps the expression in a throwaway QtObject and reads it back through a property. If the QML
// does not compile, the error text comes back as the value, so the caller's comparison fails and
// can show why.
QVariant evaluate(QQmlEngine& engine, const QByteArray& imports, const QByteArray& expression)
{
    QQmlComponent component(&engine);
    component.setData(imports + "\nQtObject { property var value: " + expression + " }", QUrl());
    QScopedPointer<QObject> object(component.create());
    if (!object)
        return QVariant(component.errorString());
    return object->property("value");
}
}

class TestQmlRegistration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The types must be registered before the first engine resolves an import of them.
        registerOclQmlTypes();
        g_previous = qInstallMessageHandler(collect);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_warnings.clear(); }
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n'))); }

    // Builds one long QML array from the meta-object and compares it with the C++ values in the
    // same order, so a new key is covered without a change here.
    void everyEnumValue()
    {
        QQmlEngine engine;
        const QMetaObject& mo = EnumNameSpace::staticMetaObject;
        // A fixed count, so adding or removing an enum fails here until the number is updated.
        QCOMPARE(mo.enumeratorCount(), 14);
        QByteArray expression = "[";
        QList<int> expected;
        for (int e = 0; e < mo.enumeratorCount(); ++e) {
            const QMetaEnum en = mo.enumerator(e);
            QVERIFY(en.isScoped());
            for (int k = 0; k < en.keyCount(); ++k) {
                expression += QByteArray("OclEnum.") + en.name() + "." + en.key(k) + ",";
                expected << en.value(k);
            }
        }
        // The comma after the last entry adds no element in JavaScript, so the sizes still match.
        expression += "]";
        const QVariantList values = evaluate(engine, "import QtQuick 2.15\nimport OCL.Enum 1.0", expression).toList();
        // A failed evaluation gives an empty list. Without this check the loop below would run
        // zero times and pass.
        QCOMPARE(values.size(), expected.size());
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(values.at(i).toInt(), expected.at(i));
    }

    // everyEnumValue() compares QML with C++ and would not notice a renumbering on both sides;
    // these rows pin the numbers themselves.
    void namedValues_data()
    {
        QTest::addColumn<QByteArray>("expression");
        QTest::addColumn<int>("value");
        QTest::newRow("eNotLogin") << QByteArray("OclEnum.LoginType.eNotLogin") << 1;
        QTest::newRow("eLoginCorvaneToPellorResult")
            << QByteArray("OclEnum.CustomObjCmd.eLoginCorvaneToPellorResult") << 2;
        QTest::newRow("eCorvaneLoginUrl") << QByteArray("OclEnum.ServerQuestUrl.eCorvaneLoginUrl") << 17;
        QTest::newRow("eQueryWarnMsgList") << QByteArray("OclEnum.ServerQuestUrl.eQueryWarnMsgList") << 11;
        QTest::newRow("EokType") << QByteArray("InformationNotifier.EokType") << 1;
    }

    void namedValues()
    {
        QFETCH(QByteArray, expression);
        QFETCH(int, value);
        QQmlEngine engine;
        const QVariant v = evaluate(engine, "import QtQuick 2.15\nimport OCL.Enum 1.0\nimport InformationNotifier 1.0",
                                    expression);
        QCOMPARE(v.toInt(), value);
    }

    // The second round uses a new engine after the first was deleted, so an instance that died
    // with its engine or was made anew per engine would show up.
    void singletonsAreTheProgramsInstances()
    {
        const QByteArray imports =
            "import QtQuick 2.15\nimport ScreenTools 1.0\nimport InformationNotifier 1.0\nimport ConfigureManager 1.0";
        for (int round = 0; round < 2; ++round) {
            auto* engine = new QQmlEngine;
            QCOMPARE(evaluate(*engine, imports, "ScreenTools").value<QObject*>(),
                     static_cast<QObject*>(ScreenTools::instance()));
            QCOMPARE(evaluate(*engine, imports, "InformationNotifier").value<QObject*>(),
                     static_cast<QObject*>(InformationNotifier::instance()));
            QCOMPARE(evaluate(*engine, imports, "ConfigureManager").value<QObject*>(),
                     static_cast<QObject*>(ConfigureManager::instance()));
            // QPointer turns null when its object is deleted, so it can be tested after the engine
            // is gone where a raw pointer could not.
            QPointer<QObject> notifier(InformationNotifier::instance());
            delete engine;
            // The engine does not take them along.
            QVERIFY(notifier);
            QCOMPARE(ScreenTools::instance()->fontFamily(), QStringLiteral("Microsoft YaHei UI"));
        }
    }

    void uncreatableTypes_data()
    {
        QTest::addColumn<QString>("type");
        // Each name serves as both the import module and the type, as in "import Task 1.0"
        // followed by "Task {}".
        for (const char* t : {"PreviewObject", "DeviceObject", "LoginObj", "CloudObj", "VideoListModel",
                              "DeviceListModel", "DeviceTreeItem", "LanDeviceList", "DeviceMessage", "Task",
                              "MsgWranDevList", "MsgWranInfo", "DeviceManagerModel", "CloudDeviceMessage",
                              "CloudStoreList", "CalendarListModel", "CalendarMessage", "PageStyleManager"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }

    void uncreatableTypes()
    {
        QFETCH(QString, type);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick 2.15\nimport %1 1.0\n%1 {}").arg(type).toUtf8(), QUrl());
        // The error is already there after setData(), so create() is not called.
        QVERIFY(component.isError());
        // The component has no URL, so the message starts with the colon before the line number;
        // the column is optional. For Task the rest reads "can not create Task".
        const QRegularExpression reason(QStringLiteral("^:\\d+:?\\d* can not create %1\n$").arg(type));
        QVERIFY2(reason.match(component.errorString()).hasMatch(), qPrintable(component.errorString()));
    }

    void creatableTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("VideoItem") << "VideoItem";
        QTest::newRow("CustomTimeLine") << "CustomTimeLine";
    }

    void creatableTypes()
    {
        QFETCH(QString, type);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick 2.15\nimport %1 1.0\n%1 {}").arg(type).toUtf8(), QUrl());
        QScopedPointer<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
    }
};

OCL_TEST_MAIN(TestQmlRegistration)
#include "tst_qmlregistration.moc"
