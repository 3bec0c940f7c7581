// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"

#include <QAbstractScrollArea>
#include <list>
#include <memory>

namespace vetcert {

class PageStore;

/// The pages of a report one under another, as on paper: only the pages in view are read from their
/// store and drawn, so a report of any length opens and moves at once. Zoom 1 shows the sheet at its
/// real size on the screen.
class PageView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum ZoomMode { CustomZoom, FitToWidth, FitInView };

    explicit PageView(std::shared_ptr<const PageStore> store, QWidget* parent = nullptr);
    ~PageView() override;

    int pageCount() const;
    /// The page in the middle of the view (1-based).
    int currentPage() const;
    /// Shows the page from its top.
    void setCurrentPage(int page);

    ZoomMode zoomMode() const { return m_mode; }
    void setZoomMode(ZoomMode mode);
    qreal zoomFactor() const { return m_zoom; }
    void setZoomFactor(qreal factor);
    void zoomIn(qreal factor = 1.25);
    void zoomOut(qreal factor = 1.25);
    void fitToWidth() { setZoomMode(FitToWidth); }
    void fitInView() { setZoomMode(FitInView); }

    /// Drawn under every page; none by default.
    void setUnderlay(PageUnderlay underlay);
    /// Draws the pages in view again.
    void updatePreview();

signals:
    /// The current page, the zoom or the pages changed.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF sheetPixels() const; // one sheet at the current zoom
    double pageStep() const;    // a sheet and the gap under it
    void layoutScrollBars();
    /// The page, read from the store once and kept while it is among the last few drawn.
    const ReportPage* cachedPage(int index);

    std::shared_ptr<const PageStore> m_store;
    std::unique_ptr<PagePainter> m_painter;
    PageUnderlay m_underlay;
    ZoomMode m_mode = CustomZoom;
    qreal m_zoom = 1.0;
    std::list<std::pair<int, ReportPage>> m_cache;
};

} // namespace vetcert
