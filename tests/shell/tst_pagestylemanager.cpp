/*
 * Runs the page style manager over the shipped style sheets and over faulty ones, with a faked
 * screen resolution and a QML engine made for each case. createInit reads the sheets and publishes
 * each as a property map in a QML context, and the tests read the outcome through QML expressions,
 * a bound Image and the maps themselves. Pixel ratio commands reach the manager through the shared
 * notifier. The last test leaves the manager out and checks the sheets' picture pairs with the
 * tokenizer. The resolution provider and the engine in ShellContext are global, so cleanup resets
 * both after each case.
 */
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QtTest>
#include <memory>

#include "app/pagestylemanager.h"
#include "csstokenizer.h"
#include "ocltestmain.h"
#include "records/notifymessage.h"
#include "shell/informationnotifier.h"
#include "shell/shellcontext.h"
#include "sysinfo.h"

namespace {

const QString kShipped = QStringLiteral(":/PageCss/CorvanePageStyle/");
const QString kClose = QStringLiteral("qrc:/general/image/general/closeBtn.png");
const QString kClose2 = QStringLiteral("qrc:/general/image/general/closeBtn_2.png");

void setDpi(int dpi)
{
    // The value is captured by copy, as the provider outlives this call and stays installed until
    // cleanup. Call it before createInit, which picks the pictures.
    sysinfo::setDpiProviderForTest([dpi](bool* ok) {
        *ok = true;
        return dpi;
    });
}

// Global because a Qt message handler is a plain function and cannot carry state of its own.
QStringList capturedLog;

void captureHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // While installed, this takes messages of every type and prints none of them.
    capturedLog << message;
}

QVariant evaluate(QQmlContext* context, const QString& expression)
{
    // There is no scope object, so names resolve through the context, where the style maps are
    // published.
    QQmlExpression e(context, nullptr, expression);
    const QVariant value = e.evaluate();
    // An error becomes a readable value, so a failed comparison shows the QML error instead of an
    // empty string.
    if (e.hasError())
        return QStringLiteral("error: ") + e.error().toString();
    return value;
}

// Key -> value of every published map, keyed "<Base>.<key>".
QMap<QString, QString> snapshot(const PageStyleManager& manager)
{
    // Sorted by key, so two snapshots can be compared directly whatever order the maps list their
    // keys in.
    QMap<QString, QString> out;
    for (QQmlPropertyMap* map : manager.publishedMaps()) {
        const QString base = map->property("fileName").toString();
        for (const QString& key : map->keys())
            out.insert(base + QLatin1Char('.') + key, map->value(key).toString());
    }
    return out;
}

QStringList shippedSheetFiles()
{
    // Sorted by name, the same order in which the manager is expected to publish its maps.
    return QDir(kShipped).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TstPageStyleManager : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void shippedSheets_data();
    void shippedSheets();
    void repickOnPixelRatioCommand();
    void badSheets_data();
    void badSheets();
    void shippedPicturesExist();
};

void TstPageStyleManager::cleanup()
{
    // An empty function takes the fake resolution away again. The engines are local to the tests,
    // so the global engine pointer is cleared too.
    sysinfo::setDpiProviderForTest({});
    ShellContext::setQmlEngine(nullptr);
}

void TstPageStyleManager::shippedSheets_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("closeButton");
    QTest::newRow("96") << 96 << kClose;
    // 119 and 120 lie on either side of the switch: at 119 the plain picture is still chosen, at
    // 120 the "_2" one.
    QTest::newRow("119") << 119 << kClose;
    QTest::newRow("120") << 120 << kClose2;
    QTest::newRow("144") << 144 << kClose2;
}

void TstPageStyleManager::shippedSheets()
{
    QFETCH(int, dpi);
    QFETCH(QString, closeButton);
    setDpi(dpi);
    QQmlEngine engine;
    // No context given: the running program's engine is used.
    ShellContext::setQmlEngine(&engine);
    // Held by pointer so that the manager can be destroyed before the engine, and the context
    // examined afterwards.
    auto owner = std::make_unique<PageStyleManager>();
    PageStyleManager& manager = *owner;
    QSignalSpy changed(&manager, &PageStyleManager::mainWindowPageStyleChanged);
    manager.createInit();
    // One signal for the whole start, however many sheets were read.
    QCOMPARE(changed.count(), 1);

    QQmlContext* root = engine.rootContext();
    QCOMPARE(evaluate(root, QStringLiteral("MainWindowStyle.lineSplitColor")).toString(),
             QStringLiteral("#EBEBEB"));
    QCOMPARE(evaluate(root, QStringLiteral("MessageBoxStyle.closeButtonUrl_img")).toString(), closeButton);
    QCOMPARE(evaluate(root, QStringLiteral("AppSettingPageStyle.closeButtonUrl_img")).toString(), closeButton);
    QCOMPARE(evaluate(root, QStringLiteral("MessageBoxStyle.confirmedBtnBgNormalColor")).toString(),
             QStringLiteral("#004EEB"));
    // The alarm page hands its selection colour to the calendar.
    QCOMPARE(evaluate(root, QStringLiteral("MessageInfoPageStyle.dateSelectBgColor")).toString(),
             QStringLiteral("#004EEB"));

    // Every sheet present is published once, in name order, under <Base>Style.
    const QStringList files = shippedSheetFiles();
    // Guards against an empty or missing folder, with which the loop below would check nothing and
    // pass.
    QVERIFY(files.size() >= 3);
    const QList<QQmlPropertyMap*> maps = manager.publishedMaps();
    QCOMPARE(maps.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        const QString base = QFileInfo(files.at(i)).completeBaseName();
        QCOMPARE(maps.at(i)->property("fileName").toString(), base);
        QCOMPARE(maps.at(i)->parent(), nullptr);
        // The context holds the very map that the manager lists, not a copy, so a later change to
        // a map reaches QML. A sheet "MainWindow.css" has the base "MainWindow" and is seen in QML
        // as "MainWindowStyle".
        QCOMPARE(root->contextProperty(base + QStringLiteral("Style")).value<QObject*>(),
                 static_cast<QObject*>(maps.at(i)));
        QCOMPARE(evaluate(root, base + QStringLiteral("Style.fileName")).toString(), base);
    }

    // The three map properties stay empty.
    QVERIFY(manager.mainWindowmainPageStyle().isEmpty());
    QVERIFY(manager.deviceManagerPageStyle().isEmpty());
    QVERIFY(manager.mainVideoPageStyle().isEmpty());

    // Gone with the manager: the context keeps no pointer to a deleted map.
    owner.reset();
    for (const QString& file : files)
        QVERIFY(!root->contextProperty(QFileInfo(file).completeBaseName() + QStringLiteral("Style"))
                     .value<QObject*>());
}

void TstPageStyleManager::repickOnPixelRatioCommand()
{
    setDpi(144);
    QQmlEngine engine;
    PageStyleManager manager;
    // Here the context is handed over directly, so ShellContext needs no engine.
    manager.setTargetContext(engine.rootContext());
    manager.createInit();

    QQmlComponent component(&engine);
    // The source is a binding on the map's value. Nothing in the test sets it again, so later
    // changes of the picture must come through the map's own notifications.
    component.setData("import QtQuick 2.15\nImage { source: MessageBoxStyle.closeButtonUrl_img }",
                      QUrl(QStringLiteral("qrc:/repick.qml")));
    std::unique_ptr<QObject> image(component.create());
    QVERIFY2(image, qPrintable(component.errorString()));
    QCOMPARE(image->property("source").toUrl(), QUrl(kClose2));

    // Taken at 144, where each picture value ends in "_2.png". It serves as the reference for all
    // later comparisons.
    const QMap<QString, QString> before = snapshot(manager);
    int pictures = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("_img"))) {
            QVERIFY2(it.value().endsWith(QLatin1String("_2.png")), qPrintable(it.key()));
            ++pictures;
        }
    }
    // Makes sure the loop really met pictures and did not pass on an empty set.
    QVERIFY(pictures >= 6);

    // Other commands leave the pictures alone, whatever they carry.
    NotifyMessage other;
    other.command = NotifyCommand::KeyPress;
    // The same ratio as in the real command below, so only the command can make the difference.
    other.setData(1.0);
    InformationNotifier::instance()->notifyAll(&other);
    QCOMPARE(snapshot(manager), before);

    NotifyMessage ratio;
    ratio.command = NotifyCommand::PixelRatioChanged;
    ratio.setData(1.0);
    InformationNotifier::instance()->notifyAll(&ratio);
    // Read straight after notifyAll, so the manager must have updated its maps by the time the
    // broadcast returns.
    const QMap<QString, QString> after = snapshot(manager);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (it.key().endsWith(QLatin1String("_img"))) {
            // At ratio 1.0 "closeBtn_2.png" must turn into "closeBtn.png"; values that are no
            // pictures stay as they were.
            QString expected = before.value(it.key());
            expected.replace(QStringLiteral("_2.png"), QStringLiteral(".png"));
            QCOMPARE(it.value(), expected);
        } else {
            QCOMPARE(it.value(), before.value(it.key()));
        }
    }
    QCOMPARE(image->property("source").toUrl(), QUrl(kClose));

    ratio.setData(1.5);
    InformationNotifier::instance()->notifyAll(&ratio);
    // Ratio 1.5 restores the first snapshot exactly, so switching to the plain pictures must not
    // lose the "_2" ones.
    QCOMPARE(snapshot(manager), before);
    QCOMPARE(image->property("source").toUrl(), QUrl(kClose2));
}

void TstPageStyleManager::badSheets_data()
{
    // Each row names a folder of sheets, the exact message of the exception and the start of the
    // log line. Format errors give the sheet's name without its suffix and a line number; the
    // errors for empty files give the full file name and no line.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logPrefix");
    const QString format = QStringLiteral("=====style format error==");
    QTest::newRow("wrong selector on line 3")
        << "wrong_selector" << QStringLiteral("样式文件[MainWindow]格式有误,行号[3]")
        << QStringLiteral("=====style first line error== .MainWindow");
    QTest::newRow("property without value")
        << "property_without_value" << QStringLiteral("样式文件[MainWindow]格式有误,行号[3]") << format;
    QTest::newRow("value without property")
        << "value_without_property" << QStringLiteral("样式文件[MainWindow]格式有误,行号[3]") << format;
    QTest::newRow("key pending at the end")
        << "key_pending_at_end" << QStringLiteral("样式文件[MainWindow]格式有误,行号[4]") << format;
    QTest::newRow("picture without parts")
        << "empty_picture" << QStringLiteral("样式文件[MainWindow]格式有误,行号[3]") << format;
    QTest::newRow("rule without declarations")
        << "rule_without_declarations" << QStringLiteral("样式文件[MainWindow.css]是空文件")
        << QStringLiteral("=====style file empty=");
    QTest::newRow("comment only")
        << "comment_only" << QStringLiteral("样式文件[MainWindow.css]是空文件")
        << QStringLiteral("=====style file empty=");
    QTest::newRow("good sheet before a bad one")
        << "second_sheet_bad" << QStringLiteral("样式文件[MainWindow]格式有误,行号[4]") << format;
}

void TstPageStyleManager::badSheets()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    QFETCH(QString, logPrefix);
    setDpi(96);
    QQmlEngine engine;
    PageStyleManager manager;
    // The folder and the context must both be set before createInit, which does the reading and
    // publishing.
    manager.setStyleFolder(ocltest::dataPath(QStringLiteral("data/css/") + folder));
    manager.setTargetContext(engine.rootContext());
    QSignalSpy changed(&manager, &PageStyleManager::mainWindowPageStyleChanged);

    capturedLog.clear();
    // Installed around createInit only and put back before the first comparison. A failing
    // QCOMPARE returns at once, and would otherwise leave the handler in place for the following
    // tests.
    QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    // Stays empty if nothing is thrown, so the comparison with the expected message then fails.
    QString thrown;
    try {
        manager.createInit();
    } catch (const StyleSheetError& error) {
        thrown = error.message();
    }
    qInstallMessageHandler(previous);

    QCOMPARE(thrown, message);
    // what() has to give the message as UTF-8, or the Chinese text would not survive the way back.
    QCOMPARE(QString::fromUtf8(StyleSheetError(message).what()), message);
    QCOMPARE(capturedLog.size(), 1);
    QVERIFY2(capturedLog.first().startsWith(logPrefix), qPrintable(capturedLog.first()));
    // The log line carries the same message as the exception, after its prefix.
    QVERIFY2(capturedLog.first().endsWith(message), qPrintable(capturedLog.first()));
    // Nothing is published, not even a sheet read before the faulty one.
    QVERIFY(manager.publishedMaps().isEmpty());
    QCOMPARE(changed.count(), 0);
    // Stricter than the check after the manager's destruction in shippedSheets: here the name must
    // never have been set, not merely hold a null object.
    QVERIFY(!engine.rootContext()->contextProperty(QStringLiteral("MainWindowStyle")).isValid());
    QVERIFY(!engine.rootContext()->contextProperty(QStringLiteral("AppSettingPageStyle")).isValid());
}

void TstPageStyleManager::shippedPicturesExist()
{
    CssTokenizer tokenizer;
    int pictures = 0;
    int videoPagePictures = 0;
    const QStringList sheets = shippedSheetFiles();
    // Named one by one because the loop below visits only the sheets it finds, and would not
    // notice a missing one.
    for (const char* page :
         {"MainVideoPage", "TitleBarPanel", "DynamicPage", "FooterPanel", "PtzControlPannel", "CardPlayBackPage",
          "MessageInfoPage"})
        QVERIFY2(sheets.contains(QLatin1String(page) + QLatin1String(".css")), page);
    for (const char* page : {"CloudPlayBackPage", "DeleteCloudFileDialog"})
        QVERIFY2(sheets.contains(QLatin1String(page) + QLatin1String(".css")), page);
    for (const QString& name : sheets) {
        QFile file(QDir(kShipped).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        tokenizer.parse(QString::fromUtf8(file.readAll()));
        QString key;
        // A value token does not carry its property, so the last property seen is kept in key
        // until its value arrives.
        for (CssToken t = tokenizer.next(); t.kind != CssTokenKind::End; t = tokenizer.next()) {
            if (t.kind == CssTokenKind::Property)
                key = t.text;
            if (t.kind != CssTokenKind::Value || !key.endsWith(QLatin1String("_img")))
                continue;
            const QString where = name + QLatin1Char(' ') + key;
            const QStringList parts = t.text.split(QLatin1Char(','));
            // A picture value is a pair, "plain,_2", in this order and separated by one comma.
            QCOMPARE(parts.size(), 2);
            QVERIFY2(!parts.at(0).endsWith(QLatin1String("_2.png")), qPrintable(where));
            QVERIFY2(parts.at(1).endsWith(QLatin1String("_2.png")), qPrintable(where));
            for (const QString& url : parts) {
                QVERIFY2(url.startsWith(QLatin1String("qrc:/")), qPrintable(url));
                // Dropping the first three characters turns "qrc:/a.png" into ":/a.png", the form
                // in which QFile and QImage open resources.
                QVERIFY2(QFile::exists(url.mid(3)), qPrintable(url));
                ++pictures;
                if (url.startsWith(QLatin1String("qrc:/videoPage/image/videoPage/")))
                    ++videoPagePictures;
            }
            // The "_2" picture has twice the pixel size.
            const QImage one(parts.at(0).mid(3));
            const QImage two(parts.at(1).mid(3));
            // A plain picture of 16 by 16 pixels, for instance, needs a partner of 32 by 32.
            QCOMPARE(two.size(), one.size() * 2);
        }
    }
    // Both pictures of a pair are counted, so 12 means six pairs, and the 2 * 22 below means 22
    // pairs.
    QVERIFY(pictures >= 12);
    // The video pages' pan-tilt pad, footer buttons and hover bar.
    QVERIFY(videoPagePictures >= 2 * 22);
}

OCL_TEST_MAIN(TstPageStyleManager)
#include "tst_pagestylemanager.moc"
