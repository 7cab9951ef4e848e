#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// The record a camera sends back to the LAN search: 576 bytes, of which the
// MAC text (8..56), the device name (56..120) and the UID (120..576) are
// read, each up to its first NUL (layout in platform/commonlib/LANSEARCH.md).
// A plain value, copied freely.
class LanSearchReply
{
public:
    static constexpr int kRecordSize = 576;
    static constexpr int kMacOffset = 8;
    static constexpr int kNameOffset = 56;
    static constexpr int kUidOffset = 120;

    // An empty record: no fields, not acceptable.
    LanSearchReply() = default;

    // A shorter datagram is zero-filled to kRecordSize bytes, a longer one cut.
    static LanSearchReply fromDatagram(const QByteArray& datagram);

    // The 576 bytes as read.
    QByteArray record() const { return m_record; }
    // The fields' bytes up to their first NUL.
    QByteArray macBytes() const { return m_mac; }
    QByteArray nameBytes() const { return m_name; }
    QByteArray uidBytes() const { return m_uid; }
    QString mac() const { return QString::fromLatin1(m_mac); }
    QString name() const { return QString::fromLatin1(m_name); }
    QString uid() const { return QString::fromLatin1(m_uid); }

    // Any host on the LAN may answer: a record is taken only with a UID and
    // with nothing but printable ASCII (0x20 to 0x7E) in MAC, name and UID.
    bool isAcceptable() const;

private:
    QByteArray m_record;
    QByteArray m_mac;
    QByteArray m_name;
    QByteArray m_uid;
};

Q_DECLARE_METATYPE(LanSearchReply)

// Registers LanSearchReply for queued connections and QVariant; safe to call often.
void registerLanSearchReplyMetaType();
