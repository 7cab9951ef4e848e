// The check of typed camera names, shared by every rename.
#include <QtTest>

#include "device/deviceobject.h"
#include "ocltestmain.h"

// Runs a table of names through DeviceObject::deviceNameError() and compares the message it
// returns, where an empty message means that the name is accepted.
class TestDeviceNames : public QObject
{
    Q_OBJECT
private slots:
    void deviceNameError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString empty = QStringLiteral("名字不能为空");
        const QString tooLong = QStringLiteral("名字不能超过32个字符");
        const QString control = QStringLiteral("名字不能包含换行等控制字符");
        QTest::newRow("plain") << QStringLiteral("客厅") << QString();
        QTest::newRow("empty") << QString() << empty;
        // U+3000 is the full-width space of Chinese text. A name made only of blanks counts as
        // empty, while blanks inside a name are allowed.
        QTest::newRow("blanks") << QStringLiteral("  \u3000 ") << empty;
        QTest::newRow("32 characters") << QString(32, QChar(0x6444)) << QString();
        QTest::newRow("33 characters") << QString(33, QLatin1Char('a')) << tooLong;
        // Characters, not UTF-16 units: 32 emoji are 64 units.
        QTest::newRow("32 emoji") << QString::fromUcs4(QVector<uint>(32, 0x1F4F7).constData(), 32) << QString();
        QTest::newRow("line break") << QStringLiteral("门口\n摄像头") << control;
        QTest::newRow("tab") << QStringLiteral("门口\t1") << control;
        // U+2028 is not a control character in Unicode but breaks a line when shown, so it gets
        // the same message.
        QTest::newRow("line separator") << QStringLiteral("门口\u2028") << control;
        QTest::newRow("inner blanks") << QStringLiteral("门口 摄像头 2") << QString();
    }

    void deviceNameError()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // A new hub without any setup is enough, as the check needs only the name.
        DeviceObject hub;
        QCOMPARE(hub.deviceNameError(name), error);
    }
};

OCL_TEST_MAIN(TestDeviceNames)
#include "tst_devicenames.moc"
