// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pageview.h"

#include "report/pagestore.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

namespace vetcert {

namespace {
// Used as the margin above the first sheet, between sheets (pageStep adds one per sheet) and on
// both sides of a sheet for the horizontal range.
constexpr int kGap = 12;          // pixels between the sheets and around them
// paintEvent scales by the screen's logical DPI over this value, so the page painter's units fill
// the sheet at any zoom.
constexpr double kDrawDpi = 1200; // the resolution the pages are laid out for, as on paper
// At most this many pages stay in m_cache; the page drawn least recently is dropped first.
constexpr size_t kCached = 6;     // pages kept read
} // namespace

// The painter is built from the store's document here, so a store must be given; the scroll ranges
// are set before the first show.
PageView::PageView(std::shared_ptr<const PageStore> store, QWidget* parent)
    : QAbstractScrollArea(parent), m_store(std::move(store)),
      m_painter(std::make_unique<PagePainter>(m_store->document(), kDrawDpi))
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    layoutScrollBars();
}

PageView::~PageView() = default;

int PageView::pageCount() const
{
    return m_store->pageCount();
}

QSizeF PageView::sheetPixels() const
{
    // Logical dots per inch over 25.4 mm per inch gives pixels per millimetre: at 96 DPI and zoom
    // 1, a 210 mm width is about 794 pixels. Width and height use their own DPI.
    const double perMm = logicalDpiX() / 25.4 * m_zoom;
    const QSizeF mm = m_store->document().paperMm;
    return QSizeF(mm.width() * perMm, mm.height() * logicalDpiY() / 25.4 * m_zoom);
}

double PageView::pageStep() const
{
    return sheetPixels().height() + kGap;
}

int PageView::currentPage() const
{
    if (pageCount() == 0)
        return 0;
    // The page whose step holds the viewport's middle: with a step of 1000, a value of 1500 and a
    // height of 600, the middle is 1800, which is index 1, so page 2. The clamp keeps the last
    // page for the space below it.
    const double middle = verticalScrollBar()->value() + viewport()->height() / 2.0;
    return std::clamp(static_cast<int>(middle / pageStep()) + 1, 1, pageCount());
}

void PageView::setCurrentPage(int page)
{
    if (page < 1 || page > pageCount())
        return;
    // Page p begins at (p - 1) steps. The scroll bar clamps the value to its range, so the last
    // pages may not reach the top of the view.
    verticalScrollBar()->setValue(static_cast<int>(std::lround((page - 1) * pageStep())));
    emit previewChanged();
}

void PageView::setZoomMode(ZoomMode mode)
{
    m_mode = mode;
    // The page is taken before the zoom changes, so the same page is still shown once the ranges
    // are laid out again.
    const int page = currentPage();
    if (mode != CustomZoom) {
        const QSizeF at1 = QSizeF(m_store->document().paperMm.width() * logicalDpiX() / 25.4,
                                  m_store->document().paperMm.height() * logicalDpiY() / 25.4);
        // Gaps on both sides are left out. FitToWidth uses the width ratio only; FitInView takes
        // the smaller ratio. The 0.05 floor keeps the zoom positive when the viewport is smaller
        // than the gaps.
        const QSize room = viewport()->size() - QSize(2 * kGap, 2 * kGap);
        qreal zoom = room.width() / at1.width();
        if (mode == FitInView)
            zoom = std::min(zoom, room.height() / at1.height());
        m_zoom = std::max<qreal>(0.05, zoom);
    }
    layoutScrollBars();
    setCurrentPage(page);
    viewport()->update();
    emit previewChanged();
}

void PageView::setZoomFactor(qreal factor)
{
    // The whole report must stay within the scroll bar's range.
    const double sheet = m_store->document().paperMm.height() * logicalDpiY() / 25.4;
    // The zoom at which all sheets together reach INT_MAX / 2 pixels, so the report's height still
    // fits the scroll bar's int range; 8 is the limit otherwise.
    const double most = (INT_MAX / 2.0) / std::max(1, pageCount()) / sheet;
    const int page = currentPage();
    m_zoom = std::clamp<qreal>(factor, 0.05, std::min(8.0, most));
    m_mode = CustomZoom;
    layoutScrollBars();
    setCurrentPage(page);
    viewport()->update();
    emit previewChanged();
}

void PageView::zoomIn(qreal factor)
{
    setZoomFactor(m_zoom * factor);
}

void PageView::zoomOut(qreal factor)
{
    setZoomFactor(m_zoom / factor);
}

void PageView::setUnderlay(PageUnderlay underlay)
{
    m_underlay = std::move(underlay);
    viewport()->update();
}

void PageView::updatePreview()
{
    viewport()->update();
}

void PageView::layoutScrollBars()
{
    const QSizeF sheet = sheetPixels();
    const double height = pageCount() * pageStep() + kGap;
    const QSize room = viewport()->size();
    verticalScrollBar()->setPageStep(room.height());
    // Content height less the view's height, never below 0; the height is capped before its
    // conversion to int.
    verticalScrollBar()->setRange(
        0, std::max(0, static_cast<int>(std::min<double>(INT_MAX / 2.0, height)) - room.height()));
    horizontalScrollBar()->setPageStep(room.width());
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(sheet.width()) + 2 * kGap - room.width()));
}

void PageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Fit modes compute the zoom again on every resize; a custom zoom keeps its factor and only
    // lays out the ranges.
    if (m_mode != CustomZoom)
        setZoomMode(m_mode);
    else
        layoutScrollBars();
}

void PageView::keyPressEvent(QKeyEvent* event)
{
    // Home and End go to the first and the last page; the other keys scroll as in any view.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        setCurrentPage(event->key() == Qt::Key_Home ? 1 : pageCount());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PageView::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    // Only vertical scrolling can change the current page.
    if (dy)
        emit previewChanged();
}

// The list is kept with the most recently drawn page first. A hit is moved to the front by splice,
// which keeps its node. A failed read caches nothing and returns nullptr, so the next paint reads
// it again.
const ReportPage* PageView::cachedPage(int index)
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (it->first == index) {
            if (it != m_cache.begin())
                m_cache.splice(m_cache.begin(), m_cache, it);
            return &m_cache.front().second;
        }
    ReportPage page;
    if (!m_store->page(index, &page))
        return nullptr;
    m_cache.emplace_front(index, std::move(page));
    if (m_cache.size() > kCached)
        m_cache.pop_back();
    return &m_cache.front().second;
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QSizeF sheet = sheetPixels();
    const double step = pageStep();
    const int top = verticalScrollBar()->value();
    // A sheet that fits with its gaps is centred; otherwise it follows the horizontal scroll bar.
    const double left = sheet.width() + 2 * kGap <= viewport()->width() ? (viewport()->width() - sheet.width()) / 2
                                                                        : kGap - horizontalScrollBar()->value();
    // The first sheet that can reach the viewport's top; the loop stops at the first sheet
    // starting below its bottom.
    const int first = std::max(0, static_cast<int>((top - kGap) / step));
    for (int i = first; i < pageCount(); ++i) {
        const double y = kGap + i * step - top;
        if (y > viewport()->height())
            break;
        const QRectF sheetRect(left, y, sheet.width(), sheet.height());
        // The blank sheet is filled before reading, so a page that fails to read still shows as a
        // white sheet.
        painter.fillRect(sheetRect, Qt::white);
        const ReportPage* page = cachedPage(i);
        if (!page)
            continue;
        painter.save();
        painter.setClipRect(sheetRect);
        painter.translate(sheetRect.topLeft());
        painter.scale(m_zoom, m_zoom); // the underlay draws at the screen's resolution
        if (m_underlay) {
            // The underlay's changes to the painter's state are undone before the page is drawn on
            // top.
            painter.save();
            m_underlay(painter);
            painter.restore();
        }
        // Applied after the zoom, so the page painter's units become pixels of the sheet at the
        // current zoom.
        painter.scale(logicalDpiX() / kDrawDpi, logicalDpiY() / kDrawDpi);
        painter.setRenderHint(QPainter::Antialiasing);
        m_painter->paint(painter, *page);
        painter.restore();
    }
}

} // namespace vetcert
