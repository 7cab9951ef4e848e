/*
 * Cuts one LAN search datagram into fixed-offset text fields and judges whether they may be used.
 * The record must have its full size before field() runs, because field() checks no bounds.
 */
#include "device/lansearchreply.h"

#include <algorithm>

namespace {

// The bytes of record[begin, end) up to the first NUL.
QByteArray field(const QByteArray& record, int begin, int end)
{
    const char* first = record.constData() + begin;
    const char* last = record.constData() + end;
    // Without a NUL, std::find returns last and the whole range is taken, so a field need not be
    // terminated.
    return QByteArray(first, int(std::find(first, last, '\0') - first));
}

bool isPrintable(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u <= 0x7e;
    });
}

} // namespace

LanSearchReply LanSearchReply::fromDatagram(const QByteArray& datagram)
{
    LanSearchReply reply;
    reply.m_record = datagram.left(kRecordSize);
    if (reply.m_record.size() < kRecordSize)
        reply.m_record.append(kRecordSize - reply.m_record.size(), '\0');
    reply.m_mac = field(reply.m_record, kMacOffset, kNameOffset);
    reply.m_name = field(reply.m_record, kNameOffset, kUidOffset);
    reply.m_uid = field(reply.m_record, kUidOffset, kRecordSize);
    return reply;
}

bool LanSearchReply::isAcceptable() const
{
    // An empty MAC or name passes, since all_of is true for no bytes; only the UID must be
    // present.
    return !m_uid.isEmpty() && isPrintable(m_mac) && isPrintable(m_name) && isPrintable(m_uid);
}

void registerLanSearchReplyMetaType()
{
    static const int id = qRegisterMetaType<LanSearchReply>("LanSearchReply");
    Q_UNUSED(id);
}
