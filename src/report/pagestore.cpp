// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/pagestore.h"

#include <QDir>
#include <QMutexLocker>
#include <QPagedPaintDevice>
#include <QPainter>
#include <cstring>

namespace vetcert {

namespace {

// The text near-edge check uses an inner sheet that is 15 mm smaller on each side.
constexpr double kNearEdgeMm = 15; // wider than any printer's unprintable edge
// This caps how many distinct near-edge texts are kept. Texts already kept still widen their boxes
// after the cap is reached.
constexpr size_t kNearEdgeTexts = 500;

template <typename T> void put(QByteArray& out, T value)
{
    // The value is written as raw bytes in the machine's own order; take() reads it back the same
    // way.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> bool take(const char*& at, const char* end, T* value)
{
    // take() refuses to read past `end`. On success it copies the value and moves `at` on by its
    // size.
    if (end - at < static_cast<qsizetype>(sizeof(T)))
        return false;
    std::memcpy(value, at, sizeof(T));
    at += sizeof(T);
    return true;
}

// A page as bytes: the number of items, then each item's kind, font, alignment, colour, pen width,
// box (mm, as laid out) and text (UTF-16).
void encode(const ReportPage& page, QByteArray& out)
{
    // The buffer is emptied but reused, so each page is encoded into the same array.
    out.resize(0);
    put(out, static_cast<quint32>(page.items.size()));
    for (const PageItem& item : page.items) {
        put(out, static_cast<quint8>(item.kind));
        put(out, item.font);
        put(out, static_cast<qint32>(item.alignment));
        put(out, static_cast<quint32>(item.color));
        put(out, item.penWidth);
        put(out, item.box.x());
        put(out, item.box.y());
        put(out, item.box.width());
        put(out, item.box.height());
        put(out, static_cast<quint32>(item.text.size()));
        // The text is stored as UTF-16 code units, 2 bytes each, after its length in units.
        out.append(reinterpret_cast<const char*>(item.text.utf16()), item.text.size() * 2);
    }
}

// Decoding fails on any field cut short, on a kind above 2, or on a text longer than the bytes
// left. It succeeds only when every byte is used.
bool decode(const QByteArray& bytes, ReportPage* page)
{
    const char* at = bytes.constData();
    const char* end = at + bytes.size();
    quint32 count = 0;
    if (!take(at, end, &count))
        return false;
    page->items.clear();
    page->items.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        PageItem item;
        quint8 kind = 0;
        qint32 alignment = 0;
        quint32 color = 0, length = 0;
        double x = 0, y = 0, w = 0, h = 0;
        if (!take(at, end, &kind) || !take(at, end, &item.font) || !take(at, end, &alignment) ||
            !take(at, end, &color) || !take(at, end, &item.penWidth) || !take(at, end, &x) || !take(at, end, &y) ||
            !take(at, end, &w) || !take(at, end, &h) || !take(at, end, &length) || kind > 2 ||
            end - at < static_cast<qsizetype>(length) * 2)
            return false;
        item.kind = static_cast<PageItem::Kind>(kind);
        item.alignment = alignment;
        item.color = color;
        item.box = QRectF(x, y, w, h);
        item.text.resize(length);
        // The length was checked against the remaining bytes just above, so length * 2 bytes are
        // available here.
        std::memcpy(item.text.data(), at, length * 2u);
        at += length * 2u;
        page->items.push_back(std::move(item));
    }
    return at == end;
}

} // namespace

PageStore::PageStore()
    : m_document(std::make_shared<ReportDocument>()),
      m_file(std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vetcert-pages-XXXXXX")))
{
    // If the temporary file cannot be opened, m_failed is set, so every later add() is refused.
    m_failed = !m_file->open();
}

// A store held in memory has no file and no offsets beyond the first; add() refuses it.
PageStore::PageStore(std::shared_ptr<const ReportDocument> document) : m_held(std::move(document)) {}

PageStore::~PageStore() = default;

bool PageStore::add(const ReportDocument& doc, const ReportPage& page)
{
    // Pages can be added only to a store on disk that has not failed.
    if (m_held || m_failed)
        return false;
    // One offset entry means no page has been kept yet, so the title and paper size are taken from
    // the first page's document.
    if (m_offsets.size() == 1) {
        m_document->title = doc.title;
        m_document->paperMm = doc.paperMm;
    }
    // Fonts keep their indexes: the document's table only grows, in the same order.
    for (qsizetype i = m_document->fontCount(); i < doc.fontCount(); ++i)
        m_document->fontIndex(doc.font(static_cast<quint16>(i)));
    // On A4 (210 × 297 mm) the inner area runs from 15 to 195 across and 15 to 282 down. A text
    // box not wholly inside it counts as near the edge.
    const QRectF inner = QRectF(QPointF(0, 0), doc.paperMm)
                             .marginsRemoved(QMarginsF(kNearEdgeMm, kNearEdgeMm, kNearEdgeMm, kNearEdgeMm));
    for (const PageItem& item : page.items) {
        if (item.kind != PageItem::Kind::Text || item.text.isEmpty() || inner.contains(item.box))
            continue;
        // A repeated text merges its new box into the box it already has. For example, boxes at
        // (5, 100) and (5, 200) give one box spanning both.
        auto known = m_nearEdgeIndex.constFind(item.text);
        if (known != m_nearEdgeIndex.cend()) {
            QRectF& box = m_nearEdge[*known].second;
            box = box.united(item.box);
        } else if (m_nearEdge.size() < kNearEdgeTexts) {
            m_nearEdgeIndex.insert(item.text, m_nearEdge.size());
            m_nearEdge.emplace_back(item.text, item.box);
        }
    }
    encode(page, m_buffer);
    // Each page is compressed on its own at level 1, so page() can read one page without the
    // others.
    const QByteArray packed = qCompress(m_buffer, 1);
    // On a short write, the offset is not pushed, so pageCount() does not count the page.
    if (m_file->write(packed) != packed.size()) {
        m_failed = true;
        return false;
    }
    // The next offset is the previous end plus this page's compressed size. For example, 0 → 812 →
    // 1630 for pages of 812 and 818 bytes.
    m_offsets.push_back(m_offsets.back() + packed.size());
    return true;
}

PageSink PageStore::sink()
{
    // The sink keeps a pointer to this store, so the store must outlive any run that uses the
    // sink.
    return [this](const ReportDocument& doc, const ReportPage& page) { return add(doc, page); };
}

int PageStore::pageCount() const
{
    // For a store on disk the count is offsets minus one, because the first entry is 0 for the
    // start of page 0.
    return m_held ? static_cast<int>(m_held->pages.size()) : static_cast<int>(m_offsets.size() - 1);
}

bool PageStore::page(int index, ReportPage* page) const
{
    // The index is checked against pageCount(), so m_offsets[index + 1] always exists below.
    if (index < 0 || index >= pageCount())
        return false;
    if (m_held) {
        *page = m_held->pages[static_cast<size_t>(index)];
        return true;
    }
    const qint64 at = m_offsets[static_cast<size_t>(index)];
    const qint64 size = m_offsets[static_cast<size_t>(index) + 1] - at;
    QByteArray packed;
    {
        QMutexLocker lock(&m_read);
        // The flush makes pages that were written but are still buffered visible to the read. The
        // mutex keeps readers from moving the shared file position under each other.
        if (!m_file->flush() || !m_file->seek(at))
            return false;
        packed = m_file->read(size);
        // Writing goes on at the end.
        m_file->seek(m_offsets.back());
    }
    // A short read, a failed uncompress or a malformed page each give false.
    return packed.size() == size && decode(qUncompress(packed), page);
}

QStringList PageStore::texts(int index) const
{
    QStringList out;
    ReportPage p;
    // A page that cannot be read gives an empty list.
    if (!page(index, &p))
        return out;
    for (const PageItem& item : p.items)
        if (item.kind == PageItem::Kind::Text)
            out << item.text;
    return out;
}

bool paintStoredPages(QPainter& painter, QPagedPaintDevice& device, const PageStore& store, int from, int to,
                      const PageUnderlay& underlay)
{
    ReportPage page;
    // One ReportPage is reused for every index. The callback returns nullptr when a page cannot be
    // read, which paintPageRange receives in place of that page.
    return paintPageRange(painter, device, store.document(), from, to, underlay,
                          [&](int index) { return store.page(index, &page) ? &page : nullptr; });
}

bool writeStoredPdf(const PageStore& store, const QString& path, QString* error, const PageUnderlay& underlay)
{
    PdfStream pdf(path, underlay);
    ReportPage page;
    bool ok = true;
    // Writing stops at the first page that cannot be read or added.
    for (int i = 0; i < store.pageCount() && ok; ++i)
        ok = store.page(i, &page) && pdf.add(store.document(), page);
    // A store with no pages still gets one page, the empty `page`, so the PDF is not written
    // without pages.
    if (store.pageCount() == 0)
        ok = pdf.add(store.document(), page);
    if (!pdf.finish() || !ok) {
        // The PDF writer's own error is preferred. The generic "cannot write" message is used only
        // when it gives none.
        if (error)
            *error = pdf.error().isEmpty() ? QStringLiteral("Не удалось записать файл %1").arg(path) : pdf.error();
        return false;
    }
    return true;
}

} // namespace vetcert
