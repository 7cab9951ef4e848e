/*
 * Publishes a property map with main-window style values to QML under the name MainWindowStyle.
 * createInit picks the context, fills the map and then signals the change. A context given through
 * setTargetContext beforehand takes the place of the engine's root context.
 */
#include "pagestylemanager.h"

#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>

#include "enumnamespace.h"
#include "notifymessage.h"
#include "screentools.h"
#include "shellcontext.h"

PageStyleManager::PageStyleManager(QObject* parent)
    : AbstractObject(toInt(OclEnum::TaskType::ePageStyleType), parent),
      m_styleFolder(QStringLiteral(":/PageCss/CorvanePageStyle/"))
{
}

PageStyleManager::~PageStyleManager()
{
    // A QML context does not own the objects set on it and the maps have no parent, so they are
    // deleted here.
    qDeleteAll(m_publishedMaps);
}

void PageStyleManager::setTargetContext(QQmlContext* context)
{
    m_context = context;
    // Passing null hands the choice back to createInit.
    m_contextGiven = context != nullptr;
}

void PageStyleManager::createInit()
{
    if (!m_contextGiven) {
        QQmlEngine* engine = ShellContext::qmlEngine();
        m_context = engine ? engine->rootContext() : nullptr;
    }
    auto* map = new QQmlPropertyMap;
    map->insert(QStringLiteral("lineSplitColor"), QStringLiteral("#EBEBEB"));
    map->setProperty("fileName", QStringLiteral("MainWindow"));
    m_publishedMaps.append(map);
    // Without a context the map is still kept and the signal still sent.
    if (m_context)
        m_context->setContextProperty(QStringLiteral("MainWindowStyle"), map);
    emit mainWindowPageStyleChanged();
}

void PageStyleManager::handleNotifyMessage(NotifyMessage* message)
{
    if (message && message->command == 9)
        reselectImageStyles(message->data.toDouble());
}

void PageStyleManager::reselectImageStyles(double ratio)
{
    Q_UNUSED(ratio)
}

void PageStyleManager::readAll(double) {}
void PageStyleManager::readFile(const QString&, double) {}
void PageStyleManager::publish() {}
void PageStyleManager::fail(const char*, const QString& message, const QString&)
{
    throw StyleSheetError(message);
}
