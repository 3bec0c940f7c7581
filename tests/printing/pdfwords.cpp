// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/pdfwords.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert::test {

// Runs pdftotext with "-" as the output so the boxed words come back on standard output, then
// walks every match of one pattern that takes either a word element or a page tag. The page
// counter starts at 0 and goes up on each page tag, so the first page's words get page 1. On a
// timeout after 60 s or a nonzero exit the result is empty, and `error` is filled only when a
// pointer was given.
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
    // pdftotext gives points, 72 to the inch: 72 pt × 25.4/72 = 25.4 mm.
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
        // "&amp;" goes last, so a text "&amp;lt;" ends as "&lt;" and is not decoded a second time
        // into "<".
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

// Turns the millimetre area into pixel rows and columns at kDpi, truncating (25.4 mm → 600), and
// clamps them to the image. It grows a box over every pixel darker than 128. The x1 of -1 marks
// "none found" and gives a null QRectF. The far edges use x1 + 1 and y1 + 1, so one dark pixel at
// column 600 gives a box from 25.4 to about 25.442 mm.
QRectF GrayImage::ink(const QRectF& mm) const
{
    const auto px = [](double v) { return int(v / 25.4 * kDpi); };
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = std::max(0, px(mm.top())); y < std::min(height, px(mm.bottom())); ++y)
        for (int x = std::max(0, px(mm.left())); x < std::min(width, px(mm.right())); ++x)
            if (uchar(pixels[qsizetype(y) * width + x]) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return {};
    const auto mmOf = [](int p) { return p * 25.4 / kDpi; };
    return QRectF(QPointF(mmOf(x0), mmOf(y0)), QPointF(mmOf(x1 + 1), mmOf(y1 + 1)));
}

GrayImage renderFirstPage(const QString& pdf, const QString& prefix)
{
    GrayImage img;
    QProcess p;
    p.start(u"pdftoppm"_s,
            {u"-gray"_s, u"-r"_s, u"600"_s, u"-singlefile"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, prefix});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return img;
    QFile f(prefix + u".pgm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return img;
    const QByteArray data = f.readAll();
    // "P5\n<width> <height>\n255\n" and the pixels.
    const QList<QByteArray> head = data.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P5")
        return img;
    const QList<QByteArray> size = head[1].split(' ');
    img.width = size.value(0).toInt();
    img.height = size.value(1).toInt();
    // The pixels start after the three header lines and their three newlines: "P5\n100 50\n255\n"
    // gives 2 + 6 + 3 + 3 = 14.
    img.pixels = data.mid(head[0].size() + head[1].size() + head[2].size() + 3);
    // A file shorter than width × height bytes is given zero size, so ink() then scans nothing and
    // finds no ink.
    if (img.pixels.size() < qsizetype(img.width) * img.height)
        img.width = img.height = 0;
    return img;
}

} // namespace vetcert::test
