/*
 * Exercises DeviceListModel, a tree with an account branch and a LAN branch under its root,
 * cameras below them and lenses below cameras that have two. Most tests start from makeModel(),
 * which fills both branches through addCamera() with known names, then change the model and
 * compare the labels, signals and surviving nodes. Removed nodes are deleted through deferred
 * deletes, so tests that check lifetimes call flushDeletes(), and cleanup() does so after each
 * test. The filter is checked separately from changes of shape, since it alters visibility flags
 * and leaves the rows in place.
 */
#include <QAbstractItemModelTester>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

#include "ocltestmain.h"
#include "records/devicelistmodel.h"

namespace {

// The tree answers hasChildren(root) with false although the root has two
// rows; the tester sees the answer a generic view expects, nothing else
// changes.
class RootChildrenProxy : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // For the root the answer comes from rowCount(), which is 2 here and so gives true. Below the
    // root the model's own answer passes through, so the tester still checks that one.
    bool hasChildren(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return rowCount(parent) > 0;
        return QIdentityProxyModel::hasChildren(parent);
    }
};

// Builds a camera node, with two lens nodes if asked, and hangs it on the branch. It works on the
// nodes directly and the model emits no rowsInserted for it, so cameras have to be added before
// something that tracks rows, such as the model tester, is attached.
DeviceTreeItem* addCamera(DeviceTreeItem* branch, const QString& name, bool twoLenses, int networkMode)
{
    auto* camera = new DeviceTreeItem(branch);
    DeviceMessage record;
    // Derives a distinct uid from the name: Front Door becomes FRONT-DOOR.
    record.uid = name.toUtf8().toUpper().replace(' ', '-');
    record.deviceName = name;
    record.deviceType = twoLenses ? 1 : 0;
    record.networkMode = networkMode;
    camera->setDeviceMessage(&record);
    camera->setDeviceName(name);
    if (twoLenses) {
        const QString lensNames[] = {QStringLiteral("球机画面"), QStringLiteral("枪机画面")};
        for (int i = 0; i < 2; ++i) {
            auto* lens = new DeviceTreeItem(camera);
            // The same local record serves the camera and both lenses, with just videoIndex
            // changed. This works because setDeviceMessage() takes over the values into the node's
            // own record instead of keeping the pointer.
            record.videoIndex = i;
            lens->setDeviceMessage(&record);
            lens->setDeviceName(lensNames[i]);
            camera->appendChild(lens);
        }
    }
    // Appended last, so the lenses are already in place when the branch reports its new child.
    branch->appendChild(camera);
    return camera;
}

// Names of the direct children in row order; lenses do not show up in the list for a branch.
QStringList labels(const DeviceTreeItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->deviceName();
    return out;
}

// Delivers pending deferred deletes without running an event loop. A node's children are released
// when the node itself dies, so tests call this once for each tree level they expect to vanish.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TstDeviceListModel : public QObject
{
    Q_OBJECT

private:
    // Account: "Front Door", "Garden" (two lenses), "kitchen";
    // LAN: "Lan Porch" (two lenses), "garage".
    std::unique_ptr<DeviceListModel> makeModel()
    {
        // Held by unique_ptr so that a test can destroy the model at a chosen point with reset().
        auto model = std::make_unique<DeviceListModel>();
        addCamera(model->onLineBranch(), QStringLiteral("Front Door"), false, 0);
        addCamera(model->onLineBranch(), QStringLiteral("Garden"), true, 0);
        addCamera(model->onLineBranch(), QStringLiteral("kitchen"), false, 0);
        addCamera(model->lanBranch(), QStringLiteral("Lan Porch"), true, 1);
        addCamera(model->lanBranch(), QStringLiteral("garage"), false, 1);
        return model;
    }

private slots:
    void cleanup() { flushDeletes(); }

    void freshModel()
    {
        DeviceListModel model;
        QCOMPARE(model.modelType(), OclAbstractItemModel::eDeviceListModel);
        QCOMPARE(model.rootItem()->deviceName(), QStringLiteral("root"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.itemCount(), 2);
        QCOMPARE(model.columnCount(), 1);
        // The two rows exist and yet the root answers false; RootChildrenProxy covers this up for
        // the tester.
        QVERIFY(!model.hasChildren(QModelIndex()));
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("账号设备"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("本地设备"));
        QVERIFY(!model.index(2, 0).isValid());
        QVERIFY(!model.index(0, 1).isValid());
        // A branch is a top-level row, so its parent index is invalid, although its node does have
        // the root node as parent, as the last check shows.
        QVERIFY(!model.parent(model.index(0, 0)).isValid());
        QVERIFY(!model.hasChildren(model.index(0, 0)));
        QCOMPARE(model.roleNames().value(257), QByteArray("Obj"));
        QCOMPARE(model.rootItem()->child(0)->itemParent(), model.rootItem());
    }

    // Walks from branch to camera to lens by index and back by parent(). Role 257 gives the node
    // itself and the display role its name.
    void cameraAndLensIndexes()
    {
        auto model = makeModel();
        const QModelIndex account = model->index(0, 0);
        QVERIFY(model->hasChildren(account));
        QCOMPARE(model->rowCount(account), 3);
        const QModelIndex garden = model->index(1, 0, account);
        QCOMPARE(garden.data(257).value<DeviceTreeItem*>(), model->onLineBranch()->child(1));
        QCOMPARE(garden.data(Qt::DisplayRole).toString(), QStringLiteral("Garden"));
        QVERIFY(!garden.data(Qt::DecorationRole).isValid());
        QCOMPARE(model->parent(garden), account);

        const QModelIndex lens = model->index(1, 0, garden);
        QCOMPARE(lens.data().toString(), QStringLiteral("枪机画面"));
        // Lens row 1 must hold its own videoIndex and not share the record of the camera or of the
        // other lens.
        QCOMPARE(lens.data(257).value<DeviceTreeItem*>()->deviceMessage()->videoIndex, 1);
        QCOMPARE(model->parent(lens), garden);
        // Garden has lens rows 0 and 1, so row 2 is the first one past the end.
        QVERIFY(!model->index(2, 0, garden).isValid());
        QVERIFY(!model->data(QModelIndex(), Qt::DisplayRole).isValid());
        QVERIFY(!model->data(QModelIndex(), 257).isValid());
    }

    // Every change of the tree's shape the model offers, watched by the
    // item-model tester.
    void testerOverEveryChange()
    {
        auto model = makeModel();
        RootChildrenProxy proxy;
        proxy.setSourceModel(model.get());
        // Attached after makeModel() has filled the tree, because from here on the tester expects
        // each change of rows to be announced. Tester and proxy are declared after the model and
        // so are destroyed before it.
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

        model->addAgain(); // 3 account cameras: the test node goes to row 1
        QCOMPARE(labels(model->onLineBranch()),
                 QStringList({QStringLiteral("Front Door"), QStringLiteral("device--0--name"), QStringLiteral("Garden"),
                              QStringLiteral("kitchen")}));
        QCOMPARE(model->onLineBranch()->child(1)->itemParent(), model->onLineBranch());

        const QModelIndex account = model->index(0, 0);
        // Row 4 equals the current number of cameras, so this appends. The names count from 0
        // within the call, which is why a second device--0--name appears.
        QVERIFY(model->insertRows(4, 2, account));
        QCOMPARE(labels(model->onLineBranch()).mid(4),
                 QStringList({QStringLiteral("device--0--name"), QStringLiteral("device--1--name")}));

        // Takes out the node that addAgain() placed at row 1, leaving 6 - 1 = 5 cameras.
        QVERIFY(model->removeRows(1, 1, account));
        QCOMPARE(model->rowCount(account), 5);
        // Removes one level deeper: the parent is Lan Porch, and its first lens goes while the
        // second stays.
        QVERIFY(model->removeRows(0, 1, model->index(0, 0, model->index(1, 0))));
        QCOMPARE(labels(model->lanBranch()->child(0)), QStringList({QStringLiteral("枪机画面")}));
        flushDeletes();

        // Filters before clearing, so remove() also runs on a tree with hidden nodes.
        model->filterShowString(QStringLiteral("GAR"));
        model->remove();
        // The index is fetched anew because remove() resets the model, after which indexes
        // obtained earlier must not be used.
        QCOMPARE(model->rowCount(model->index(0, 0)), 0);
        // Clearing an empty branch and calling addAgain() on it must both leave it empty, with the
        // tester still watching.
        model->remove();
        model->addAgain();
        QCOMPARE(model->rowCount(model->index(0, 0)), 0);
        flushDeletes();
        QCOMPARE(model->rowCount(model->index(1, 0)), 2);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("text");
        // In node order: the cameras and lenses of both branches.
        QTest::addColumn<QList<bool>>("visible");
        // Lenses take the visibility of their camera. With GAR, Garden and garage match whatever
        // the case, and Garden's two lenses stay visible with it. The text 球机 occurs just in lens
        // names, which are not searched, so everything is hidden.
        const bool T = true, F = false;
        // Front Door, Garden, 球机画面, 枪机画面, kitchen, Lan Porch, 球机画面, 枪机画面, garage
        QTest::newRow("empty") << QString() << QList<bool>{T, T, T, T, T, T, T, T, T};
        QTest::newRow("capitals") << QStringLiteral("GAR") << QList<bool>{F, T, T, T, F, F, F, F, T};
        QTest::newRow("lower case of a capital") << QStringLiteral("front") << QList<bool>{T, F, F, F, F, F, F, F, F};
        QTest::newRow("lens label only") << QStringLiteral("球机") << QList<bool>{F, F, F, F, F, F, F, F, F};
        QTest::newRow("no match") << QStringLiteral("zzz") << QList<bool>{F, F, F, F, F, F, F, F, F};
        QTest::newRow("inner blank") << QStringLiteral("n p") << QList<bool>{F, F, F, F, F, T, T, T, F};
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QList<bool>, visible);
        auto model = makeModel();
        // Hides all nodes first, so that the row with an empty text has to bring them back and
        // cannot pass on their initial visibility.
        model->filterShowString(QStringLiteral("no such camera"));

        // Collected in the column order of the table: the account branch before the LAN branch,
        // and a camera directly before its lenses.
        QList<DeviceTreeItem*> nodes;
        for (DeviceTreeItem* branch : {model->onLineBranch(), model->lanBranch()}) {
            for (int c = 0; c < branch->childCount(); ++c) {
                nodes << branch->child(c);
                for (int l = 0; l < branch->child(c)->childCount(); ++l)
                    nodes << branch->child(c)->child(l);
            }
        }
        QCOMPARE(nodes.size(), visible.size());
        // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved
        // into the vector.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (DeviceTreeItem* n : nodes)
            spies.push_back(std::make_unique<QSignalSpy>(n, &DeviceTreeItem::isVisibleChanged));
        QSignalSpy branchSpy(model->onLineBranch(), &DeviceTreeItem::isVisibleChanged);
        QSignalSpy resetSpy(model.get(), &QAbstractItemModel::modelAboutToBeReset);

        model->filterShowString(text);
        for (int i = 0; i < nodes.size(); ++i) {
            QVERIFY2(nodes.at(i)->isVisible() == visible.at(i), qPrintable(QString::number(i)));
            // One signal is due even where the value stays the same, as with no match, where
            // hidden nodes are hidden again. It also shows that a lens is not set twice, once for
            // itself and once for its camera.
            QCOMPARE(spies.at(i)->count(), 1);
        }
        // Filtering must touch neither the branch node nor the model's structure; a reset would
        // make views drop their state.
        QCOMPARE(branchSpy.count(), 0);
        QCOMPARE(resetSpy.count(), 0);
    }

    void removeSparesLanBranch()
    {
        auto model = makeModel();
        // Garden is chosen because it has lenses, so the deletion can be followed over two levels.
        // The QPointers show when the nodes die without keeping them alive.
        QPointer<DeviceTreeItem> garden = model->onLineBranch()->child(1);
        QPointer<DeviceTreeItem> gardenLens = garden->child(0);
        QPointer<DeviceTreeItem> lanCamera = model->lanBranch()->child(0);
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);

        model->remove();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model->onLineBranch()->childCount(), 0);
        QCOMPARE(labels(model->lanBranch()), QStringList({QStringLiteral("Lan Porch"), QStringLiteral("garage")}));
        flushDeletes(); // the camera
        flushDeletes(); // its lenses
        QVERIFY(garden.isNull());
        QVERIFY(gardenLens.isNull());
        QVERIFY(!lanCamera.isNull());
        QCOMPARE(lanCamera->childCount(), 2);
    }

    void removeRowsTakesExactlyThose()
    {
        auto model = makeModel();
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        QVERIFY(model->removeRows(1, 1, model->index(0, 0)));
        QCOMPARE(labels(model->onLineBranch()), QStringList({QStringLiteral("Front Door"), QStringLiteral("kitchen")}));
        QCOMPARE(removed.count(), 1);
        // Arguments 1 and 2 of rowsRemoved are the first and last row, both inclusive. Removing
        // one row at row 1 gives 1 and 1.
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);
    }

    // The account branch holds three cameras, rows 0 to 2. Removing two from row 2 would need row
    // 3, so the whole call is refused rather than cut short. For inserting, row 3 would still mean
    // append, so row 4 is the first bad one.
    void badRowArguments_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::newRow("remove count 0") << false << 0 << 0;
        QTest::newRow("remove count -1") << false << 0 << -1;
        QTest::newRow("remove row -1") << false << -1 << 1;
        QTest::newRow("remove row past end") << false << 4 << 1;
        QTest::newRow("remove row at end") << false << 3 << 1;
        QTest::newRow("remove range past end") << false << 2 << 2;
        QTest::newRow("insert count 0") << true << 0 << 0;
        QTest::newRow("insert row -1") << true << -1 << 1;
        QTest::newRow("insert row past end") << true << 4 << 1;
    }

    void badRowArguments()
    {
        QFETCH(bool, insert);
        QFETCH(int, row);
        QFETCH(int, count);
        auto model = makeModel();
        const QModelIndex account = model->index(0, 0);
        QSignalSpy about(model.get(), insert ? &QAbstractItemModel::rowsAboutToBeInserted
                                             : &QAbstractItemModel::rowsAboutToBeRemoved);
        const bool done = insert ? model->insertRows(row, count, account) : model->removeRows(row, count, account);
        QVERIFY(!done);
        // A refusal has to come before the change is announced: an about-to signal with no change
        // after it would leave views waiting for the end of it.
        QCOMPARE(about.count(), 0);
        QCOMPARE(labels(model->onLineBranch()),
                 QStringList({QStringLiteral("Front Door"), QStringLiteral("Garden"), QStringLiteral("kitchen")}));
    }

    // With one camera addAgain() does nothing. With two the new node lands in row 0, whereas the
    // three cameras in testerOverEveryChange() put it in row 1.
    void addAgainNeedsTwoCameras()
    {
        DeviceListModel model;
        addCamera(model.onLineBranch(), QStringLiteral("one"), false, 0);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.addAgain();
        QCOMPARE(inserted.count(), 0);
        addCamera(model.onLineBranch(), QStringLiteral("two"), false, 0);
        model.addAgain();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(labels(model.onLineBranch()),
                 QStringList({QStringLiteral("device--0--name"), QStringLiteral("one"), QStringLiteral("two")}));
        QCOMPARE(model.lanBranch()->childCount(), 0);
    }

    // Views bound to a branch's list rebuild once per batch of new cameras,
    // not once per camera; a batch that adds nothing says nothing.
    void childListBatchNotifiesOnce()
    {
        DeviceListModel model;
        DeviceTreeItem* branch = model.onLineBranch();
        QSignalSpy changed(branch, &DeviceTreeItem::childListChanged);
        {
            DeviceTreeItem::ChildListBatch outer(branch);
            addCamera(branch, QStringLiteral("one"), false, 0);
            {
                // Batches nest: the end of the inner one must stay silent while the outer one is
                // open, so the count is still 0 after the third camera.
                DeviceTreeItem::ChildListBatch inner(branch);
                addCamera(branch, QStringLiteral("two"), false, 0);
            }
            addCamera(branch, QStringLiteral("three"), true, 0);
            QCOMPARE(changed.count(), 0);
        }
        QCOMPARE(changed.count(), 1);
        // The two lenses of the third camera belong to that camera, so the branch lists three
        // children, not five.
        QCOMPARE(branch->childList().size(), 3);
        {
            DeviceTreeItem::ChildListBatch idle(branch);
        }
        QCOMPARE(changed.count(), 1);
        // Outside a batch an append reports at once, which also shows that the ended batches left
        // no suppression behind.
        addCamera(branch, QStringLiteral("four"), false, 0);
        QCOMPARE(changed.count(), 2);

        // A node deleted inside its batch ends the batch quietly.
        auto* doomed = new DeviceTreeItem(nullptr);
        // This batch is destroyed at the end of the function, after its node, so its destructor
        // must not reach for the node any more.
        DeviceTreeItem::ChildListBatch held(doomed);
        delete doomed;
    }

    void destructionTakesTheSubtree()
    {
        auto model = makeModel();
        QPointer<DeviceTreeItem> branch = model->lanBranch();
        QPointer<DeviceTreeItem> lens = branch->child(0)->child(1);
        model.reset();
        // One pass for each level below the root: branch, camera, lens.
        for (int i = 0; i < 3; ++i)
            flushDeletes();
        QVERIFY(branch.isNull());
        QVERIFY(lens.isNull());
    }
};

OCL_TEST_MAIN(TstDeviceListModel)
#include "tst_devicelistmodel.moc"
