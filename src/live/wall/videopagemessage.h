#pragma once

#include <QObject>

#include "basedatastruct.h"

// The page state of one layout of a video wall: the page on show (1-based)
// and the number of pages. GUI thread only.
class VideoPageMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(int pageIndex READ pageIndex NOTIFY activePageIndexChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
public:
    // pageMode: the layout (VideoPageMode 0 to 3), fixed for the object's life.
    explicit VideoPageMessage(int pageMode, QObject* parent = nullptr);

    int type() const override { return 4; }
    // pageIndex 1, pageCount 0; emits nothing.
    void reset() override;

    int pageIndex() const { return m_pageIndex; }
    int pageCount() const { return m_pageCount; }
    int pageMode() const { return m_pageMode; }

    // Tiles per page of a layout: 1, 4, 9 or 64; 0 for an unknown layout.
    static int tilesPerPage(int pageMode);

public slots:
    // Store and emit, also when unchanged.
    void setActivePageIndex(int index);
    void setPageCount(int count);

signals:
    void activePageIndexChanged();
    void pageCountChanged();

private:
    int m_pageIndex = 1;
    int m_pageCount = 0;
    const int m_pageMode;
};
