#pragma once

#include <QColor>
#include <QObject>
#include <QString>

// Fixed colours, font family and brand flags for the pages, and the screen's
// pixel ratio.
class ScreenTools : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor titleBarBgColor READ titleBarBgColor NOTIFY titleBarBgColorChanged)
    Q_PROPERTY(QColor wgtBgColor READ wgtBgColor NOTIFY wgtBgColorChanged)
    Q_PROPERTY(QColor wgtTextColor READ wgtTextColor NOTIFY wgtTextColorChanged)
    Q_PROPERTY(QColor titleBarTextColor READ titleBarTextColor NOTIFY titleBarTextColorChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(QColor videoBgColor READ videoBgColor NOTIFY videoBgColorChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(bool isPellor READ isPellor NOTIFY isPellorChanged)
    Q_PROPERTY(bool isCorvane READ isCorvane NOTIFY isCorvaneChanged)
public:
    // Creates the object on the first call and returns the same pointer from then on; callers must
    // not delete it.
    static ScreenTools* instance();

    QColor titleBarBgColor() const { return QColor(QStringLiteral("#004EEB")); }
    QColor wgtBgColor() const { return QColor(QStringLiteral("#FFFFFF")); }
    QColor wgtTextColor() const { return QColor(QStringLiteral("#000000")); }
    QColor titleBarTextColor() const { return QColor(QStringLiteral("#FFFFFF")); }
    double scale() const { return 1.0; }
    QColor videoBgColor() const { return QColor(66, 66, 66); }
    QString fontFamily() const { return QStringLiteral("Microsoft YaHei UI"); }
    // The brand this build was made for (OCL_BRAND): PELLOR signs in with
    // the platform's own accounts, CORVANE through the partner's SDK.
    bool isPellor() const { return m_isPellor; }
    bool isCorvane() const { return !m_isPellor; }
    // Tests flip the brand before loading a page; both flags change and
    // both signals are emitted.
    Q_INVOKABLE void setBrandForTest(bool pellor);

    // DPI of the screen holding the focus window (else the primary) / 96;
    // 1.0 with a log line when it cannot be measured.
    Q_INVOKABLE double getCurrentDevicePixelRatio();

signals:
    // The values are constant, but QML warns about bindings to properties that have neither a
    // NOTIFY signal nor CONSTANT, so the signals belong to the property declarations.
    void titleBarBgColorChanged();
    void wgtBgColorChanged();
    void wgtTextColorChanged();
    void titleBarTextColorChanged();
    void scaleChanged();
    void videoBgColorChanged();
    void fontFamilyChanged();
    void isPellorChanged();
    void isCorvaneChanged();

private:
    ScreenTools();

    bool m_isPellor = false;
};
