// The device-manager model as a list model: classes, pages and search over
// a device tree, the roles of a row, deleting LAN and account cameras (the
// unbind request at the cloud simulator), and views reading the rows while
// the tree changes and the model rebuilds.
#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

#include "accountcloud.h"
#include "device/devicemanagermodel.h"
#include "logcapture.h"
#include "managertree.h"
#include "ocltestmain.h"
#include "shell/configuremanager.h"

using namespace devicetest;
using namespace managertest;

namespace {
// Drives DeviceManagerModel through its public calls and compares the rows it shows, read by UID
// through role 258, with lists written in a short notation. Every test function and data row gets
// a new cloud simulator, an empty tree and a new model. A test fills the tree first and then calls
// slotRefreshDeviceListModel(), which rebuilds the model's own copies of the camera records. Cloud
// requests are checked in the simulator's list of received requests. A model tester follows the
// model's signals meanwhile, and the log is searched for the token afterwards.
const int kUidRole = 258;

// "A1-8,L2" -> ACC01..ACC08, LAN02.
QStringList uids(const QString& list)
{
    QStringList out;
    // Skipping empty parts makes an empty text an empty list, which the data rows use for "no rows
    // shown".
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.mid(1).split(QLatin1Char('-'));
        const int from = range.value(0).toInt();
        // A part without a dash is a range of one: "L2" gives from = to = 2, while "A9-10" gives 9
        // and 10, both ends included.
        const int to = range.size() > 1 ? range.value(1).toInt() : from;
        for (int i = from; i <= to; ++i)
            out.append(part.startsWith(QLatin1Char('A')) ? accountUid(i) : lanUid(i));
    }
    return out;
}

// Keeps the row order, so a comparison with uids() checks the sorting and the page limits as well
// as which cameras are shown.
QStringList shownUids(const QAbstractItemModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row, 0), kUidRole).toString());
    return out;
}

// Reads every role of every row, as a view does.
int readAll(const QAbstractItemModel& model)
{
    // The count has no exact expected value. It lets the caller prove that the reads met real data
    // and did not just run over empty rows.
    int filled = 0;
    // The roles come from roleNames(), so the standard ones such as DisplayRole are read too,
    // though the rows hold nothing for them.
    const QList<int> roles = model.roleNames().keys();
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            for (int role : roles)
                filled += model.data(model.index(row, column), role).isValid() ? 1 : 0;
    return filled;
}
} // namespace

// QtTest calls init() and cleanup() around every data row, so no page, class, search or recorded
// request carries over from one row to the next.
class TestDeviceManagerModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void classesPagesSearch_data();
    void classesPagesSearch();
    void rolesReadTheRecord();
    void deleteDevice_data();
    void deleteDevice();
    void readsDuringRebuilds();

private:
    // account cameras ACC01.. (ACC10 is called "AB door"), LAN cameras LAN01..
    void fillTree(int account, int lan);
    int requestsTo(const QString& path) const;
    // Waits for a firmware query of "CTRL" sent after everything before it.
    bool settle();

    AccountCloud* m_cloud = nullptr;
    DeviceListModel* m_tree = nullptr;
    DeviceManagerModel* m_model = nullptr;
    QAbstractItemModelTester* m_tester = nullptr;
};

void TestDeviceManagerModel::initTestCase()
{
    // Installed once for the whole run; cleanup() takes the captured lines after each test.
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestDeviceManagerModel::init()
{
    m_cloud = new AccountCloud;
    // A failed check here makes QtTest skip the test function, so no test runs without its
    // simulator.
    QVERIFY(m_cloud->start());
    // The three answers are set before the model exists, so whichever request it sends first meets
    // a prepared reply. Error code "0" with empty lists is a success that brings no data.
    m_cloud->sim().setResponse("POST", kLookupPath,
                               CloudSimResponse::json(R"({"error_code":"0","device_mqtt_address":[]})"));
    m_cloud->sim().setResponse("POST", kUnbindPath, CloudSimResponse::json(R"({"error_code":"0"})"));
    m_cloud->sim().setResponse("POST", kFirmwarePath,
                               CloudSimResponse::json(R"({"error_code":"0","body_info":{"upgrade_task":[]}})"));
    m_tree = new DeviceListModel;
    m_model = new DeviceManagerModel;
    // The tester is attached before the tree is handed over, so signals sent while the model takes
    // the tree are checked as well.
    m_tester = new QAbstractItemModelTester(m_model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_model->setDeviceListModel(m_tree);
}

void TestDeviceManagerModel::cleanup()
{
    // The order matters: the tester goes before the model it watches, and the model before the
    // tree it was given.
    delete m_tester;
    m_tester = nullptr;
    delete m_model;
    m_model = nullptr;
    delete m_tree;
    m_tree = nullptr;
    // Runs the pending deleteLater() calls now, while the simulator still exists, instead of
    // leaving them to the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_cloud;
    m_cloud = nullptr;
    // Comes last because QVERIFY2 returns on a failure: everything is freed by then, and lines
    // logged during the teardown are searched too.
    for (const QString& line : ocltest::LogCapture::takeTexts())
        QVERIFY2(!line.contains(kToken), qPrintable(line));
}

void TestDeviceManagerModel::fillTree(int account, int lan)
{
    // The fifth MAC byte is 01 for account cameras and 02 for LAN cameras, and the last byte is
    // the number. A search for ":02:03" therefore finds LAN03 (02:00:00:00:02:03) but not ACC03
    // (02:00:00:00:01:03).
    for (int i = 1; i <= account; ++i)
        addCamera(*m_tree, accountUid(i), i == 10 ? QStringLiteral("AB door") : QStringLiteral("cam %1").arg(i), 0,
                  QStringLiteral("02:00:00:00:01:%1").arg(i, 2, 10, QLatin1Char('0')));
    for (int i = 1; i <= lan; ++i)
        addCamera(*m_tree, lanUid(i), QStringLiteral("lan %1").arg(i), 1,
                  QStringLiteral("02:00:00:00:02:%1").arg(i, 2, 10, QLatin1Char('0')));
}

// Counts since init(), because the simulator is new for each test. Callers that need only later
// requests must take the count beforehand, as settle() does.
int TestDeviceManagerModel::requestsTo(const QString& path) const
{
    int n = 0;
    for (const CloudSimRequest& r : m_cloud->sim().requests())
        n += r.path == path ? 1 : 0;
    return n;
}

bool TestDeviceManagerModel::settle()
{
    // Taken before the query is sent, so firmware queries already recorded cannot end the wait
    // early.
    const int before = requestsTo(kFirmwarePath);
    m_model->checkDeviceUpdate(QStringLiteral("CTRL"));
    if (!ocltest::waitUntil([&] { return requestsTo(kFirmwarePath) > before; }, 10000))
        return false;
    // Requests go out on connections of their own: one sent before the
    // control may still be on its way.
    QTest::qWait(300);
    return true;
}

void TestDeviceManagerModel::classesPagesSearch_data()
{
    // Ops run in order from page 1 with eight rows a page. An op is a word or "word:argument", and
    // rows uses the notation of uids(). The total in changed counts the cameras of the class or
    // search, not the rows of the page: 13 cameras on page 1 show A1-8 and report "1,13".
    QTest::addColumn<int>("account");
    QTest::addColumn<int>("lan");
    QTest::addColumn<QStringList>("ops");
    QTest::addColumn<QString>("rows");
    // The last operation's pageChanged as "page,total"; "-" for none.
    QTest::addColumn<QString>("changed");

    const QString all = QStringLiteral("class:全部设备");
    const QString lanOnly = QStringLiteral("class:本地设备");
    const QString accountOnly = QStringLiteral("class:账号设备");
    QTest::newRow("all: first of two pages") << 10 << 3 << QStringList{all} << "A1-8"
                                             << "1,13";
    QTest::newRow("all: second page") << 10 << 3 << QStringList{all, "down"} << "A9-10,L1-3"
                                      << "2,13";
    QTest::newRow("LAN: one page") << 10 << 3 << QStringList{lanOnly} << "L1-3"
                                   << "1,3";
    QTest::newRow("account: page down") << 10 << 3 << QStringList{accountOnly, "down"} << "A9-10"
                                        << "2,10";
    // 13 cameras at eight a page make two pages, so the second "down" has nowhere to go. The
    // signal is still expected, with the unchanged page.
    QTest::newRow("down on the last page stays") << 10 << 3 << QStringList{all, "down", "down"} << "A9-10,L1-3"
                                                 << "2,13";
    QTest::newRow("up on page 1 stays") << 10 << 3 << QStringList{all, "up"} << "A1-8"
                                        << "1,13";
    QTest::newRow("up from page 2") << 10 << 3 << QStringList{"down", "up"} << "A1-8"
                                    << "1,13";
    // A page number given directly is not limited to the existing pages: page 7 would start after
    // 48 cameras, so it shows nothing and is reported as 7.
    QTest::newRow("page 7 of 13 is empty") << 10 << 3 << QStringList{"goto:7"} << ""
                                           << "7,13";
    QTest::newRow("page 0 is empty") << 10 << 3 << QStringList{"goto:0"} << ""
                                     << "0,13";
    QTest::newRow("empty tree") << 0 << 0 << QStringList{"rebuild"} << ""
                                << "1,0";
    QTest::newRow("a rebuild keeps the page") << 10 << 3 << QStringList{"goto:2", "rebuild"} << "A9-10,L1-3"
                                              << "2,13";
    // Paging treats a class it does not know as all cameras, whereas a search inside such a class
    // finds nothing, as a later row shows.
    QTest::newRow("unknown class: every camera, paged") << 10 << 3 << QStringList{"class:其他"} << "A1-8"
                                                        << "1,13";
    // A search ignores the page size: all ten account cameras appear together, where paging would
    // stop at A8.
    QTest::newRow("search empty text: the class on one page")
        << 10 << 3 << QStringList{accountOnly, "search:"} << "A1-10"
        << "1,10";
    QTest::newRow("search empty text, all") << 10 << 3 << QStringList{"search:"} << "A1-10,L1-3"
                                            << "1,13";
    QTest::newRow("search by name") << 10 << 3 << QStringList{"search:AB"} << "A10"
                                    << "1,1";
    QTest::newRow("search is case-sensitive") << 10 << 3 << QStringList{"search:ab"} << ""
                                              << "1,0";
    // The argument is everything after the first colon, so the searched text is ":02:03" with its
    // leading colon.
    QTest::newRow("search by MAC") << 10 << 3 << QStringList{"search::02:03"} << "L3"
                                   << "1,1";
    QTest::newRow("search by UID") << 10 << 3 << QStringList{"search:LAN0"} << "L1-3"
                                   << "1,3";
    QTest::newRow("search inside the class") << 10 << 3 << QStringList{lanOnly, "search:cam"} << ""
                                             << "1,0";
    QTest::newRow("search with an unknown class matches nothing")
        << 10 << 3 << QStringList{"class:其他", "search:"} << ""
        << "1,0";
    // A search reports page 1 but leaves the stored page alone. The rebuild then drops the search
    // and shows page 2 again.
    QTest::newRow("search keeps the page") << 10 << 3 << QStringList{"down", "search:lan", "rebuild"} << "A9-10,L1-3"
                                           << "2,13";
    // The new size takes effect on the rows at once, without a rebuild: 13 cameras fit into 20.
    QTest::newRow("page size from its text, no signal") << 10 << 3 << QStringList{"size:20条/页"} << "A1-10,L1-3"
                                                        << "-";
    // Page 2 at five a page holds the sixth to the tenth camera, hence A6-10.
    QTest::newRow("page size keeps the page number") << 10 << 3 << QStringList{"goto:2", "size:5", "rebuild"} << "A6-10"
                                                     << "2,13";
    // 13 cameras at five a page make three pages: the downs go to 2, to 3 and then stay, leaving
    // the last three cameras.
    QTest::newRow("page down counts pages of the page size")
        << 10 << 3 << QStringList{"size:5", "down", "down", "down"} << "L1-3"
        << "3,13";
}

void TestDeviceManagerModel::classesPagesSearch()
{
    QFETCH(int, account);
    QFETCH(int, lan);
    QFETCH(QStringList, ops);
    QFETCH(QString, rows);
    QFETCH(QString, changed);

    fillTree(account, lan);
    // The first rebuild comes before the spy is created, so its pageChanged is not counted.
    m_model->slotRefreshDeviceListModel(QStringLiteral(""));
    QSignalSpy pages(m_model, &DeviceManagerModel::pageChanged);
    for (const QString& op : qAsConst(ops)) {
        // Cleared before each operation, so only the signals of the last one are left for the
        // checks below.
        pages.clear();
        const QString arg = op.section(QLatin1Char(':'), 1);
        if (op.startsWith(QLatin1String("class:")))
            m_model->setClassification(arg);
        else if (op == QLatin1String("down"))
            m_model->pageDown();
        else if (op == QLatin1String("up"))
            m_model->pageUp();
        else if (op.startsWith(QLatin1String("goto:")))
            m_model->togoCurrentPage(arg.toInt());
        else if (op.startsWith(QLatin1String("search:")))
            QCOMPARE(m_model->searchDevice(arg), false);
        else if (op.startsWith(QLatin1String("size:")))
            m_model->setPageSize(arg);
        else if (op == QLatin1String("rebuild"))
            m_model->slotRefreshDeviceListModel(QStringLiteral(""));
        else
            QFAIL(qPrintable(op));
    }
    QCOMPARE(shownUids(*m_model), uids(rows));
    // The footer reads the same page size.
    int size = 8;
    for (const QString& op : qAsConst(ops)) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^size:(\\d+)")).match(op);
        if (m.hasMatch())
            size = m.captured(1).toInt();
    }
    QCOMPARE(m_model->property("pageSize").toInt(), size);
    if (changed == QLatin1String("-")) {
        QCOMPARE(pages.count(), 0);
    } else {
        // Exactly one signal, even where the page does not move: a second one would make a view
        // update twice.
        QCOMPARE(pages.count(), 1);
        QCOMPARE(QStringLiteral("%1,%2").arg(pages.at(0).at(0).toInt()).arg(pages.at(0).at(1).toInt()), changed);
    }
    // itemCount() is the number of rows shown, not the total sent with pageChanged.
    QCOMPARE(m_model->itemCount(), m_model->rowCount());
    QCOMPARE(m_model->columnCount(), 7);
}

void TestDeviceManagerModel::rolesReadTheRecord()
{
    DeviceTreeItem* node = addCamera(*m_tree, accountUid(1), QStringLiteral("tree name"), 0);
    DeviceMessage* r = node->deviceMessage();
    // The tree node's label wins over the record's name.
    r->deviceName = QStringLiteral("record name");
    // The numbers from here on all differ and the flags alternate, so a role that reads its
    // neighbour's field fails the comparison.
    r->mac = QStringLiteral("02:11");
    r->isOnLine = true;
    r->ip = QStringLiteral("10.0.0.9");
    r->deviceModel = QStringLiteral("M1");
    r->deviceVersion = QStringLiteral("01.02.03.04");
    r->currentSsid = QStringLiteral("home");
    r->floodlight = 2;
    r->flipmirror = 1;
    r->mobileDetection = 3;
    r->soundDetection = 4;
    r->humanoidDetection = 5;
    r->humanoidDetectionSensitivity = 6;
    r->vehicleDetection = 7;
    r->msgpushEnable = 8;
    r->isSupportImageRollovers = true;
    r->isSupportNightVisionSwitch = false;
    r->isSupportMobileDetection = true;
    r->isSupportSoundDetection = false;
    r->isSupportHumanoidDetection = true;
    r->isSupportVehicleDetection = false;
    r->isSupportVolumeSetting = true;
    // Rebuilds the rows after the last field is set, so the model's copy holds the values above.
    m_model->slotRefreshDeviceListModel(QStringLiteral(""));

    // The order is part of the test: entry i must be role 257 + i, so "uid", the second entry, is
    // role 258.
    const QList<QPair<QByteArray, QVariant>> expected = {
        {"name", QStringLiteral("tree name")},
        {"uid", accountUid(1)},
        {"mac", QStringLiteral("02:11")},
        {"netMode", 0},
        {"isOnLine", true},
        {"ip", QStringLiteral("10.0.0.9")},
        {"devModel", QStringLiteral("M1")},
        {"version", QStringLiteral("01.02.03.04")},
        {"currentSsid", QStringLiteral("home")},
        {"floodlight", 2},
        {"flipmirror", 1},
        {"mobileDetection", 3},
        {"soundDetection", 4},
        {"humanoidDetection", 5},
        {"humanoidDetectionSensitivity", 6},
        {"vehicleDetection", 7},
        {"msgpushEnable", 8},
        {"isSupportImageRollovers", true},
        {"isSupportNightVisionSwitch", false},
        {"isSupportMobileDetection", true},
        {"isSupportSoundDetection", false},
        {"isSupportHumanoidDetection", true},
        {"isSupportVehicleDetection", false},
        {"isSupportVolumeSetting", true},
    };
    const QHash<int, QByteArray> names = m_model->roleNames();
    // The six standard names and the 24 of the rows.
    QCOMPARE(names.size(), 6 + 24);
    QCOMPARE(names.value(Qt::DisplayRole), QByteArray("display"));
    // Column 6 is the last of the seven. Reading there shows that the roles do not depend on the
    // column.
    const QModelIndex row = m_model->index(0, 6);
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(names.value(257 + i), expected.at(i).first);
        QCOMPARE(m_model->data(row, 257 + i), expected.at(i).second);
    }
    // 257 + 24 = 281 is the first number after the last role. DisplayRole has a name but no value,
    // and with one camera there is no row 1; all three reads must give an invalid value.
    QVERIFY(!m_model->data(row, 257 + 24).isValid());
    QVERIFY(!m_model->data(row, Qt::DisplayRole).isValid());
    QVERIFY(!m_model->data(m_model->index(1, 0), 258).isValid());
    // The model's copy, not the tree's record.
    QVERIFY(m_model->allDeviceRecords().first() != r);
}

void TestDeviceManagerModel::deleteDevice_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("rowsAfter");
    QTest::addColumn<bool>("unbinds");

    // A LAN camera is dropped from the rows at once and the cloud is not asked, whereas the
    // account camera below keeps its row and is unbound by a request.
    QTest::newRow("LAN camera leaves the rows") << "本地设备" << lanUid(2) << true << "L1,L3" << false;
    QTest::newRow("account camera is unbound") << "账号设备" << accountUid(2) << true << "A1-8" << true;
    // An unknown UID still returns true and announces the operation, but changes no row and sends
    // nothing. Only the empty UID is refused.
    QTest::newRow("unknown camera") << "全部设备"
                                    << "NOSUCH" << true << "A1-8" << false;
    QTest::newRow("empty uid") << "全部设备"
                               << "" << false << "A1-8" << false;
}

void TestDeviceManagerModel::deleteDevice()
{
    QFETCH(QString, cls);
    QFETCH(QString, uid);
    QFETCH(bool, result);
    QFETCH(QString, rowsAfter);
    QFETCH(bool, unbinds);

    fillTree(10, 3);
    m_model->slotRefreshDeviceListModel(QStringLiteral(""));
    m_model->setClassification(cls);
    QSignalSpy operations(m_model, &DeviceManagerModel::signalDeviceOperation);
    QSignalSpy answers(m_model, &DeviceManagerModel::mqttResponse);

    QCOMPARE(m_model->deleteDevice(uid), result);
    // No event loop has run since the call, so these checks see only what deleteDevice() did
    // directly.
    QCOMPARE(shownUids(*m_model), uids(rowsAfter));
    // At once, before any answer of the cloud.
    QCOMPARE(operations.count(), result ? 1 : 0);
    QCOMPARE(answers.count(), 0);
    if (result) {
        QCOMPARE(operations.at(0).at(0).value<DeviceManagerModel::eDevOperation>(), DeviceManagerModel::eDeleteDevice);
        QCOMPARE(operations.at(0).at(1).toString(), uid);
        QCOMPARE(operations.at(0).at(2), QVariant(QStringLiteral("")));
    }
    // The records stay until the tree changes.
    QCOMPARE(m_model->allDeviceRecords().size(), 13);

    // Needed for the rows that expect no unbind: a count of 0 means something only after a later
    // request has arrived.
    QVERIFY(settle());
    QCOMPARE(requestsTo(kUnbindPath), unbinds ? 1 : 0);
    if (!unbinds)
        return;
    QJsonObject body;
    for (const CloudSimRequest& r : m_cloud->sim().requests())
        if (r.path == kUnbindPath)
            body = r.json.object();
    QJsonObject header = body.take(QStringLiteral("header")).toObject();
    // The sequence number is only checked to be a number. take() also removes it, so the rest of
    // the header can be compared as a whole.
    QVERIFY(header.take(QStringLiteral("seqno")).isDouble());
    QCOMPARE(header, (QJsonObject{{"user_id", kUserId}, {"token", kToken}}));
    // Comparing whole objects also fails on an extra or missing field. The fields without a value
    // must be sent as empty strings.
    QCOMPARE(body, (QJsonObject{{"operation", "1"},
                                {"device_id", uid},
                                {"device_sk", ""},
                                {"bind_cert", ""},
                                {"bind_type", ""},
                                {"device_name", ""},
                                {"env_params", ""}}));
    // Picks the answer by its name, since the spy may hold answers to other requests too. An empty
    // list means that it has not come yet.
    auto unbindAnswer = [&] {
        for (const QList<QVariant>& a : qAsConst(answers))
            if (a.at(0).toString() == QLatin1String("UnbindDevice"))
                return a;
        return QList<QVariant>();
    };
    QVERIFY(ocltest::waitUntil([&] { return !unbindAnswer().isEmpty(); }, 10000));
    QCOMPARE(unbindAnswer().at(1), QVariant(true));
}

void TestDeviceManagerModel::readsDuringRebuilds()
{
    fillTree(10, 3);
    m_model->slotRefreshDeviceListModel(QStringLiteral(""));
    QSortFilterProxyModel proxy;
    // Attached before the read() connections below. Slots run in the order they were connected, so
    // after a reset the proxy has handled it before read() goes through its rows.
    proxy.setSourceModel(m_model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int reads = 0;
    auto read = [&] {
        reads += readAll(*m_model);
        reads += readAll(proxy);
    };
    // A view reads before every reset and after it, on each page signal and
    // on each change of a row.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, read);
    connect(m_model, &QAbstractItemModel::modelReset, this, read);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, read);
    connect(m_model, &QAbstractItemModel::dataChanged, this, read);
    connect(m_model, &DeviceManagerModel::pageChanged, this, read);
    int resets = 0;
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [&] { ++resets; });

    // There are ten account cameras, so each is renamed twice: the first one becomes "r0" in round
    // 0 and "r10" in round 10.
    for (int round = 0; round < 20; ++round) {
        DeviceTreeItem* lanBranch = m_tree->lanBranch();
        DeviceTreeItem* accountBranch = m_tree->onLineBranch();
        // Renames, removals and additions in the tree, then the rebuild.
        accountBranch->child(round % accountBranch->childCount())->setDeviceName(QStringLiteral("r%1").arg(round));
        if (lanBranch->childCount() > 1)
            lanBranch->removeChild(lanBranch->child(0));
        // The numbers start at 10, so a new camera never shares its UID with LAN01 to LAN03 or
        // with one added in another round.
        addCamera(*m_tree, lanUid(10 + round), QStringLiteral("lan new"), 1);
        resets = 0;
        // Alternates between a number and an empty text as the argument; either must rebuild the
        // rows with exactly one reset.
        m_model->slotRefreshDeviceListModel(round % 2 ? QVariant(0) : QVariant(QStringLiteral("")));
        QCOMPARE(resets, 1);
        QCOMPARE(m_model->allDeviceRecords().size(), accountBranch->childCount() + lanBranch->childCount());
        // Leaves a search result as the rows, so that the delete, insert and remove below work on
        // something other than a plain page.
        m_model->searchDevice(QStringLiteral("lan"));
        m_model->deleteDevice(m_model->data(m_model->index(0, 0), kUidRole).toString());
        m_model->insertRows(0, 2);
        m_model->removeRows(1, 1);
        // Goes through pages 1, 2 and 3. With 13 cameras at eight a page the third is empty, so
        // empty resets are read as well.
        m_model->togoCurrentPage(1 + round % 3);
        // Frees objects waiting for deleteLater() before the next round, so its reads would meet
        // any row that still points to one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(reads > 0);
    // The last round (19) left page 2, so finding ACC01 in the first row also shows that choosing
    // a class goes back to page 1.
    m_model->setClassification(QStringLiteral("账号设备"));
    QCOMPARE(m_model->data(m_model->index(0, 0), kUidRole).toString(), accountUid(1));
    QCOMPARE(m_model->data(m_model->index(0, 0), 257).toString(), QStringLiteral("r10"));
}

OCL_TEST_MAIN(TestDeviceManagerModel)
#include "tst_devicemanagermodel.moc"
