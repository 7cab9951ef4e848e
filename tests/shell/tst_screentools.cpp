// The pixel ratio follows the screen's DPI, 1.0 when it cannot be measured.
#include "ocltestmain.h"

#include "shell/screentools.h"
#include "sysinfo.h"

class TestScreenTools : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and data row, even a failed one, so a fake
    // provider doesn't reach the next test.
    void cleanup() { sysinfo::setDpiProviderForTest({}); }

    void ratio_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("ratio");
        // The expected ratio is dpi / 96: 120 / 96 = 1.25 and 144 / 96 = 1.5. The failure row
        // reports 0 dpi with ok false and still expects 1.0, not 0.
        QTest::newRow("96") << 96 << true << 1.0;
        QTest::newRow("120") << 120 << true << 1.25;
        QTest::newRow("144") << 144 << true << 1.5;
        QTest::newRow("failure") << 0 << false << 1.0;
    }

    void ratio()
    {
        QFETCH(int, dpi);
        QFETCH(bool, ok);
        QFETCH(double, ratio);
        // Captures by value, because the provider stays installed until cleanup(), after the
        // locals of ratio() are gone.
        sysinfo::setDpiProviderForTest([=](bool* good) {
            *good = ok;
            return dpi;
        });
        // ignoreMessage() also fails the test if the warning does not appear, so this checks that
        // a failed measurement is reported.
        if (!ok)
            QTest::ignoreMessage(QtWarningMsg, "==============get screen dpi error");
        QCOMPARE(ScreenTools::instance()->getCurrentDevicePixelRatio(), ratio);
    }

    void fixedValues()
    {
        ScreenTools* s = ScreenTools::instance();
        QCOMPARE(s->titleBarBgColor(), QColor("#004EEB"));
        QCOMPARE(s->videoBgColor(), QColor(66, 66, 66));
        QCOMPARE(s->fontFamily(), QStringLiteral("Microsoft YaHei UI"));
        QVERIFY(s->isCorvane() && !s->isPellor());
    }

    void brandForTestFlipsBothFlags()
    {
        ScreenTools* s = ScreenTools::instance();
        QSignalSpy pellor(s, &ScreenTools::isPellorChanged);
        QSignalSpy corvane(s, &ScreenTools::isCorvaneChanged);
        s->setBrandForTest(true);
        QVERIFY(s->isPellor() && !s->isCorvane());
        // Switches the shared instance back. Together the two calls make each flag change twice,
        // hence two signals apiece.
        s->setBrandForTest(false);
        QVERIFY(s->isCorvane() && !s->isPellor());
        QCOMPARE(pellor.count(), 2);
        QCOMPARE(corvane.count(), 2);
    }
};

OCL_TEST_MAIN(TestScreenTools)
#include "tst_screentools.moc"
