// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/reportdocument.h"

#include <QGlyphRun>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <array>

namespace vetcert {

// A linear search by QFont equality, so equal fonts share one entry; a new font is appended and
// its index is the table's size before the append.
quint16 ReportDocument::fontIndex(const QFont& font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i] == font)
            return static_cast<quint16>(i);
    m_fonts.push_back(font);
    return static_cast<quint16>(m_fonts.size() - 1);
}

QStringList ReportDocument::texts(int page) const
{
    QStringList out;
    // A page outside the document gives an empty list rather than failing.
    if (page < 0 || page >= static_cast<int>(pages.size()))
        return out;
    for (const PageItem& item : pages[static_cast<size_t>(page)].items)
        if (item.kind == PageItem::Kind::Text)
            out << item.text;
    return out;
}

void paintPage(QPainter& painter, const ReportDocument& doc, const ReportPage& page)
{
    // A new PagePainter at the device's own resolution for each call, so nothing learnt of the
    // fonts is kept from one page to the next.
    PagePainter(doc).paint(painter, page);
}

/// What a painter needs of one font: the font at the device's resolution as glyphs, and each
/// character's glyph and advance once looked up.
struct PagePainter::Face
{
    struct Glyph
    {
        quint32 index = 0;
        // An advance below zero marks an entry not filled in yet; index 0 doubles as the font
        // lacking the character.
        float advance = -1; // < 0: not looked up yet
    };
    using Block = std::array<Glyph, 256>;

    QFont font;
    QRawFont raw;
    bool glyphs = false; // false: every text is drawn through the font as a whole
    double ascent = 0;
    // 256 blocks of 256 glyphs cover every UTF-16 code unit; a block is made only when a character
    // of its high byte is first drawn. For example, U+0410 goes to block 0x04, slot 0x10.
    std::array<std::unique_ptr<Block>, 256> blocks; // by the character's high byte

    /// The glyph of a character; index 0 when the font has none.
    const Glyph& glyph(char16_t c)
    {
        std::unique_ptr<Block>& block = blocks[c >> 8];
        if (!block)
            block = std::make_unique<Block>();
        Glyph& g = (*block)[c & 0xFF];
        if (g.advance < 0) {
            const QChar ch(c);
            int n = 1;
            // When the raw font cannot map the character to exactly one glyph, the index is 0. The
            // advance of glyph 0 is still stored, so the lookup is not repeated.
            if (!raw.glyphIndexesForChars(&ch, 1, &g.index, &n) || n != 1)
                g.index = 0;
            QPointF advance;
            raw.advancesForGlyphIndexes(&g.index, &advance, 1, QRawFont::SeparateAdvances);
            g.advance = static_cast<float>(advance.x());
        }
        return g;
    }
};

PagePainter::PagePainter(const ReportDocument& doc, double dpi) : m_doc(doc), m_dpi(dpi) {}

PagePainter::~PagePainter() = default;

PagePainter::Face& PagePainter::face(QPainter& painter, quint16 font)
{
    // A picture (the pages of Qt's own preview) keeps texts as text; glyphs are for devices that draw.
    const QPaintEngine* engine = painter.paintEngine();
    const bool drawsGlyphs = engine && engine->type() != QPaintEngine::Picture;
    const double dpi = m_dpi > 0 ? m_dpi : painter.device()->logicalDpiY();
    // Raw fonts are sized in pixels for one resolution and are built only for devices that draw,
    // so every cached face is dropped when either changes.
    if (dpi != m_facesDpi || drawsGlyphs != m_facesGlyphs) {
        m_faces.clear();
        m_facesDpi = dpi;
        m_facesGlyphs = drawsGlyphs;
    }
    // The cache grows to the font's index on demand; entries stay empty until used.
    if (font >= m_faces.size())
        m_faces.resize(font + 1u);
    std::unique_ptr<Face>& f = m_faces[font];
    if (f)
        return *f;
    f = std::make_unique<Face>();
    f->font = m_doc.font(font);
    // For example, a 10 pt font at 1200 dpi gives 10 * 1200 / 72 = 166.67, which rounds to 167
    // pixels. A font without a point size gives 0 and is never drawn as glyphs.
    const double points = f->font.pointSizeF();
    // The pixel size the font takes on a device of this resolution: whole pixels.
    const int pixels = points > 0 ? qRound(points * dpi / 72.0) : 0;
    // The pixel size is set only for a fixed resolution; at the device's own resolution the point
    // size already maps to it.
    if (m_dpi > 0 && pixels > 0)
        f->font.setPixelSize(pixels);
    if (drawsGlyphs && pixels > 0) {
        f->raw = QRawFont::fromFont(f->font);
        f->raw.setPixelSize(pixels);
        // An invalid raw font leaves glyphs false, so its texts go through QPainter::drawText.
        f->glyphs = f->raw.isValid();
        f->ascent = f->raw.ascent();
    }
    return *f;
}

void PagePainter::drawText(QPainter& painter, const PageItem& item, const QRectF& box)
{
    Face& f = face(painter, item.font);
    const QString& text = item.text;
    bool glyphs = f.glyphs;
    double width = 0;
    if (glyphs) {
        // The buffers are members, so their storage is reused from text to text. Positions are
        // relative to the run's origin and are the running sum of advances, without kerning.
        m_glyphs.resize(static_cast<size_t>(text.size()));
        m_positions.resize(static_cast<size_t>(text.size()));
        for (qsizetype i = 0; i < text.size() && glyphs; ++i) {
            const char16_t c = text[i].unicode();
            // Control characters, the soft hyphen and surrogates take the text engine's own rules.
            if (c < 0x20 || c == 0xAD || QChar::isSurrogate(c)) {
                glyphs = false;
                break;
            }
            const Face::Glyph& g = f.glyph(c);
            // A single character that cannot be drawn as a glyph sends the whole text through the
            // text engine, not just that character.
            if (g.index == 0) { // a character the font lacks: the text engine falls back to another font
                glyphs = false;
                break;
            }
            m_glyphs[static_cast<size_t>(i)] = g.index;
            m_positions[static_cast<size_t>(i)] = QPointF(width, 0);
            width += g.advance;
        }
    }
    if (!glyphs) {
        painter.setFont(f.font);
        // Qt clips the text to the box when it does not fit.
        painter.drawText(box, item.alignment | Qt::AlignTop | Qt::TextSingleLine, text);
        return;
    }
    // Only the horizontal alignment is applied; the vertical is always the top. For example, a box
    // at x 10 and 50 wide holding a centred text 20 wide gives x = 10 + (50 - 20) / 2 = 25.
    double x = box.x();
    if (item.alignment & Qt::AlignRight)
        x = box.right() - width;
    else if (item.alignment & Qt::AlignHCenter)
        x = box.x() + (box.width() - width) / 2;
    QGlyphRun run;
    run.setRawFont(f.raw);
    run.setRawData(m_glyphs.data(), m_positions.data(), static_cast<int>(text.size()));
    run.setUnderline(f.font.underline());
    run.setStrikeOut(f.font.strikeOut());
    run.setOverline(f.font.overline());
    // As the text engine does: clipped to the box only when the text reaches out of it.
    const bool clip = width > box.width() + 0.5 || f.raw.ascent() + f.raw.descent() > box.height() + 0.5;
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    // The run's origin is the baseline: the box's top plus the font's ascent.
    painter.drawGlyphRun(QPointF(x, box.y() + f.ascent), run);
    if (clip)
        painter.restore();
}

void PagePainter::paint(QPainter& painter, const ReportPage& page)
{
    const QPaintDevice* device = painter.device();
    // Millimetres to device units: at 1200 dpi one mm is 1200 / 25.4 ≈ 47.24 units.
    const double sx = (m_dpi > 0 ? m_dpi : device->logicalDpiX()) / 25.4;
    const double sy = (m_dpi > 0 ? m_dpi : device->logicalDpiY()) / 25.4;
    QRgb textColor = 0;
    // The pen is set again only when the colour changes or a frame or line has replaced it, not
    // for every text.
    bool textPen = false; // whether the painter's pen is the plain pen of texts in textColor
    for (const PageItem& item : page.items) {
        const QRectF r(item.box.x() * sx, item.box.y() * sy, item.box.width() * sx, item.box.height() * sy);
        switch (item.kind) {
        case PageItem::Kind::Text:
            // Empty texts are skipped before the pen is touched.
            if (item.text.isEmpty())
                break;
            if (!textPen || item.color != textColor) {
                painter.setPen(QColor::fromRgba(item.color));
                textColor = item.color;
                textPen = true;
            }
            drawText(painter, item, r);
            break;
        case PageItem::Kind::Frame:
        case PageItem::Kind::Line: {
            QPen pen(QColor::fromRgba(item.color));
            // The pen width is scaled by the horizontal factor only, for lines and frames alike.
            pen.setWidthF(item.penWidth * sx);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            textPen = false;
            if (item.kind == PageItem::Kind::Frame)
                painter.drawRect(r);
            else
                painter.drawLine(r.topLeft(), r.topRight());
            break;
        }
        }
    }
}

QPageLayout sheetLayout(const ReportDocument& doc)
{
    // Zero margins put the device origin at the sheet's top-left corner, which the items'
    // millimetre coordinates assume.
    return QPageLayout(QPageSize(doc.paperMm, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

bool paintPageRange(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, int from, int to,
                    const PageUnderlay& underlay, const std::function<const ReportPage*(int index)>& pageAt)
{
    // One PagePainter for the whole range, so glyph lookups carry over from page to page.
    PagePainter pages(doc);
    for (int i = from; i <= to; ++i) {
        // `from` and `to` count from 1 and pageAt from 0. A null page ends the run with false,
        // leaving the pages before it painted. When `from` > `to`, nothing is painted and the
        // result is true.
        const ReportPage* page = pageAt(i - 1);
        if (!page)
            return false;
        // The device already has its first page once begun, so a new page comes only between
        // pages.
        if (i > from)
            device.newPage();
        if (underlay) {
            // Save and restore keep any change the underlay makes to the painter from reaching the
            // page's items.
            painter.save();
            underlay(painter);
            painter.restore();
        }
        pages.paint(painter, *page);
    }
    return true;
}

void paintPages(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, int from, int to,
                const PageUnderlay& underlay)
{
    // The result is dropped: this callback never returns null.
    paintPageRange(painter, device, doc, from, to, underlay,
                   [&doc](int index) { return &doc.pages[static_cast<size_t>(index)]; });
}

// Nothing is opened here; the writer and painter are made at the first add(), so a stream given no
// page writes no file.
PdfStream::PdfStream(const QString& path, const PageUnderlay& underlay) : m_path(path), m_underlay(underlay) {}

PdfStream::~PdfStream()
{
    // Ends the painter if finish() was not called, so the file is still closed.
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

bool PdfStream::add(const ReportDocument& doc, const ReportPage& page)
{
    // After a failure every later add() returns false without touching the file.
    if (m_failed)
        return false;
    if (!m_writer) {
        m_writer = std::make_unique<QPdfWriter>(m_path);
        // The painter's coordinates are then 1/1200 inch. The sheet size and title come from the
        // first page's document only.
        m_writer->setResolution(1200);
        m_writer->setPageLayout(sheetLayout(doc));
        m_writer->setTitle(doc.title);
        m_writer->setCreator(QStringLiteral("vetcert"));
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get())) {
            m_failed = true;
            m_error = QStringLiteral("Не удалось записать файл %1").arg(m_path);
            return false;
        }
    } else if (!m_writer->newPage()) {
        m_failed = true;
        m_error = QStringLiteral("Не удалось записать файл %1").arg(m_path);
        return false;
    }
    // The PagePainter is remade when a different document (by address) comes, since its faces
    // index that document's font table; pages of the same document keep the cached glyphs.
    if (m_doc != &doc) {
        m_pagePainter = std::make_unique<PagePainter>(doc);
        m_doc = &doc;
    }
    if (m_underlay) {
        m_painter->save();
        m_underlay(*m_painter);
        m_painter->restore();
    }
    m_pagePainter->paint(*m_painter, page);
    ++m_pages;
    return true;
}

bool PdfStream::finish()
{
    // Released first: it holds a reference to a document that may not outlive this call.
    m_pagePainter.reset();
    // With no page added, or when begin() failed, there is nothing to end; the result is whether a
    // failure was recorded.
    if (!m_painter || !m_painter->isActive())
        return !m_failed;
    // A failure to end sets the message only when none was set before, so the first error is the
    // one reported.
    if (!m_painter->end() && !m_failed) {
        m_failed = true;
        m_error = QStringLiteral("Не удалось записать файл %1").arg(m_path);
    }
    return !m_failed;
}

bool writePdf(const ReportDocument& doc, const QString& path, QString* error, const PageUnderlay& underlay)
{
    PdfStream pdf(path, underlay);
    for (const ReportPage& page : doc.pages)
        if (!pdf.add(doc, page))
            break;
    if (doc.pages.empty()) {
        // A document without pages still makes a file, as it always did: one blank sheet.
        ReportPage blank;
        pdf.add(doc, blank);
    }
    if (pdf.finish())
        return true;
    if (error)
        *error = pdf.error();
    return false;
}

} // namespace vetcert
