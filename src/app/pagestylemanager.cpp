#include "app/pagestylemanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>

#include "records/notifymessage.h"
#include "shell/enumnamespace.h"
#include "shell/screentools.h"
#include "shell/shellcontext.h"

namespace {

const QString kPictureSuffix = QStringLiteral("_img");
const QString kSheetSuffix = QStringLiteral(".css");

QStringList pictureParts(const QString& raw)
{
    return raw.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The ordinary picture below ratio 1.25, else the high-density one (the last).
QString pickPicture(const QStringList& parts, double ratio)
{
    return ratio < 1.25 ? parts.first() : parts.last();
}

QString formatError(const QString& baseName, int line)
{
    return QStringLiteral("样式文件[%1]格式有误,行号[%2]").arg(baseName).arg(line);
}

} // namespace

PageStyleManager::PageStyleManager(QObject* parent)
    : AbstractObject(toInt(OclEnum::TaskType::ePageStyleType), parent),
      m_styleFolder(QStringLiteral(":/PageCss/CorvanePageStyle/"))
{
}

PageStyleManager::~PageStyleManager()
{
    // The context must not keep pointers to the maps once they are gone.
    if (m_context) {
        for (QQmlPropertyMap* map : qAsConst(m_publishedMaps))
            m_context->setContextProperty(map->property("fileName").toString() + QStringLiteral("Style"), QVariant());
    }
    qDeleteAll(m_publishedMaps);
}

void PageStyleManager::setTargetContext(QQmlContext* context)
{
    m_context = context;
    m_contextGiven = context != nullptr;
}

void PageStyleManager::createInit()
{
    if (!m_publishedMaps.isEmpty()) {
        qWarning() << "=====page styles already published";
        return;
    }
    if (!m_contextGiven) {
        QQmlEngine* engine = ShellContext::qmlEngine();
        m_context = engine ? engine->rootContext() : nullptr;
    }

    const double ratio = ScreenTools::instance()->getCurrentDevicePixelRatio();
    m_tokenizer.setLevel(QStringLiteral("CSS3.0"));

    // Everything is read before anything is published: a fault in any sheet
    // leaves the program without styles rather than with a partial set.
    QMap<QString, StyleMap> pages;
    QMap<QString, StyleMap> pairs;
    const QDir folder(m_styleFolder);
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        Sheet sheet = readSheet(folder.filePath(name), ratio);
        if (!sheet.pairs.isEmpty())
            pairs.insert(sheet.baseName, sheet.pairs);
        else
            pairs.remove(sheet.baseName);
        pages.insert(sheet.baseName, sheet.page);
    }
    m_pageStyles = pages;
    m_picturePairs = pairs;
    publish();
    emit mainWindowPageStyleChanged();
}

PageStyleManager::Sheet PageStyleManager::readSheet(const QString& path, double ratio)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString message = QStringLiteral("样式文件[%1]打不开").arg(fileName);
        qCritical().noquote() << "=====open style file error,error string==" << file.errorString() << message;
        throw StyleSheetError(message);
    }
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    Sheet sheet;
    sheet.baseName = fileName.endsWith(kSheetSuffix) ? fileName.left(fileName.size() - kSheetSuffix.size())
                                                     : fileName;
    m_tokenizer.reset();
    m_tokenizer.parse(text);

    QString pendingKey;
    int pendingLine = 0;
    for (;;) {
        const CssToken token = m_tokenizer.next();
        switch (token.kind) {
        case CssTokenKind::SelectorStart:
            if (token.text.mid(1) != sheet.baseName) {
                const QString message = formatError(sheet.baseName, token.line);
                qCritical().noquote() << "=====style first line error==" << (QLatin1Char('.') + sheet.baseName)
                                      << message;
                throw StyleSheetError(message);
            }
            break;
        case CssTokenKind::Property:
            if (!pendingKey.isEmpty()) {
                const QString message = formatError(sheet.baseName, token.line);
                qCritical().noquote() << "=====style format error==" << message;
                throw StyleSheetError(message);
            }
            pendingKey = token.text;
            pendingLine = token.line;
            break;
        case CssTokenKind::Value:
            if (pendingKey.isEmpty()) {
                const QString message = formatError(sheet.baseName, token.line);
                qCritical().noquote() << "=====style format error==" << message;
                throw StyleSheetError(message);
            }
            if (pendingKey.endsWith(kPictureSuffix)) {
                const QStringList parts = pictureParts(token.text);
                if (parts.isEmpty()) {
                    const QString message = formatError(sheet.baseName, token.line);
                    qCritical().noquote() << "=====style format error==" << message;
                    throw StyleSheetError(message);
                }
                sheet.pairs.insert(pendingKey, token.text);
                sheet.page.insert(pendingKey, pickPicture(parts, ratio));
            } else {
                sheet.page.insert(pendingKey, token.text);
            }
            pendingKey.clear();
            break;
        case CssTokenKind::End: {
            if (!pendingKey.isEmpty()) {
                const QString message = formatError(sheet.baseName, pendingLine);
                qCritical().noquote() << "=====style format error==" << message;
                throw StyleSheetError(message);
            }
            if (sheet.page.isEmpty()) {
                const QString message = QStringLiteral("样式文件[%1]是空文件").arg(fileName);
                qCritical().noquote() << "=====style file empty=" << message;
                throw StyleSheetError(message);
            }
            return sheet;
        }
        default:
            break; // comments, at-rules, rule ends
        }
    }
}

void PageStyleManager::publish()
{
    if (!m_context)
        qWarning() << "=====no QML context for the page styles";
    for (auto page = m_pageStyles.cbegin(); page != m_pageStyles.cend(); ++page) {
        auto* map = new QQmlPropertyMap;
        for (auto entry = page->cbegin(); entry != page->cend(); ++entry)
            map->insert(entry.key(), entry.value());
        map->setProperty("fileName", page.key());
        if (m_context)
            m_context->setContextProperty(page.key() + QStringLiteral("Style"), map);
        m_publishedMaps.append(map);
    }
}

void PageStyleManager::handleNotifyMessage(NotifyMessage* message)
{
    if (!message || message->command != NotifyCommand::PixelRatioChanged)
        return;
    bool ok = false;
    const double ratio = message->data.toDouble(&ok);
    if (!ok || ratio <= 0.0) {
        qWarning() << "=====pixel ratio message without a ratio" << message->data;
        return;
    }
    reselectImageStyles(ratio);
}

void PageStyleManager::reselectImageStyles(double ratio)
{
    for (QQmlPropertyMap* map : qAsConst(m_publishedMaps)) {
        const QString baseName = map->property("fileName").toString();
        const auto pairs = m_picturePairs.constFind(baseName);
        if (pairs == m_picturePairs.cend())
            continue;
        for (const QString& key : map->keys()) {
            if (!key.endsWith(kPictureSuffix))
                continue;
            const QStringList parts = pictureParts(pairs->value(key));
            if (parts.isEmpty())
                continue;
            const QString picture = pickPicture(parts, ratio);
            map->insert(key, picture);
            m_pageStyles[baseName].insert(key, picture);
        }
    }
}
