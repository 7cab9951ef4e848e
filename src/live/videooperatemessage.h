#pragma once

#include <QObject>
#include <QString>

#include "basedatastruct.h"

// One tile of a video wall: its load state and tip text. GUI thread only.
class VideoOperateMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(int videoLoadStatus READ videoLoadStatus WRITE setVideoLoadStatus NOTIFY isVideoLoadStatusChanged)
    Q_PROPERTY(QString errorTips READ errorTips NOTIFY errorTipsChanged)
public:
    explicit VideoOperateMessage(QObject* parent = nullptr);

    int type() const override { return 3; }
    void reset() override;

    // 0 shown or idle, 1 loading, 2 failed.
    int videoLoadStatus() const { return m_videoLoadStatus; }
    // Stores and emits, also when unchanged.
    void setVideoLoadStatus(int status);

    QString errorTips() const { return m_errorTips; }
    // Stores and emits errorTipsChanged.
    Q_INVOKABLE void setErrorTips(const QString& msg);

signals:
    void isVideoLoadStatusChanged();
    void errorTipsChanged();
    // A snapshot of the tile's lens was saved under this file name.
    void captureImage(const QString& imagePath);

private:
    int m_videoLoadStatus = 0;
    QString m_errorTips;
};
