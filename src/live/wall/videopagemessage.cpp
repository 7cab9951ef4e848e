/*
 * Holds the page index and count of one layout and maps layouts to tile capacities. The setters
 * store values unchecked, so the caller must keep the index within the count.
 */
#include "live/wall/videopagemessage.h"

VideoPageMessage::VideoPageMessage(int pageMode, QObject* parent) : QObject(parent), m_pageMode(pageMode)
{
    // The pages read the page object through the wall's property.
    static const bool registered = [] {
        qRegisterMetaType<VideoPageMessage*>("VideoPageMessage*");
        return true;
    }();
    Q_UNUSED(registered);
}

void VideoPageMessage::reset()
{
    m_pageIndex = 1;
    m_pageCount = 0;
}

int VideoPageMessage::tilesPerPage(int pageMode)
{
    switch (pageMode) {
    case 0:
        return 1;
    case 1:
        return 4;
    case 2:
        return 9;
    case 3:
        return 64;
    default:
        // Zero marks an unknown layout, so callers must test the result before dividing by it.
        return 0;
    }
}

void VideoPageMessage::setActivePageIndex(int index)
{
    m_pageIndex = index;
    emit activePageIndexChanged();
}

void VideoPageMessage::setPageCount(int count)
{
    m_pageCount = count;
    emit pageCountChanged();
}
