// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"
#include "report/reportlayout.h"
#include "report/reportrow.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <memory>

namespace vetcert {

/// Lays records out into pages: the group bands around the details, a new page whenever the next
/// band does not fit in the body, the page header at the top of every page with the values of the
/// record that begins the page, and the counts.
class ReportPaginator
{
public:
    /// `columns` names the values of the rows that will be added.
    ReportPaginator(ReportLayout layout, const QStringList& columns);
    Q_DISABLE_COPY_MOVE(ReportPaginator)

    /// Names the layout shows that are neither a column, a value of the run nor a count.
    QStringList unknownNames() const;

    /// Prints one record: the footer of the group it ends and the header of the group it begins,
    /// then its detail.
    void add(const ReportRow& row);
    /// Prints the footer of the last group and hands the document over.
    std::shared_ptr<ReportDocument> finish();

    /// Hands every page to the sink once it is full instead of keeping it; the document then holds
    /// only the page being laid out.
    void setPageSink(PageSink sink) { m_sink = std::move(sink); }
    /// False once the sink has failed.
    bool sinkOk() const { return m_sinkOk; }
    qint64 records() const { return m_records; }
    qint64 pages() const { return m_pages; }
    ReportLayout& layout() { return m_layout; }

    /// The width of a text in a font, in millimetres, measured at print resolution.
    double textWidth(quint16 font, const QString& text);

private:
    struct Slot
    {
        enum class Kind { Unknown, Column, Value, Count } kind = Kind::Unknown;
        int index = -1;
    };
    Slot slotOf(const QString& name);
    QVariant valueOf(const QString& name, const ReportRow& row);
    QVariant valueOf(Slot slot, const QString& name, const ReportRow& row);
    void print(ReportBand& band, const ReportRow& row);
    void startPage(const ReportRow& row);
    void place(const ReportBand& band, Tenths left, Tenths top, const ReportRow& row);
    quint16 fontOf(const ReportFont& font);

    /// A control as it prints while its band is unchanged: where its value comes from and its font.
    struct Prepared
    {
        Slot slot;
        quint16 font = 0;
        QRgb color = 0;
        int alignment = 0;
        QRectF box; // mm, within the band, sized and inset
    };
    const std::vector<Prepared>& prepared(const ReportBand& band);
    void emitPage();

    ReportLayout m_layout;
    PageSink m_sink;
    bool m_sinkOk = true;
    qint64 m_pages = 0;
    QHash<const ReportBand*, std::vector<Prepared>> m_prepared;
    QStringList m_columns;
    std::shared_ptr<ReportDocument> m_doc;
    std::vector<qint64> m_counts;
    QHash<QString, Slot> m_slots;
    std::vector<std::pair<ReportFont, quint16>> m_fonts;
    QHash<QPair<quint16, QString>, double> m_widths; // bounded: emptied when it holds kWidthsKept texts
    QHash<quint16, QFontMetricsF> m_metrics;
    QHash<quint16, double> m_lineHeights;
    QImage m_metricsDevice; // a device at print resolution for font metrics

    bool m_pageOpen = false;
    Tenths m_cursor = 0; // top of the next band within the body
    bool m_inGroup = false;
    QVariant m_groupKey;
    ReportRow m_lastRow;
    qint64 m_records = 0;
};

} // namespace vetcert
