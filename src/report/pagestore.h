// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QTemporaryFile>
#include <memory>
#include <vector>

namespace vetcert {

/// The pages of a finished report for the preview, printing and saving: kept on disk in a compact
/// form (each page compressed on its own, found by its offset), so that memory does not grow with the
/// number of pages and any page is read back in a moment. A small document may be held in memory as
/// it is instead.
class PageStore
{
public:
    /// An empty store on disk; pages are added by add(), on one thread, before any is read.
    PageStore();
    /// The pages of a document held in memory.
    explicit PageStore(std::shared_ptr<const ReportDocument> document);
    ~PageStore();
    Q_DISABLE_COPY_MOVE(PageStore)

    /// Appends a page laid out for `doc` (the sink of a run); false when the disk refused it.
    bool add(const ReportDocument& doc, const ReportPage& page);
    /// A sink that adds to this store.
    PageSink sink();

    /// The title, the sheet and the fonts of the pages; its own page list is empty for a store on disk.
    const ReportDocument& document() const { return m_held ? *m_held : *m_document; }
    int pageCount() const;
    /// Reads page `index` (0-based) into `page`; false when it cannot be read.
    bool page(int index, ReportPage* page) const;
    /// The texts of a page in drawing order (for tests and checks).
    QStringList texts(int index) const;
    /// The texts that come near an edge of the sheet (where a printer may not reach), each once with the
    /// box that holds all its places, in the order first printed; at most a few hundred.
    const std::vector<std::pair<QString, QRectF>>& nearEdge() const { return m_nearEdge; }
    /// Whether a page could not be kept (the disk refused it).
    bool failed() const { return m_failed; }
    /// Bytes on disk.
    qint64 diskBytes() const { return m_offsets.empty() ? 0 : m_offsets.back(); }

private:
    std::shared_ptr<const ReportDocument> m_held; // the document when held in memory
    std::shared_ptr<ReportDocument> m_document;   // the fonts, title and sheet of a store on disk
    std::unique_ptr<QTemporaryFile> m_file;
    std::vector<qint64> m_offsets{0}; // page i is at m_offsets[i] … m_offsets[i + 1]
    QByteArray m_buffer;              // the page being encoded, kept for the next
    bool m_failed = false;
    std::vector<std::pair<QString, QRectF>> m_nearEdge;
    QHash<QString, size_t> m_nearEdgeIndex;
    mutable QMutex m_read;
};

/// Paints pages `from` … `to` (1-based) of a store on a device already begun by the painter, a new page
/// before each but the first, each over the underlay when one is given; false when a page cannot be read.
bool paintStoredPages(QPainter& painter, QPagedPaintDevice& device, const PageStore& store, int from, int to,
                      const PageUnderlay& underlay = {});

/// Writes the pages of a store as a PDF file, page after page; false, with `error` set, when it cannot.
bool writeStoredPdf(const PageStore& store, const QString& path, QString* error = nullptr,
                    const PageUnderlay& underlay = {});

} // namespace vetcert
