// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/blanksheetview.h"

#include "report/reportpaginator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The sheet in tenths of a millimetre: 2100 × 2970 is 210 × 297 mm, the sheet that sizeHint draws,
// and the upper limit every pair starts with.
constexpr Tenths kSheetWidth = 2100;
constexpr Tenths kSheetHeight = 2970;
// Once 200 moves are held, pushUndo drops the oldest before adding the next.
constexpr size_t kUndoDepth = 200;

// The samples of these four sources reach the layout as whole numbers through toLongLong, not as
// strings; a text that is not a number becomes 0.
bool isNumber(QStringView source)
{
    return source == u"FR3:DAY" || source == u"FR3:GOD" || source == u"FR3:DAYDST" || source == u"FR3:GODDST";
}

} // namespace

// Every pair may move over the whole sheet until setLimits narrows it, and a sample page is laid
// out at once from the built-in settings.
BlankSheetView::BlankSheetView(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"BlankSheet"_s);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_low.fill(SheetPoint{0, 0});
    m_high.fill(SheetPoint{kSheetWidth, kSheetHeight});
    layOut();
}

void BlankSheetView::setPicture(const QImage& image, const QTransform& toSheet)
{
    m_image = image;
    m_toSheet = toSheet;
    m_cacheValid = false;
    // A pick cannot be mapped to picture pixels without a picture, so a pick under way is ended
    // and reported as cancelled.
    if (m_image.isNull() && m_picking) {
        endMarkPick();
        emit markPickCancelled();
    }
    update();
}

void BlankSheetView::setSettings(const PrintSettings& settings)
{
    m_settings = settings;
    layOut();
}

void BlankSheetView::setSampleTexts(const QHash<QString, QString>& texts)
{
    m_texts = texts;
    layOut();
}

void BlankSheetView::layOut()
{
    // The page printing would lay out from these settings and this row, so that what the operator
    // moves here lands on paper to the tenth of a millimetre.
    CertificateValues values;
    values.z5 = m_texts.value(u"Z5"_s);
    values.z6 = m_texts.value(u"Z6"_s);
    // The layout gets its own copy of the current settings.
    auto slot = std::make_shared<PrintSettings>(m_settings);
    QStringList columns;
    // Only the sources prefixed FR3: become report columns; the run's values (Z5, Z6) go in
    // through CertificateValues instead.
    for (const CertificateControl& c : certificateControls())
        if (QStringView(c.source).startsWith(u"FR3:"))
            columns << QString::fromUtf16(c.source);
    ReportRow row(columns);
    for (int i = 0; i < columns.size(); ++i) {
        const QString text = m_texts.value(columns[i]);
        // Cell i of the row belongs to columns[i], the same order the paginator was given.
        row.set(i, isNumber(columns[i]) ? QVariant(text.toLongLong()) : QVariant(text));
    }
    ReportPaginator paginator(certificateLayout(values, slot), columns);
    paginator.add(row);
    const std::shared_ptr<ReportDocument> doc = paginator.finish();
    // The page is kept so that setPosition can shift its boxes in place without laying out again.
    m_sample = *doc;
    // A value with no text prints nothing and so has no item: pair the items with the values printed.
    m_itemPair.clear();
    const auto& defs = certificateControls();
    // The i-th item of the page is paired with the i-th control whose formatted value is not
    // empty, the controls taken in the order certificateControls gives them.
    for (const CertificateControl& def : defs) {
        const QString source = QString::fromUtf16(def.source);
        const QVariant value = source.startsWith(u"FR3:"_s) ? row.value(source) : QVariant(m_texts.value(source));
        if (!def.format.apply(value).isEmpty())
            m_itemPair.push_back(def.pair);
    }
    // When the counts disagree, every item gets -1: the sample still draws, but pairAt finds
    // nothing and no box moves with its pair.
    if (m_sample.pages.empty() || m_sample.pages[0].items.size() != m_itemPair.size())
        m_itemPair.assign(m_sample.pages.empty() ? 0 : m_sample.pages[0].items.size(), -1);
    update();
}

// The boxes are shifted by the move instead of being laid out anew; from (500, 300) to (512, 295)
// tenths shifts them by (1.2, -0.5) mm.
void BlankSheetView::setPosition(int pair, SheetPoint at, bool undoable)
{
    // Out-of-range pairs, -1 included, are ignored.
    if (pair < 0 || pair >= kSettingsPairs)
        return;
    const SheetPoint from = m_settings.at[size_t(pair)];
    if (from == at)
        return;
    const QRectF before = pairRect(pair);
    m_settings.at[size_t(pair)] = at;
    const QPointF delta((at.x - from.x) / 10.0, (at.y - from.y) / 10.0);
    if (!m_sample.pages.empty()) {
        auto& items = m_sample.pages[0].items;
        for (size_t i = 0; i < items.size(); ++i)
            if (m_itemPair[i] == pair)
                items[i].box.translate(delta);
    }
    if (undoable)
        pushUndo(pair, from, at);
    // The repaint covers the old and the new place, with 3 px more for the dashed frame drawn 1 px
    // outside the pair.
    update(before.united(pairRect(pair)).toAlignedRect().adjusted(-3, -3, 3, 3));
}

void BlankSheetView::setLimits(int pair, SheetPoint low, SheetPoint high)
{
    if (pair < 0 || pair >= kSettingsPairs)
        return;
    // Limits never reach past the sheet: low is at least 0 and high at most the sheet's size.
    m_low[size_t(pair)] = {std::max<Tenths>(low.x, 0), std::max<Tenths>(low.y, 0)};
    m_high[size_t(pair)] = {std::min(high.x, kSheetWidth), std::min(high.y, kSheetHeight)};
}

SheetPoint BlankSheetView::limited(int pair, SheetPoint at) const
{
    const SheetPoint low = m_low[size_t(pair)], high = m_high[size_t(pair)];
    // std::clamp needs its lower bound not above its upper one, so a high below low is raised to
    // low; low x 300 and high x 200 put x at 300.
    return {std::clamp(at.x, low.x, std::max(low.x, high.x)), std::clamp(at.y, low.y, std::max(low.y, high.y))};
}

void BlankSheetView::setZoom(double zoom)
{
    // The zoom is kept between a quarter and four times true scale.
    zoom = std::clamp(zoom, 0.25, 4.0);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    m_cacheValid = false;
    updateGeometry();
    resize(sizeHint());
    update();
}

double BlankSheetView::pixelsPerMm() const
{
    // Logical dots per inch over 25.4 mm per inch, times the zoom: 96 dpi at zoom 1 gives about
    // 3.78 px per mm.
    return logicalDpiX() / 25.4 * m_zoom;
}

QPointF BlankSheetView::toWidget(QPointF mm) const
{
    return mm * pixelsPerMm();
}

QPointF BlankSheetView::toSheet(QPointF px) const
{
    return px / pixelsPerMm();
}

QSize BlankSheetView::sizeHint() const
{
    // The A4 sheet in pixels: at 96 dpi and zoom 1, 794 × 1123.
    return QSizeF(210 * pixelsPerMm(), 297 * pixelsPerMm()).toSize();
}

void BlankSheetView::selectPair(int pair)
{
    // The signal is emitted for -1 too, when a press lands on no sample.
    if (pair == m_selected)
        return;
    const QRectF before = pairRect(m_selected);
    m_selected = pair;
    update(before.united(pairRect(pair)).toAlignedRect().adjusted(-3, -3, 3, 3));
    emit selectionChanged(pair);
}

// The union of the boxes of every item of the pair, in mm; a null rectangle when the pair prints
// nothing or is -1.
QRectF BlankSheetView::pairRectMm(int pair) const
{
    QRectF r;
    if (pair < 0 || m_sample.pages.empty())
        return r;
    const auto& items = m_sample.pages[0].items;
    for (size_t i = 0; i < items.size(); ++i)
        if (m_itemPair[i] == pair)
            r = r.united(items[i].box);
    return r;
}

QRectF BlankSheetView::pairRect(int pair) const
{
    const QRectF mm = pairRectMm(pair);
    if (mm.isNull())
        return {};
    return QRectF(toWidget(mm.topLeft()), toWidget(mm.bottomRight()));
}

int BlankSheetView::pairAt(QPointF px) const
{
    if (m_sample.pages.empty())
        return -1;
    // The nearest of the boxes under the pointer: the issuer lines under the inspector lie in his box.
    const QPointF mm = toSheet(px);
    const auto& items = m_sample.pages[0].items;
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (m_itemPair[i] < 0 || !items[i].box.contains(mm))
            continue;
        const double d = std::abs(items[i].box.center().y() - mm.y());
        if (best < 0 || d < bestDistance) {
            best = m_itemPair[i];
            bestDistance = d;
        }
    }
    return best;
}

void BlankSheetView::pushUndo(int pair, SheetPoint from, SheetPoint to)
{
    // A move that ends where it began is not recorded.
    if (from == to)
        return;
    if (m_undo.size() >= kUndoDepth)
        m_undo.erase(m_undo.begin());
    m_undo.push_back({pair, from, to});
}

bool BlankSheetView::undo()
{
    if (m_undo.empty())
        return false;
    const Move move = m_undo.back();
    m_undo.pop_back();
    // setPosition restores the old point without the limits and without recording it again, yet
    // the move is reported as an operator's one.
    setPosition(move.pair, move.from);
    selectPair(move.pair);
    emit positionChanged(move.pair, move.from);
    return true;
}

void BlankSheetView::moveBy(int pair, SheetPoint origin, Tenths dx, Tenths dy)
{
    // The target is counted from `origin`, then limited; when the limit leaves the pair where it
    // is, as in a drag past the edge, nothing is drawn or reported.
    const SheetPoint to = limited(pair, {origin.x + dx, origin.y + dy});
    if (to == position(pair))
        return;
    // Not recorded here: the drag and the arrow keys record one move each for the whole action.
    setPosition(pair, to);
    emit positionChanged(pair, to);
}

void BlankSheetView::beginMarkPick()
{
    m_picking = true;
    setCursor(Qt::CrossCursor);
    setFocus();
}

void BlankSheetView::endMarkPick()
{
    m_picking = false;
    unsetCursor();
}

void BlankSheetView::setPickedMarks(const QList<QPointF>& sheetMm)
{
    m_marks = sheetMm;
    update();
}

void BlankSheetView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    const QPointF px = event->position();
    // The click in widget pixels becomes sheet mm and then picture pixels through the inverse of
    // m_toSheet; without a picture or an invertible transform, the pick stays open.
    if (m_picking) {
        bool invertible = false;
        const QTransform toPicture = m_toSheet.inverted(&invertible);
        if (!invertible || m_image.isNull())
            return;
        endMarkPick();
        emit markPicked(toPicture.map(toSheet(px)));
        return;
    }
    const int pair = pairAt(px);
    selectPair(pair);
    if (pair < 0)
        return;
    // The press point and the starting position are the base every move of this drag is counted
    // from.
    m_dragPair = pair;
    m_pressAt = px;
    m_dragOrigin = position(pair);
}

void BlankSheetView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF px = event->position();
    // Without a drag under way, the pointer only changes the cursor.
    if (m_dragPair < 0 || !(event->buttons() & Qt::LeftButton)) {
        updateCursor(px);
        return;
    }
    // Counted from the press, never added up move by move: rounding cannot creep.
    const QPointF delta = (px - m_pressAt) / pixelsPerMm() * 10.0;
    moveBy(m_dragPair, m_dragOrigin, Tenths(std::lround(delta.x())), Tenths(std::lround(delta.y())));
}

void BlankSheetView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragPair < 0)
        return QWidget::mouseReleaseEvent(event);
    // A whole drag is one move to take back.
    pushUndo(m_dragPair, m_dragOrigin, position(m_dragPair));
    m_dragPair = -1;
}

void BlankSheetView::updateCursor(QPointF px)
{
    // The cross cursor set by beginMarkPick stays during a pick.
    if (m_picking)
        return;
    if (pairAt(px) >= 0)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

bool BlankSheetView::event(QEvent* event)
{
    // Esc gives up a pick here; the form's own Esc (closing it) must not take the key first.
    if (event->type() == QEvent::ShortcutOverride && m_picking &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void BlankSheetView::keyPressEvent(QKeyEvent* event)
{
    if (m_picking && event->key() == Qt::Key_Escape) {
        endMarkPick();
        emit markPickCancelled();
        return;
    }
    Tenths dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    // Arrows are ignored with no pair chosen and during a drag, whose origin they would otherwise
    // leave behind.
    if (m_selected < 0 || m_dragPair >= 0)
        return QWidget::keyPressEvent(event);
    // Shift steps 10 tenths, 1 mm; otherwise 1 tenth.
    const Tenths step = event->modifiers() & Qt::ShiftModifier ? 10 : 1;
    const SheetPoint from = position(m_selected);
    moveBy(m_selected, from, dx * step, dy * step);
    // `from` is read before the move, so each key press is one move to undo; a press stopped by a
    // limit records nothing.
    pushUndo(m_selected, from, position(m_selected));
}

void BlankSheetView::paintEvent(QPaintEvent* event)
{
    const QSize size = sizeHint();
    const qreal ratio = devicePixelRatioF();
    // The cache is sized in device pixels and rebuilt after a zoom or picture change, or when the
    // device pixel ratio changes its size.
    if (!m_cacheValid || m_cache.size() != size * ratio) {
        // The picture is drawn once per zoom: a 300 dpi scan scaled at every drag would take longer
        // than a frame.
        m_cache = QPixmap(size * ratio);
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::white);
        if (!m_image.isNull()) {
            QPainter p(&m_cache);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const double perMm = pixelsPerMm();
            // Picture pixels become sheet mm through m_toSheet, then widget pixels through the
            // scale.
            p.setTransform(m_toSheet * QTransform::fromScale(perMm, perMm));
            p.drawImage(QPointF(0, 0), m_image);
        }
        m_cacheValid = true;
    }
    QPainter painter(this);
    const QRect dirty = event->rect();
    // The dark fill shows where the widget reaches past the sheet.
    painter.fillRect(dirty, palette().color(QPalette::Dark));
    // Only the part of the sheet the event asks for: a drag repaints two small boxes.
    const QRect onSheet = dirty.intersected(QRect(QPoint(0, 0), size));
    // The source rectangle is in the cache's device pixels, the target in widget pixels.
    painter.drawPixmap(onSheet, m_cache, QRectF(QPointF(onSheet.topLeft()) * ratio, QSizeF(onSheet.size()) * ratio));
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(QRectF(0, 0, size.width() - 1, size.height() - 1));

    if (!m_sample.pages.empty()) {
        painter.save();
        // The page is drawn only within the area the event asks for.
        painter.setClipRect(dirty);
        painter.scale(m_zoom, m_zoom);
        paintPage(painter, m_sample, m_sample.pages[0]);
        painter.restore();
    }
    if (m_selected >= 0) {
        QPen pen(QColor(0, 90, 220));
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(pairRect(m_selected).adjusted(-1, -1, 1, 1));
    }
    painter.setPen(QPen(QColor(220, 0, 0), 1.5));
    // Each mark is a red cross 16 px wide, the same at every zoom.
    for (const QPointF& mm : m_marks) {
        const QPointF c = toWidget(mm);
        painter.drawLine(c - QPointF(8, 0), c + QPointF(8, 0));
        painter.drawLine(c - QPointF(0, 8), c + QPointF(0, 8));
    }
}

} // namespace vetcert
