/*
 * Holds message records sorted by page and shows them as a flat, one-column item model. A reply
 * enters through setMsgInfoList, which first settles by generation whether to drop it, replace the
 * list or add a page; readPage then turns the JSON into records, with typeOf, textOf and
 * pictureUrl reducing missing or odd values to fixed results. The records belong to the model, so
 * pointers taken from records() die with the next reset.
 */
#include "device/msgwraninfo.h"

#include <QJsonArray>
#include <QUrl>
#include <QtDebug>

#include <algorithm>
#include <cmath>

MsgWranInfo::MsgWranInfo(QObject* parent) : QAbstractItemModel(parent) {}

MsgWranInfo::~MsgWranInfo()
{
    qDeleteAll(m_records);
}

QModelIndex MsgWranInfo::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= m_records.size() || column != 0)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex MsgWranInfo::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int MsgWranInfo::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_records.size();
}

int MsgWranInfo::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant MsgWranInfo::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= m_records.size() || index.column() != 0)
        return QVariant();
    const Record* r = m_records.at(index.row());
    switch (role) {
    case ImgRole:
        return r->img;
    case TypeRole:
        return r->type;
    case DevRole:
        return r->dev;
    case DateRole:
        return r->date;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> MsgWranInfo::roleNames() const
{
    return {{ImgRole, "img"}, {TypeRole, "type"}, {DevRole, "dev"}, {DateRole, "date"}};
}

// Reading the last record is enough because setMsgInfoList keeps the records in page order.
int MsgWranInfo::lastPage() const
{
    return m_records.isEmpty() ? 0 : m_records.last()->page;
}

void MsgWranInfo::clearMsgInfoList(int generation)
{
    beginResetModel();
    qDeleteAll(m_records);
    m_records.clear();
    m_uid.clear();
    m_generation = generation;
    endResetModel();
    emit msgInfoModelChanged();
}

QString MsgWranInfo::typeText(int eventType)
{
    switch (eventType) {
    case 0:
        return QStringLiteral("移动侦测告警");
    case 3:
        return QStringLiteral("人体感应告警");
    case 5:
        return QStringLiteral("电池电量低告警");
    case 7:
        return QStringLiteral("声音侦测告警");
    case 100:
        return QStringLiteral("人脸侦测告警");
    case 101:
        return QStringLiteral("电梯呼叫告警");
    case 102:
        return QStringLiteral("人形侦测告警");
    case 103:
        return QStringLiteral("猫咪侦测告警");
    case 104:
        return QStringLiteral("狗狗侦测告警");
    case 200:
        return QStringLiteral("有人出现");
    case 201:
        return QStringLiteral("有人逗留");
    case 202:
        return QStringLiteral("门铃呼叫");
    case 203:
        return QStringLiteral("门铃强拆告警");
    default:
        return QString();
    }
}

QString MsgWranInfo::pictureUrl(const QJsonValue& value)
{
    if (!value.isString())
        return QString();
    const QString text = value.toString();
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QString();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QString();
    return text;
}

namespace {

QString textOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The type text of "event_type": absent is 0; anything but a whole number gives "".
QString typeOf(const QJsonObject& o)
{
    const QJsonValue v = o.value(QStringLiteral("event_type"));
    // Only an absent key counts as type 0; a JSON null is not undefined, so it falls to the number
    // test and gives an empty text.
    if (v.isUndefined())
        return MsgWranInfo::typeText(0);
    if (!v.isDouble())
        return QString();
    const double d = v.toDouble();
    // JSON numbers arrive as doubles. 3.0 passes and becomes 3, 3.5 fails the floor test, and the
    // 1e9 bound keeps the value within int, since casting a double outside that range is
    // undefined.
    if (std::floor(d) != d || std::fabs(d) > 1e9)
        return QString();
    return MsgWranInfo::typeText(static_cast<int>(d));
}

} // namespace

// Returns new records that the caller must put into m_records or delete. A missing or non-array
// list gives no records, and entries that aren't objects are skipped, so a page can hold fewer
// records than the reply has entries.
QList<MsgWranInfo::Record*> MsgWranInfo::readPage(int page, const QJsonObject& msgInfoList)
{
    QList<Record*> out;
    const QJsonArray list = msgInfoList.value(QStringLiteral("warn_msg_list")).toArray();
    for (const QJsonValue& v : list) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        auto* r = new Record;
        r->page = page;
        r->img = pictureUrl(o.value(QStringLiteral("event_file_url")));
        r->type = typeOf(o);
        r->date = textOf(o, "event_date") + QLatin1Char(' ') + textOf(o, "event_time");
        out.append(r);
    }
    return out;
}

void MsgWranInfo::setMsgInfoList(int iPage, QString uid, QJsonObject msgInfoList, int generation)
{
    if (generation < m_generation) {
        qInfo().noquote() << QStringLiteral("MsgWranInfo: page %1 of an earlier query dropped").arg(iPage);
        return;
    }
    if (generation > m_generation) {
        // The first answer of a newer query replaces everything, whichever page it is; an empty
        // one leaves an empty list.
        QList<Record*> records = readPage(iPage, msgInfoList);
        beginResetModel();
        qDeleteAll(m_records);
        m_records = records;
        m_uid = uid;
        m_generation = generation;
        endResetModel();
        emit msgInfoModelChanged();
        return;
    }
    // Rejects a repeated answer, which would show the same messages twice. A page that came
    // without records leaves no trace, so it doesn't count as held and passes here again.
    const bool held =
        std::any_of(m_records.cbegin(), m_records.cend(), [iPage](const Record* r) { return r->page == iPage; });
    if (held) {
        qInfo().noquote() << QStringLiteral("MsgWranInfo: page %1 held already, dropped").arg(iPage);
        return;
    }
    // The same generation is the same camera and day.
    QList<Record*> records = readPage(iPage, msgInfoList);
    // Finds the first row of a later page. With rows of pages 1, 1, 3 and two records for page 2,
    // at is 2; they take rows 2 and 3, and page 3 moves to row 4.
    int at = 0;
    while (at < m_records.size() && m_records.at(at)->page < iPage)
        ++at;
    // beginInsertRows needs a last row not before the first, so an empty page must skip it.
    if (!records.isEmpty()) {
        beginInsertRows(QModelIndex(), at, at + records.size() - 1);
        for (int i = 0; i < records.size(); ++i)
            m_records.insert(at + i, records.at(i));
        endInsertRows();
    }
    emit msgInfoModelChanged();
}
