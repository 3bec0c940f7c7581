// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/reportpaginator.h"

#include "report/fonts.h"

#include <QColor>

#include <QFontMetricsF>

namespace vetcert {

namespace {
// Font metrics are measured on an image at this resolution, so widths and line heights follow
// print sizes rather than the screen's.
constexpr int kMetricsDpi = 1200;
// The inset of ReportAlign::RightInset in tenths: 10 tenths is 1 mm.
constexpr Tenths kRightInset = 10; // "right, 1 mm in"
} // namespace

// m_lastRow starts with the column names but no values, so slotOf can resolve columns before the
// first row arrives. m_counts holds one zeroed total per layout count, in the same order.
ReportPaginator::ReportPaginator(ReportLayout layout, const QStringList& columns)
    : m_layout(std::move(layout)), m_columns(columns), m_doc(std::make_shared<ReportDocument>()),
      m_counts(m_layout.counts.size(), 0), m_metricsDevice(1, 1, QImage::Format_RGB32), m_lastRow(columns)
{
    m_doc->title = m_layout.title;
    m_doc->paperMm = QSizeF(toMm(m_layout.paperWidth), toMm(m_layout.paperHeight));
    // 1200 / 0.0254 = 47244.09, stored as 47244 dots per metre.
    const int dotsPerMetre = qRound(kMetricsDpi / 0.0254);
    m_metricsDevice.setDotsPerMeterX(dotsPerMetre);
    m_metricsDevice.setDotsPerMeterY(dotsPerMetre);
}

QStringList ReportPaginator::unknownNames() const
{
    QStringList unknown;
    auto* self = const_cast<ReportPaginator*>(this);
    // Resolving each name also caches its slot for the rest of the run.
    for (const QString& name : m_layout.sourceNames())
        if (self->slotOf(name).kind == Slot::Kind::Unknown)
            unknown << name;
    return unknown;
}

// Resolves a name once and caches the result, Unknown included. A count is tried first, then a
// column (case-insensitive through the row's index), then a run value. A name that is both a count
// and a column therefore shows the count.
ReportPaginator::Slot ReportPaginator::slotOf(const QString& name)
{
    auto it = m_slots.constFind(name);
    if (it != m_slots.cend())
        return *it;
    Slot s;
    // The loop stops at the first count whose name matches, so among counts sharing a name the
    // first wins.
    for (size_t i = 0; i < m_layout.counts.size() && s.kind == Slot::Kind::Unknown; ++i)
        if (m_layout.counts[i].name.compare(name, Qt::CaseInsensitive) == 0)
            s = {Slot::Kind::Count, static_cast<int>(i)};
    if (s.kind == Slot::Kind::Unknown) {
        const int column = m_lastRow.indexOf(name);
        if (column >= 0)
            s = {Slot::Kind::Column, column};
    }
    if (s.kind == Slot::Kind::Unknown) {
        // A value slot keeps no index; valueOf looks the key up again by name each time it is
        // shown.
        for (auto v = m_layout.values.cbegin(); v != m_layout.values.cend(); ++v)
            if (v.key().compare(name, Qt::CaseInsensitive) == 0)
                s = {Slot::Kind::Value, 0};
    }
    m_slots.insert(name, s);
    return s;
}

QVariant ReportPaginator::valueOf(const QString& name, const ReportRow& row)
{
    return valueOf(slotOf(name), name, row);
}

QVariant ReportPaginator::valueOf(Slot s, const QString& name, const ReportRow& row)
{
    switch (s.kind) {
    case Slot::Kind::Column:
        // A row with fewer values than the index gives an invalid value instead of reading past
        // its end.
        return s.index < row.columnCount() ? row.at(s.index) : QVariant();
    case Slot::Kind::Count:
        // Counts come back as qint64.
        return m_counts[static_cast<size_t>(s.index)];
    case Slot::Kind::Value:
        for (auto v = m_layout.values.cbegin(); v != m_layout.values.cend(); ++v)
            if (v.key().compare(name, Qt::CaseInsensitive) == 0)
                return v.value();
        return {};
    case Slot::Kind::Unknown:
        break;
    }
    return {};
}

void ReportPaginator::add(const ReportRow& row)
{
    // Example with group keys A, A, B: the first row opens group A (header only, nothing to
    // close), and the second continues it. The third prints the footer with the last A row, resets
    // the group counts, and prints B's header with the new row. The reset comes after the footer,
    // so the footer still shows the group's totals.
    if (!m_layout.groupOn.isEmpty()) {
        const QVariant key = valueOf(m_layout.groupOn, row);
        // The first row always breaks, because no group is open yet.
        const bool breaks = !m_inGroup || key != m_groupKey;
        if (breaks && m_inGroup && m_layout.groupFooter) {
            print(*m_layout.groupFooter, m_lastRow);
        }
        if (breaks) {
            if (m_inGroup)
                for (size_t i = 0; i < m_counts.size(); ++i)
                    if (m_layout.counts[i].resetAfterGroup)
                        m_counts[i] = 0;
            if (m_layout.groupHeader)
                print(*m_layout.groupHeader, row);
            m_groupKey = key;
            m_inGroup = true;
        }
    }
    // A detail shows the counts with itself counted.
    for (qint64& c : m_counts)
        ++c;
    print(m_layout.detail, row);
    // Kept so that a group footer, printed only when the next row or finish arrives, shows the
    // values of the group's last record.
    m_lastRow = row;
    ++m_records;
}

std::shared_ptr<ReportDocument> ReportPaginator::finish()
{
    if (m_inGroup && m_layout.groupFooter)
        print(*m_layout.groupFooter, m_lastRow);
    m_inGroup = false;
    // With a sink, the last page goes out here and the document is left without pages, so the
    // caller gets no pages back.
    if (m_sink && m_pageOpen) {
        emitPage();
        m_doc->pages.clear();
    }
    m_pageOpen = false;
    // The caller gets the built document and the paginator keeps a new empty one in its place.
    return std::exchange(m_doc, std::make_shared<ReportDocument>());
}

void ReportPaginator::emitPage()
{
    ReportPage& page = m_doc->pages.back();
    // After the first failure the sink is not called again; the run reads sinkOk to stop.
    if (m_sinkOk && !m_sink(*m_doc, page))
        m_sinkOk = false;
    // The page's storage stays for the next one.
    page.items.clear();
}

void ReportPaginator::print(ReportBand& band, const ReportRow& row)
{
    // The callback runs before the fit test, so a height it sets is the one that decides on a new
    // page.
    if (band.beforePrint) {
        BandPrinting printing{band, m_layout, row};
        band.beforePrint(printing);
    }
    // A band taller than the whole body still goes on a page of its own rather than nowhere.
    if (!m_pageOpen || (m_cursor > 0 && m_cursor + band.height > m_layout.body.h))
        startPage(row);
    // Example: with a body height of 2500, a cursor of 2400 and a band 200 high, 2600 exceeds
    // 2500, so startPage ran and the band lands at cursor 0.
    place(band, m_layout.area.x + m_layout.body.x, m_layout.area.y + m_layout.body.y + m_cursor, row);
    m_cursor += band.height;
}

void ReportPaginator::startPage(const ReportRow& row)
{
    // With a sink, the full page is handed over and its emptied entry is reused for the new page,
    // so the document holds one page. Without a sink, each page is appended.
    if (m_sink && m_pageOpen)
        emitPage();
    else
        m_doc->pages.emplace_back();
    ++m_pages;
    m_pageOpen = true;
    // The page header is placed at its own offset and does not move the cursor, so details start
    // at the body's top whatever the header's height.
    m_cursor = 0;
    // The header gets the row that opens the page: for a detail its own record, for a group footer
    // the previous group's last record.
    if (m_layout.pageHeader) {
        ReportBand& header = *m_layout.pageHeader;
        if (header.beforePrint) {
            BandPrinting printing{header, m_layout, row};
            header.beforePrint(printing);
        }
        place(header, m_layout.area.x + m_layout.pageHeaderX, m_layout.area.y + m_layout.pageHeaderY, row);
    }
}

quint16 ReportPaginator::fontOf(const ReportFont& font)
{
    // Linear search over the fonts seen so far; each distinct ReportFont is registered with the
    // document once.
    for (const auto& [f, index] : m_fonts)
        if (f == font)
            return index;
    const quint16 index = m_doc->fontIndex(font.toQFont());
    m_fonts.emplace_back(font, index);
    return index;
}

double ReportPaginator::textWidth(quint16 font, const QString& text)
{
    // Widths are cached per font index and text, and metrics are made once per font.
    const auto key = qMakePair(font, text);
    auto it = m_widths.constFind(key);
    if (it != m_widths.cend())
        return *it;
    auto metrics = m_metrics.constFind(font);
    if (metrics == m_metrics.cend())
        metrics = m_metrics.insert(font, QFontMetricsF(m_doc->font(font), &m_metricsDevice));
    // Device pixels to mm: an advance of 600 pixels at 1200 dpi is 600 × 25.4 / 1200 = 12.7 mm.
    const double mm = metrics->horizontalAdvance(text) * 25.4 / kMetricsDpi;
    // The texts that come again (units, dates, the same recipient on a page) are found here; the numbers
    // and names of a long register are each measured once, and keeping them all would make the memory of
    // a run grow with its length.
    constexpr qsizetype kWidthsKept = 8192;
    if (m_widths.size() >= kWidthsKept)
        m_widths.clear();
    m_widths.insert(key, mm);
    return mm;
}

// Returns the band's controls in millimetres, with slot, font, colour and alignment resolved,
// cached by the band's address. The vector keeps the order of band.controls, which place relies on
// by index.
const std::vector<ReportPaginator::Prepared>& ReportPaginator::prepared(const ReportBand& band)
{
    // A band whose callback may change its controls is prepared anew each time it prints.
    auto it = m_prepared.find(&band);
    if (it != m_prepared.end() && !band.beforePrint)
        return *it;
    if (it == m_prepared.end())
        it = m_prepared.insert(&band, {});
    std::vector<Prepared>& out = *it;
    out.clear();
    out.reserve(band.controls.size());
    for (const ReportControl& c : band.controls) {
        Prepared p;
        // Tenths to mm: a box at x 500 with width 300 becomes 50 mm and 30 mm.
        QRectF box(toMm(c.box.x), toMm(c.box.y), toMm(c.box.w), toMm(c.box.h));
        switch (c.kind) {
        case ReportControl::Kind::Text:
        case ReportControl::Kind::FixedText: {
            // A fixed text keeps an Unknown slot; its source is printed as it stands.
            if (c.kind == ReportControl::Kind::Text)
                p.slot = slotOf(c.source);
            p.font = fontOf(c.font);
            p.color = colorFromStored(c.font.color).rgba();
            if (c.sizedToFormat) {
                // A fixed text is sized by its own text, a value by the longest output of its
                // format.
                const QString widest = c.kind == ReportControl::Kind::Text ? c.format.widest() : c.source;
                box.setWidth(textWidth(p.font, widest));
                // Line heights are cached per font index, in mm at the same resolution as the
                // widths.
                auto h = m_lineHeights.constFind(p.font);
                if (h == m_lineHeights.cend())
                    h = m_lineHeights.insert(p.font, QFontMetricsF(m_doc->font(p.font), &m_metricsDevice).height() *
                                                         25.4 / kMetricsDpi);
                box.setHeight(*h);
            }
            switch (c.align) {
            case ReportAlign::Left:
                p.alignment = Qt::AlignLeft;
                break;
            case ReportAlign::Center:
                p.alignment = Qt::AlignHCenter;
                break;
            // Our formats print whole numbers only, so decimal alignment puts the last digit at the
            // box's right edge.
            case ReportAlign::Decimal:
            case ReportAlign::Right:
                p.alignment = Qt::AlignRight;
                break;
            // With the box above and not sized, the width goes from 30 to 29 mm, so the right edge
            // sits 1 mm in. Sized, the whole box moves from 50 to 49 mm.
            case ReportAlign::RightInset:
                p.alignment = Qt::AlignRight;
                // A box as wide as its widest text keeps that width, moved left: narrowed, it would cut
                // the first character of every widest text (a date's first digit).
                if (c.sizedToFormat)
                    box.translate(-toMm(kRightInset), 0);
                else
                    box.setWidth(box.width() - toMm(kRightInset));
                break;
            }
            break;
        }
        case ReportControl::Kind::Frame:
        case ReportControl::Kind::HLine:
            // Frames and lines draw in black whatever their font says, and their alignment stays
            // 0.
            p.color = QColor(Qt::black).rgba();
            break;
        }
        p.box = box;
        out.push_back(p);
    }
    return out;
}

// Adds one page item per control to the current page, offset by the band's position on the sheet.
// It runs after the band's callback, so the prepared list and band.controls have the same length
// and order.
void ReportPaginator::place(const ReportBand& band, Tenths left, Tenths top, const ReportRow& row)
{
    const std::vector<Prepared>& controls = prepared(band);
    // Items go to the page that is open, the last in the document.
    std::vector<PageItem>& items = m_doc->pages.back().items;
    const double dx = toMm(left), dy = toMm(top);
    for (size_t i = 0; i < controls.size(); ++i) {
        const ReportControl& c = band.controls[i];
        const Prepared& p = controls[i];
        PageItem item;
        switch (c.kind) {
        case ReportControl::Kind::Text:
        case ReportControl::Kind::FixedText:
            // A value whose format gives nothing, such as a zero date or integer, yields no item
            // at all.
            item.text = c.kind == ReportControl::Kind::Text ? c.format.apply(valueOf(p.slot, c.source, row)) : c.source;
            if (item.text.isEmpty())
                continue; // nothing to draw
            item.kind = PageItem::Kind::Text;
            item.font = p.font;
            item.alignment = p.alignment;
            break;
        case ReportControl::Kind::Frame:
        case ReportControl::Kind::HLine:
            item.kind = c.kind == ReportControl::Kind::Frame ? PageItem::Kind::Frame : PageItem::Kind::Line;
            item.penWidth = toMm(c.lineWidth);
            break;
        }
        item.color = p.color;
        // The band-relative box is moved by the band's origin in mm.
        item.box = p.box.translated(dx, dy);
        items.push_back(std::move(item));
    }
}

} // namespace vetcert
