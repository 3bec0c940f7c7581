// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRectF>
#include <QRgb>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPageLayout;
class QPagedPaintDevice;
class QPdfWriter;

namespace vetcert {

/// One thing drawn on a page, in millimetres from the sheet's top-left corner.
struct PageItem
{
    enum class Kind : quint8 { Text, Frame, Line };
    Kind kind = Kind::Text;
    quint16 font = 0;  // index into the document's fonts
    int alignment = 0; // Qt::Alignment of a text within its box; Y is always the top
    QRgb color = 0xFF000000;
    double penWidth = 0; // frames and lines, mm
    QRectF box;          // mm; a line runs along the top edge
    QString text;
};

struct ReportPage
{
    std::vector<PageItem> items;
};

/// The pages of a report, independent of any device: painted onto the preview's printer, a real
/// printer or a PDF file at the device's own resolution.
class ReportDocument
{
public:
    QString title;
    QSizeF paperMm{210, 297};
    std::vector<ReportPage> pages;

    /// Index of a font in the document's table, adding it when new.
    quint16 fontIndex(const QFont& font);
    const QFont& font(quint16 index) const { return m_fonts[index]; }
    qsizetype fontCount() const { return static_cast<qsizetype>(m_fonts.size()); }

    /// The texts of a page in drawing order (for tests and checks).
    QStringList texts(int page) const;

private:
    std::vector<QFont> m_fonts;
};

/// Paints one page with the painter's device at its full resolution; the device's origin is the
/// sheet's top-left corner.
void paintPage(QPainter& painter, const ReportDocument& doc, const ReportPage& page);

/// Paints the pages of one document, one after another, keeping what it learnt of each font (glyphs
/// and their advances at the resolution drawn at) from text to text and page to page.
class PagePainter
{
public:
    /// `dpi` is the resolution of the painter's coordinates; 0: the device's own.
    explicit PagePainter(const ReportDocument& doc, double dpi = 0);
    ~PagePainter();
    Q_DISABLE_COPY_MOVE(PagePainter)

    /// Paints the page with the painter's origin at the sheet's top-left corner.
    void paint(QPainter& painter, const ReportPage& page);

private:
    struct Face;
    Face& face(QPainter& painter, quint16 font);
    void drawText(QPainter& painter, const PageItem& item, const QRectF& box);

    const ReportDocument& m_doc;
    double m_dpi;
    double m_facesDpi = 0;                      // the resolution the faces were made for
    bool m_facesGlyphs = false;                 // and whether they draw glyphs
    std::vector<std::unique_ptr<Face>> m_faces; // by font index
    std::vector<quint32> m_glyphs;              // of the text being drawn, kept for the next
    std::vector<QPointF> m_positions;
};

/// The document's sheet without margins, in millimetres.
QPageLayout sheetLayout(const ReportDocument& doc);

/// What is drawn under every page before its items (a picture of the blank form, for the eye only):
/// called with the painter's device origin at the sheet's top-left corner at the device's resolution.
using PageUnderlay = std::function<void(QPainter& painter)>;

/// Paints pages `from` … `to` (1-based) on a device already begun by the painter, a new page before each
/// but the first, each over the underlay when one is given.
void paintPages(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, int from, int to,
                const PageUnderlay& underlay = {});
/// The same for pages laid out by `doc`'s layout and given one at a time by `pageAt` (0-based index; null when
/// the page cannot be had, which ends the painting with false).
bool paintPageRange(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc, int from, int to,
                    const PageUnderlay& underlay, const std::function<const ReportPage*(int index)>& pageAt);

/// A PDF file written page by page as the pages come: a page is painted when it is added and nothing
/// of it is kept, so the memory does not grow with the number of pages.
class PdfStream
{
public:
    PdfStream(const QString& path, const PageUnderlay& underlay = {});
    ~PdfStream();
    Q_DISABLE_COPY_MOVE(PdfStream)

    /// Paints the page on a new sheet; the file is begun at the first page with the document's sheet
    /// and title. False, with error() set, when the file cannot be written.
    bool add(const ReportDocument& doc, const ReportPage& page);
    /// Ends the file; false, with error() set, when it could not be written whole. A stream that got
    /// no page writes no file.
    bool finish();
    int pages() const { return m_pages; }
    QString error() const { return m_error; }

private:
    QString m_path;
    PageUnderlay m_underlay;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<PagePainter> m_pagePainter;
    const ReportDocument* m_doc = nullptr;
    int m_pages = 0;
    bool m_failed = false;
    QString m_error;
};

/// Receives each page as soon as it is laid out; the page is reused for the next one once the call
/// returns.
using PageSink = std::function<bool(const ReportDocument& doc, const ReportPage& page)>;

/// Writes the document as a PDF file, over the underlay when one is given; false, with `error` set, when
/// the file cannot be written.
bool writePdf(const ReportDocument& doc, const QString& path, QString* error = nullptr,
              const PageUnderlay& underlay = {});

} // namespace vetcert
