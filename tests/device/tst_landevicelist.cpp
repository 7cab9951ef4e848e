// The LAN search result list: rows from the search's addresses and replies,
// the record under role 257, the ticks and the "any ticked" property, and
// what an empty result or a clear does to the rows.
#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>

#include "device/landevicelist.h"
#include "ocltestmain.h"
#include "records/devicemessage.h"

namespace {

// Builds a zero-filled record and overwrites the three fields at their offsets. Each replacement
// is as long as what it replaces, so the size stays kRecordSize and the bytes after a short text
// remain zero.
LanSearchReply replyOf(const QByteArray& mac, const QByteArray& name, const QByteArray& uid)
{
    QByteArray record(LanSearchReply::kRecordSize, '\0');
    record.replace(LanSearchReply::kMacOffset, mac.size(), mac);
    record.replace(LanSearchReply::kNameOffset, name.size(), name);
    record.replace(LanSearchReply::kUidOffset, uid.size(), uid);
    return LanSearchReply::fromDatagram(record);
}

// Addresses and replies belong together by index: kIps.at(1) is where kReplies.at(1) came from.
const QStringList kIps{"127.0.0.10", "127.0.0.11", "127.0.0.12"};
// The third reply has just "66" as its MAC and still gets a row, with that text passed on
// unchanged.
const QList<LanSearchReply> kReplies{replyOf("00:11:22:33:44:55", "JA-C5", "LANUID0000000000000001"),
                                     replyOf("00:11:22:33:44:66", "CJAX", "LANUID0000000000000002"),
                                     replyOf("66", "JA-C5", "LANUID0000000000000003")};

// An invalid index or an empty variant gives a null pointer, so callers check the result first
// where a row might not exist.
DeviceMessage* entryAt(const QAbstractItemModel& model, int row)
{
    return model.data(model.index(row, 0), 257).value<DeviceMessage*>();
}

// Without a running event loop, objects released with deleteLater() stay alive until their delete
// events are sent here.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestLanDeviceList : public QObject
{
    Q_OBJECT
private slots:
    void rowsFromTheSearch();
    void ticksAndTheCheckedProperty();
    void emptyResultChangesNothing();
    void clearAndDestructionReleaseEntries();
};

void TestLanDeviceList::rowsFromTheSearch()
{
    LanDeviceList list;
    // The tester follows the model's signals and checks its consistency at each change, reporting
    // a violation as a test failure.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(list.modelType(), OclAbstractItemModel::eLanDeviceList);
    QCOMPARE(list.roleNames(), (QHash<int, QByteArray>{{257, "Obj"}}));
    QCOMPARE(list.rowCount(), 0);
    QVERIFY(!list.isHaveItemChecked());

    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy checked(&list, &LanDeviceList::isHaveCheckedChanged);
    // A reply that fails the record's checks gets no row.
    QStringList ips = kIps;
    QList<LanSearchReply> replies = kReplies;
    // The bad pair is inserted at index 1 in both lists. Were its address not skipped along with
    // the reply, rows 1 and 2 would show shifted addresses, which the loop below compares.
    ips.insert(1, QStringLiteral("127.0.0.99"));
    replies.insert(1, replyOf("00:11", "JA\x01", "BADNAME"));
    list.setSearchResult(ips, replies);
    QCOMPARE(resets.count(), 1);
    // The signal is sent once for a new result even though the value was false before and stays
    // false.
    QCOMPARE(checked.count(), 1);
    QVERIFY(!list.isHaveItemChecked());
    QCOMPARE(list.rowCount(), 3);
    QCOMPARE(list.itemCount(), 3);
    QCOMPARE(list.devices().size(), 3);

    for (int row = 0; row < 3; ++row) {
        DeviceMessage* entry = entryAt(list, row);
        QVERIFY(entry);
        // The role hands out the very object in devices(), not a copy, so a tick made through
        // either is seen by both.
        QCOMPARE(entry, list.devices().at(row));
        QCOMPARE(entry->getUid(), kReplies.at(row).uid());
        QCOMPARE(entry->getIp(), kIps.at(row));
        QCOMPARE(entry->getDeviceName(), kReplies.at(row).name());
        QCOMPARE(entry->getMac(), kReplies.at(row).mac());
        QVERIFY(entry->pwd.isEmpty());
        QVERIFY(!entry->isSelect);
        QCOMPARE(entry->networkMode, 1);
        QVERIFY(entry->errorTips.isEmpty());
        QCOMPARE(entry->deviceType, 0);
        QVERIFY(!entry->isOnLine);
    }
    // Other roles, columns and rows give nothing.
    const QModelIndex first = list.index(0, 0);
    QVERIFY(!list.data(first, 256).isValid());
    QVERIFY(!list.data(first, 258).isValid());
    QVERIFY(!list.data(first, Qt::DisplayRole).isValid());
    // Row 3 is one past the end, so index() already returns an invalid index.
    QVERIFY(!list.data(list.index(3, 0), 257).isValid());
    QVERIFY(!list.data(QModelIndex(), 257).isValid());
    QVERIFY(!list.index(0, 1).isValid());

    // A second result replaces the rows in one reset.
    list.setSearchResult({kIps.at(2)}, {kReplies.at(2)});
    QCOMPARE(resets.count(), 2);
    QCOMPARE(list.rowCount(), 1);
    QCOMPARE(entryAt(list, 0)->getUid(), kReplies.at(2).uid());
    // Releases the entries of the first result, which were replaced while the list lived on.
    flushDeletes();
}

void TestLanDeviceList::ticksAndTheCheckedProperty()
{
    LanDeviceList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setSearchResult(kIps, kReplies);
    QSignalSpy checked(&list, &LanDeviceList::isHaveCheckedChanged);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);

    // Each entry's change runs the check, which reports every time.
    list.setAllIsSelect(true);
    QVERIFY(list.isHaveItemChecked());
    QCOMPARE(checked.count(), 3);
    for (DeviceMessage* entry : list.devices())
        QVERIFY(entry->isSelect);
    // Entries that are already ticked report again, so three more signals bring the count to 6.
    list.setAllIsSelect(true);
    QCOMPARE(checked.count(), 6);
    QVERIFY(list.isHaveItemChecked());

    // Per tick: one untick of three leaves it true; the last untick clears it.
    DeviceMessage* a = list.devices().at(0);
    DeviceMessage* b = list.devices().at(1);
    DeviceMessage* c = list.devices().at(2);
    a->setIsSelect(false);
    QVERIFY(list.isHaveItemChecked());
    b->setIsSelect(false);
    QVERIFY(list.isHaveItemChecked());
    c->setIsSelect(false);
    QVERIFY(!list.isHaveItemChecked());
    // Six signals from the two full ticks plus one for each untick.
    QCOMPARE(checked.count(), 9);
    b->setIsSelect(true);
    QVERIFY(list.isHaveItemChecked());
    b->setIsSelect(true); // unchanged, reported again
    QCOMPARE(checked.count(), 11);

    // A direct call, without a sending entry, looks at every entry.
    list.checkIsHaveChecked();
    QVERIFY(list.isHaveItemChecked());
    QCOMPARE(checked.count(), 12);
    list.setAllIsSelect(false);
    QVERIFY(!list.isHaveItemChecked());
    list.checkIsHaveChecked();
    QVERIFY(!list.isHaveItemChecked());
    // Twelve so far, three from unticking all entries and one from the direct call.
    QCOMPARE(checked.count(), 16);
    QCOMPARE(changed.count(), 0); // the rows hold objects; their own signals tell the page

    // A new result starts unticked.
    list.setAllIsSelect(true);
    // The new entries replace the ticked ones, so the property has to be worked out again and not
    // kept at true.
    list.setSearchResult(kIps, kReplies);
    QVERIFY(!list.isHaveItemChecked());
    flushDeletes();
}

void TestLanDeviceList::emptyResultChangesNothing()
{
    LanDeviceList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.setSearchResult(kIps, kReplies);
    // The tick marks the old rows: had they been rebuilt from the same data, it would be gone.
    list.devices().at(1)->setIsSelect(true);
    QVERIFY(list.isHaveItemChecked());
    const QList<DeviceMessage*> before = list.devices();

    // Watches the start of a reset, so one that was begun but not finished would be noticed too.
    QSignalSpy aboutToReset(&list, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy checked(&list, &LanDeviceList::isHaveCheckedChanged);
    // One empty list is enough to make the call do nothing, whichever of the two it is.
    list.setSearchResult({}, kReplies);
    list.setSearchResult(kIps, {});
    list.setSearchResult({}, {});
    QCOMPARE(aboutToReset.count(), 0);
    QCOMPARE(checked.count(), 0);
    QCOMPARE(list.devices(), before);
    QVERIFY(list.isHaveItemChecked());
    QVERIFY(list.devices().at(1)->isSelect);
    flushDeletes();
}

void TestLanDeviceList::clearAndDestructionReleaseEntries()
{
    // On the heap, so that the test decides when the list dies and can look at its entries
    // afterwards.
    auto* list = new LanDeviceList;
    {
        // The inner block ends the tester and the spies before the list they watch is deleted.
        QAbstractItemModelTester tester(list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list->setSearchResult(kIps, kReplies);
        QPointer<DeviceMessage> old = list->devices().at(0);
        QSignalSpy resets(list, &QAbstractItemModel::modelReset);
        QSignalSpy checked(list, &LanDeviceList::isHaveCheckedChanged);
        list->clearDevices();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(list->rowCount(), 0);
        // Scheduled, not yet gone (a page may still hold it); it no longer
        // reaches the list.
        QVERIFY(old);
        // The cleared entry is still a live object and can be ticked, but its signal must no
        // longer run the list's check.
        old->setIsSelect(true);
        QCOMPARE(checked.count(), 0);
        flushDeletes();
        QVERIFY(!old);
        list->clearDevices(); // an empty list resets again, harmlessly
        QCOMPARE(resets.count(), 2);
        // Fills the list again for the second half, where deleting the list has to release the
        // entries.
        list->setSearchResult(kIps, kReplies);
    }
    // Guarded copies, because devices() cannot be asked once the list is gone, and because they
    // turn null when an entry is destroyed.
    QList<QPointer<DeviceMessage>> entries;
    for (DeviceMessage* entry : list->devices())
        entries.append(entry);
    delete list;
    // Deleting the list schedules its entries just as clearing does; they are not destroyed
    // together with it.
    for (const QPointer<DeviceMessage>& entry : qAsConst(entries))
        QVERIFY(entry); // scheduled
    flushDeletes();
    for (const QPointer<DeviceMessage>& entry : qAsConst(entries))
        QVERIFY(!entry);
}

OCL_TEST_CORE_MAIN(TestLanDeviceList)
#include "tst_landevicelist.moc"
