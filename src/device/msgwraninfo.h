#pragma once

#include <QAbstractItemModel>
#include <QJsonObject>
#include <QList>
#include <QString>

// The alarm messages of one camera and day, page by page, as a flat list.
// Each reply is labelled with the generation of its query: an older one is
// dropped, the first of a newer one replaces the list, and the later ones add
// their page in page order unless it is held already. GUI thread only.
class MsgWranInfo : public QAbstractItemModel
{
    Q_OBJECT
    // Highest page held; 0 when empty.
    Q_PROPERTY(int lastPage READ lastPage NOTIFY msgInfoModelChanged)
public:
    enum Roles { ImgRole = 257, TypeRole = 258, DevRole = 259, DateRole = 260 };

    struct Record
    {
        int page = 0;
        QString dev;  // always empty
        QString img;  // an absolute http(s) URL, or ""
        QString type; // the event-type text
        QString date; // event date, a blank, event time
    };

    explicit MsgWranInfo(QObject* parent = nullptr);
    ~MsgWranInfo() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int lastPage() const;
    int generation() const { return m_generation; }
    QString uid() const { return m_uid; }
    const QList<Record*>& records() const { return m_records; }

    // Empties the list (one model reset, msgInfoModelChanged) and holds
    // generation from now on: replies of older ones are dropped.
    void clearMsgInfoList(int generation);

    // The text of an "event_type" value; "" for any other value.
    static QString typeText(int eventType);
    // The URL kept from "event_file_url": an absolute http or https URL with a host, else "".
    static QString pictureUrl(const QJsonValue& value);

signals:
    void msgInfoModelChanged();
    void isMsgPushChecked();

public slots:
    void setMsgInfoList(int iPage, QString uid, QJsonObject msgInfoList, int generation);

private:
    static QList<Record*> readPage(int page, const QJsonObject& msgInfoList);

    QList<Record*> m_records; // owned, in page order
    QString m_uid;
    int m_generation = 0;
};
