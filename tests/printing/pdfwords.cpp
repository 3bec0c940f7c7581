// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/pdfwords.h"

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace vetcert::test {

std::vector<PdfWord> pdfWords(const QString& path, QString* error)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-bbox"_s, path, u"-"_s});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        if (error)
            *error = u"pdftotext failed on %1: %2"_s.arg(path, QString::fromUtf8(p.readAllStandardError()));
        return {};
    }
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>|<page )re"_s);
    constexpr double mmPerPt = 25.4 / 72;
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(u"<page"_s)) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
        text.replace(u"&amp;"_s, u"&"_s);
        words.push_back({page, text, m.captured(1).toDouble() * mmPerPt, m.captured(2).toDouble() * mmPerPt,
                         m.captured(3).toDouble() * mmPerPt, m.captured(4).toDouble() * mmPerPt});
    }
    return words;
}

std::vector<PdfWord> wordsNamed(const std::vector<PdfWord>& words, const QString& text, int page)
{
    std::vector<PdfWord> found;
    for (const PdfWord& w : words)
        if (w.page == page && w.text == text)
            found.push_back(w);
    return found;
}

} // namespace vetcert::test
