// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/reporttestsupport.h"

#include "data/record.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert::test {

bool addRecord(Context& ctx, FileId file, const std::vector<std::pair<QString, QString>>& fields)
{
    DataFile& f = ctx.file(file);
    // prime must succeed before the buffer can be filled. A failure here returns false with
    // nothing inserted.
    if (f.prime() != Status::Ok)
        return false;
    const RecordRef rec = f.buffer();
    for (const auto& [name, value] : fields) {
        const int i = rec.def().fieldIndex(name);
        // A field name not in the record's definition gives index -1. setFromText returns a
        // non-empty string when the text cannot be stored. Either case stops before insert, so the
        // record is never written.
        if (i < 0 || !rec.setFromText(i, value).isEmpty())
            return false;
    }
    return f.insert() == Status::Ok;
}

std::vector<PdfWord> pdfWords(const QString& pdf)
{
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    // Waits up to 60 s. A timeout, a failed start or a non-zero exit all give an empty list.
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    static const QRegularExpression wordRe(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>|<page )re"_s);
    constexpr double mmPerPt = 25.4 / 72;
    std::vector<PdfWord> out;
    int page = 0;
    for (auto it = wordRe.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // Each page tag advances the counter before that page's words, so the first page's words
        // get page 1.
        if (m.captured(0).startsWith(u"<page"_s)) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(u"&quot;"_s, u"\""_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
        // &amp; is decoded last, so text such as "&amp;lt;" ends as "&lt;" and not as "<".
        text.replace(u"&amp;"_s, u"&"_s);
        out.push_back({page, m.captured(1).toDouble() * mmPerPt, m.captured(2).toDouble() * mmPerPt,
                       m.captured(3).toDouble() * mmPerPt, m.captured(4).toDouble() * mmPerPt, text});
    }
    return out;
}

const PdfWord* findWord(const std::vector<PdfWord>& words, const QString& text, const PdfWord* from)
{
    // from must point into words. The search starts at that word itself, so passing the previous
    // hit finds it again.
    auto it = from ? words.begin() + (from - words.data()) : words.begin();
    it = std::find_if(it, words.end(), [&](const PdfWord& w) { return w.text == text; });
    return it == words.end() ? nullptr : &*it;
}

std::vector<PdfWord> wordsRightOf(const std::vector<PdfWord>& words, const PdfWord& w, double tolerance)
{
    std::vector<PdfWord> out;
    for (const PdfWord& o : words)
        if (o.page == w.page && std::abs(o.y - w.y) < tolerance && o.x > w.x)
            out.push_back(o);
    std::sort(out.begin(), out.end(), [](const PdfWord& a, const PdfWord& b) { return a.x < b.x; });
    return out;
}

} // namespace vetcert::test
