// The LAN search reply record: zero-filled or cut to 576 bytes, three text
// fields each ending at its first NUL or at the field's end, and the checks
// that keep odd bytes from the UID, the name and the MAC.
#include "device/lansearchreply.h"
#include "ocltestmain.h"

namespace {

// A record of `size` bytes made from a whole 576-byte one with the fields at
// their offsets (a field may be longer than its slot: it runs into the next
// one, as a careless camera would send it) and `tail` behind byte 576.
QByteArray datagram(int size, const QByteArray& mac, const QByteArray& name, const QByteArray& uid,
                    const QByteArray& tail = QByteArray())
{
    QByteArray record(LanSearchReply::kRecordSize, '\0');
    // The length is passed because the literal contains NUL bytes, at which a conversion from a
    // plain string would stop.
    record.replace(0, 8, QByteArray("OCLR\x01\x00\x00\x00", 8));
    // The order matters: a later field overwrites what ran over from the one before. With a MAC of
    // 48 'M' and "XX", the two extra bytes land at 56 and 57 and the name then replaces them.
    record.replace(LanSearchReply::kMacOffset, mac.size(), mac);
    record.replace(LanSearchReply::kNameOffset, name.size(), name);
    record.replace(LanSearchReply::kUidOffset, uid.size(), uid);
    // A UID running past the end makes the array longer, so it is cut back to 576 bytes before the
    // tail is added.
    record = record.left(LanSearchReply::kRecordSize) + tail;
    // For 800 bytes with "TAIL", 576 + 4 = 580 bytes exist and 220 times 'T' fill the rest. For
    // 300 bytes the record is simply cut.
    return size <= record.size() ? record.left(size) : record + QByteArray(size - record.size(), 'T');
}

} // namespace

class TestLanSearchReply : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void travelsAsAValue();
};

void TestLanSearchReply::fields_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("uid");
    QTest::addColumn<bool>("acceptable");

    const QByteArray mac("00:11:22:33:44:55");
    const QByteArray uid("JAUID0000000000000001");
    // The three full values have exactly the width of their slots: 56 - 8 = 48, 120 - 56 = 64 and
    // 576 - 120 = 456 bytes.
    const QByteArray fullMac(48, 'M');
    const QByteArray fullName(64, 'N');
    const QByteArray fullUid(456, 'U');

    QTest::newRow("576, fields end at NUL")
        << datagram(576, mac, "JA-C5", uid) << mac << QByteArray("JA-C5") << uid << true;
    QTest::newRow("576, fields fill their slots")
        << datagram(576, fullMac, fullName, fullUid) << fullMac << fullName << fullUid << true;
    QTest::newRow("field running over stops at the next offset")
        << datagram(576, fullMac + "XX", fullName, uid) << fullMac << fullName << uid << true;
    // Both values are built with a length so that the bytes behind the NUL get into the record.
    // Those bytes are not printable, yet the record stays acceptable because they belong to no
    // field.
    QTest::newRow("bytes after a NUL are not read")
        << datagram(576, mac, QByteArray("JA\0\x01\xff", 5), QByteArray("ABC\0\x02", 5)) << mac << QByteArray("JA")
        << QByteArray("ABC") << true;
    // The UID starts at 120, so 300 - 120 = 180 bytes of it arrive; the zero filling ends it
    // there.
    QTest::newRow("300 bytes: zero-filled, UID ends at 300")
        << datagram(300, mac, "JA-C5", fullUid) << mac << QByteArray("JA-C5") << QByteArray(180, 'U') << true;
    QTest::newRow("800 bytes: cut at 576")
        << datagram(800, mac, "JA-C5", fullUid, "TAIL") << mac << QByteArray("JA-C5") << fullUid << true;
    // The cut falls inside the name: 100 - 56 = 44 bytes of it are left, and the UID slot is
    // nothing but filling.
    QTest::newRow("100 bytes: no UID") << datagram(100, mac, fullName, uid) << mac << QByteArray(44, 'N')
                                       << QByteArray() << false;
    QTest::newRow("empty datagram") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false;
    QTest::newRow("empty UID") << datagram(576, mac, "JA-C5", QByteArray()) << mac << QByteArray("JA-C5")
                               << QByteArray() << false;
    // 0x20 and 0x7E are the two ends of the accepted range.
    QTest::newRow("space and tilde are printable") << datagram(576, " ~", "JA C5~", "A ~") << QByteArray(" ~")
                                                   << QByteArray("JA C5~") << QByteArray("A ~") << true;
    // 0x7F is the first value above the range. The field is still returned as received; the
    // refusal shows in isAcceptable() alone, as in the rows below.
    QTest::newRow("DEL in MAC") << datagram(576, "00:11\x7f", "JA-C5", uid) << QByteArray("00:11\x7f")
                                << QByteArray("JA-C5") << uid << false;
    // 0x1F is the last value below the range.
    QTest::newRow("control byte in name")
        << datagram(576, mac, "JA\x1f-C5", uid) << mac << QByteArray("JA\x1f-C5") << uid << false;
    QTest::newRow("newline in name") << datagram(576, mac, "JA\nC5", uid) << mac << QByteArray("JA\nC5") << uid
                                     << false;
    QTest::newRow("UTF-8 in UID") << datagram(576, mac, "JA-C5", "UID\xc3\xa9") << mac << QByteArray("JA-C5")
                                  << QByteArray("UID\xc3\xa9") << false;
}

void TestLanSearchReply::fields()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, mac);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, uid);
    QFETCH(bool, acceptable);

    const LanSearchReply reply = LanSearchReply::fromDatagram(data);
    QCOMPARE(reply.record().size(), LanSearchReply::kRecordSize);
    // The expected record is built from the input without the class: an 800-byte datagram loses
    // its last 224 bytes, a 300-byte one gains 276 zeros, and one of 576 stays the same.
    QByteArray expected = data.left(LanSearchReply::kRecordSize);
    expected.append(LanSearchReply::kRecordSize - expected.size(), '\0');
    QCOMPARE(reply.record(), expected);
    QCOMPARE(reply.macBytes(), mac);
    QCOMPARE(reply.nameBytes(), name);
    QCOMPARE(reply.uidBytes(), uid);
    // Latin-1 turns each byte into one character, so the comparison also holds for the refused row
    // with UTF-8 bytes, where the two bytes become two characters.
    QCOMPARE(reply.uid(), QString::fromLatin1(uid));
    QCOMPARE(reply.name(), QString::fromLatin1(name));
    QCOMPARE(reply.mac(), QString::fromLatin1(mac));
    QCOMPARE(reply.isAcceptable(), acceptable);
}

void TestLanSearchReply::travelsAsAValue()
{
    // Must come before the lookup by name, which finds registered types only. A registered type
    // can also be carried by queued signal connections.
    registerLanSearchReplyMetaType();
    QVERIFY(QMetaType::type("LanSearchReply") != QMetaType::UnknownType);
    const LanSearchReply reply = LanSearchReply::fromDatagram(datagram(576, "00:11", "JA-C5", "UID1"));
    const QVariant v = QVariant::fromValue(reply);
    QVERIFY(v.canConvert<LanSearchReply>());
    QCOMPARE(v.value<LanSearchReply>().record(), reply.record());
    QCOMPARE(v.value<LanSearchReply>().uid(), QStringLiteral("UID1"));
    // A default reply has no UID, so it is refused like an empty datagram.
    QVERIFY(!LanSearchReply().isAcceptable());
}

OCL_TEST_CORE_MAIN(TestLanSearchReply)
#include "tst_lansearchreply.moc"
