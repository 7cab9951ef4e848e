#pragma once

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <exception>

#include "csstokenizer.h"

#include "shell/abstractobject.h"

class QQmlContext;
class QQmlPropertyMap;

// A style sheet that cannot be read or has a format fault. Start-up stops on it.
class StyleSheetError : public std::exception
{
public:
    explicit StyleSheetError(const QString& message)
        : m_message(message), m_utf8(message.toUtf8()) {}
    QString message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Reads one style sheet per page and publishes each as a property map in the
// QML root context ("<Page>Style"); picture entries follow the pixel ratio.
// GUI thread only.
class PageStyleManager : public AbstractObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap mainWindowmainPageStyle READ mainWindowmainPageStyle NOTIFY mainWindowPageStyleChanged)
    Q_PROPERTY(QVariantMap deviceManagerPageStyle READ deviceManagerPageStyle NOTIFY deviceManagerPageStyleChanged)
    Q_PROPERTY(QVariantMap mainVideoPageStyle READ mainVideoPageStyle NOTIFY mainVideoPageStyleChanged)
public:
    explicit PageStyleManager(QObject* parent = nullptr);
    ~PageStyleManager() override;

    // Folder of the sheets; default ":/PageCss/CorvanePageStyle/".
    void setStyleFolder(const QString& folder) { m_styleFolder = folder; }
    QString styleFolder() const { return m_styleFolder; }
    // Context that receives the maps; default: the running program's root context.
    void setTargetContext(QQmlContext* context);

    // Reads and publishes every sheet; throws StyleSheetError on the first fault.
    void createInit() override;
    void afterPageLoadInit() override {}
    void bindDispatchObj(DispatchObj* hub) override { Q_UNUSED(hub) }
    void handleNotifyMessage(NotifyMessage* message) override;
    void appAboutToQuit() override {}

    // Puts every picture entry on the variant for this pixel ratio.
    void reselectImageStyles(double ratio);

    QVariantMap mainWindowmainPageStyle() const { return m_mainWindowmainPageStyle; }
    QVariantMap deviceManagerPageStyle() const { return m_deviceManagerPageStyle; }
    QVariantMap mainVideoPageStyle() const { return m_mainVideoPageStyle; }

    // Published maps in order of publication.
    QList<QQmlPropertyMap*> publishedMaps() const { return m_publishedMaps; }

signals:
    void mainWindowPageStyleChanged();
    void deviceManagerPageStyleChanged();
    void mainVideoPageStyleChanged();

private:
    using StyleMap = QMap<QString, QString>;
    struct Sheet
    {
        QString baseName;
        StyleMap page;
        StyleMap pairs;
    };
    Sheet readSheet(const QString& path, double ratio);
    void publish();

    QString m_styleFolder;
    QPointer<QQmlContext> m_context;
    bool m_contextGiven = false;
    CssTokenizer m_tokenizer;
    QMap<QString, StyleMap> m_pageStyles;
    QMap<QString, StyleMap> m_picturePairs;
    QList<QQmlPropertyMap*> m_publishedMaps;

    QVariantMap m_mainWindowmainPageStyle;
    QVariantMap m_deviceManagerPageStyle;
    QVariantMap m_mainVideoPageStyle;
};
