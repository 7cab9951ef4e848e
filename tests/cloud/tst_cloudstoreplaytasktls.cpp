// The cloud player opens only verified HTTPS: bad certificates, other
// schemes as the URL or inside a playlist fail without a request reaching
// the bad peer, and the play URL's signature never reaches the log.
#include "cloudplayerfixture.h"
#include "logcapture.h"

using namespace cloudplayer;

// Runs one good simulator beside three peers that the player must refuse: one with a certificate
// for another host, one from an untrusted authority and one on plain HTTP. refused() sends the
// player to them directly or through a faulted playlist, and checks the tip, the absence of
// pictures and the peer's request count. The last test plays from the good simulator and searches
// the captured log, so the capture has to be installed before anything starts.
class TestCloudStorePlayTaskTls : public QObject
{
    Q_OBJECT
    CloudFixture m_cloud;
    // The peers come from m_cloud.startPeer() and are not deleted here.
    CloudSim* m_wrongHost = nullptr;
    CloudSim* m_untrusted = nullptr;
    CloudSim* m_plain = nullptr;

    // The path is signed by the good simulator, so a peer's URL differs from a playable one only
    // in its base, and a refusal cannot be put down to a wrong path.
    QString peerUrl(CloudSim* peer, const QString& clip) { return peer->baseUrl() + m_cloud.media().signedPath(clip); }

private slots:
    void initTestCase()
    {
        ocltest::LogCapture::install();
        QVERIFY(startCloud(m_cloud));
        m_wrongHost = m_cloud.startPeer(CloudSim::Certificate::WrongHost);
        m_untrusted = m_cloud.startPeer(CloudSim::Certificate::UntrustedCa);
        m_plain = m_cloud.startPeer(CloudSim::Certificate::Good, true);
        // Checked here because the rows below use the pointers without a test.
        QVERIFY(m_wrongHost && m_untrusted && m_plain);
        QVERIFY(m_plain->baseUrl().startsWith(QLatin1String("http://")));
    }
    void cleanupTestCase()
    {
        // Stopped before the capture ends, so what is logged during the shutdown is still
        // captured.
        m_cloud.stop();
        ocltest::LogCapture::uninstall();
    }
    void cleanup() { m_cloud.media().clearFaults(); }

    void refused_data()
    {
        // A url is written as peer:clip and expanded in refused(). segmentsAt names the peer that
        // the playlist points to, and peer the one that must receive no request.
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("segmentsAt");
        QTest::addColumn<QString>("peer");
        const QString clips = CloudFixture::clipsDir();
        QTest::newRow("untrusted CA") << "untrusted:av.mp4" << 0 << ""
                                      << "untrusted";
        QTest::newRow("wrong host") << "wronghost:av.mp4" << 0 << ""
                                    << "wronghost";
        // The playlist itself comes from the good simulator, so only the address of its segments
        // can cause the refusal.
        QTest::newRow("wrong-host segments") << "good:hls/av" << int(MediaRoutes::Fault::SegmentsAt) << "wronghost"
                                             << "wronghost";
        QTest::newRow("http URL") << "plain:av.mp4" << 0 << ""
                                  << "plain";
        QTest::newRow("http playlist") << "plain:hls/av" << 0 << ""
                                       << "plain";
        // The path leads to the real clip, so a player that accepted the scheme would show
        // pictures.
        QTest::newRow("file URL") << QDir(clips).filePath(QStringLiteral("av.mp4")).prepend("file://") << 0 << ""
                                  << "";
        QTest::newRow("http segments") << "good:hls/av" << int(MediaRoutes::Fault::SegmentsAt) << "plain"
                                       << "plain";
        QTest::newRow("file segment") << "good:hls/av" << int(MediaRoutes::Fault::FileEntry) << ""
                                      << "";
    }
    void refused()
    {
        QFETCH(QString, url);
        QFETCH(int, fault);
        QFETCH(QString, segmentsAt);
        QFETCH(QString, peer);
        const QMap<QString, CloudSim*> peers{{QStringLiteral("untrusted"), m_untrusted},
                                             {QStringLiteral("wronghost"), m_wrongHost},
                                             {QStringLiteral("plain"), m_plain},
                                             {QStringLiteral("good"), &m_cloud.sim()}};
        if (fault != 0) {
            MediaRoutes::PathFault f;
            f.fault = MediaRoutes::Fault(fault);
            // The file-entry row names no peer and leaves the text empty.
            if (!segmentsAt.isEmpty())
                f.text = peers.value(segmentsAt)->baseUrl();
            m_cloud.media().setFault(m_cloud.media().pathOf(QStringLiteral("hls/av")), f);
        }
        // For wronghost:av.mp4 the colon is at 9, so the peer is wronghost and the clip av.mp4. A
        // file URL is used as it stands.
        const int side = url.indexOf(QLatin1Char(':'));
        if (!url.startsWith(QLatin1String("file:")))
            url = peerUrl(peers.value(url.left(side)), url.mid(side + 1));
        // The peers live through all rows and their lists are not emptied here, so the count is
        // compared with its value before the playback and not with zero.
        const int before = peer.isEmpty() ? 0 : peers.value(peer)->requests().size();

        PlayerRig rig;
        rig.play(url);
        QVERIFY(rig.waitForTip(kPlayFailed, 15000));
        QVERIFY(rig.waitForEnd(3000));
        QCOMPARE(rig.stampedCount(), 0);
        if (!peer.isEmpty())
            QCOMPARE(peers.value(peer)->requests().size(), before);
    }

    // The same clip from the trusted simulator plays, and nothing of the
    // signature (nor any other query) was logged meanwhile.
    void trustedPlaysAndLogKeepsNoQuery()
    {
        // Also shows that the refusals above are not simply a player that can open nothing.
        for (const QString& clip : {QStringLiteral("av.mp4"), QStringLiteral("hls/av")}) {
            PlayerRig rig;
            rig.play(m_cloud.mediaUrl(clip));
            QVERIFY(rig.waitForStamps(10));
            rig.player->stopTask();
        }
        const QStringList lines = ocltest::LogCapture::takeTexts();
        // Proves that the clip's path was logged and captured; without it the search below would
        // pass on an empty log.
        QVERIFY(lines.join(QLatin1Char('\n')).contains(QLatin1String("/media/av.mp4")));
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(QLatin1String("sig=")), qPrintable(line.left(120)));
            // The message leaves the line out, so a failure does not print the token itself.
            QVERIFY2(!line.contains(CloudFixture::kTestToken), "the token was logged");
        }
    }
};

OCL_TEST_MAIN(TestCloudStorePlayTaskTls)
#include "tst_cloudstoreplaytasktls.moc"
