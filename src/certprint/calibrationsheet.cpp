// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/calibrationsheet.h"

#include "certprint/printerprofile.h"
#include "report/fonts.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

constexpr double kPen = 0.15; // mm: fine enough to read a tenth of a millimetre against

// A line from (x1, y1) to (x2, y2), horizontal or vertical: a line item runs along its box's top
// edge, so a vertical stroke is drawn as a frame of no width.
PageItem stroke(double x1, double y1, double x2, double y2)
{
    PageItem item;
    item.kind = y1 == y2 ? PageItem::Kind::Line : PageItem::Kind::Frame;
    item.penWidth = kPen;
    item.color = QColor(Qt::black).rgba();
    item.box = QRectF(QPointF(x1, y1), QPointF(x2, y2));
    return item;
}

PageItem label(quint16 font, QRectF box, const QString& text, int alignment = Qt::AlignLeft)
{
    PageItem item;
    item.font = font;
    item.alignment = alignment;
    item.box = box;
    item.text = text;
    return item;
}

} // namespace

ReportDocument calibrationSheet(const PrintSettings& settings)
{
    ReportDocument doc;
    doc.title = u"Пробная печать"_s;
    ReportPage& page = doc.pages.emplace_back();
    ReportFont printFont = settings.font;
    if (printFont.face.isEmpty())
        printFont.face = u"Arial CYR"_s;
    const quint16 sample = doc.fontIndex(printFont.toQFont());
    const quint16 small = doc.fontIndex(ReportFont{u"Arial CYR"_s, 6, 0, 400, 204}.toQFont());
    const QRgb sampleColor = colorFromStored(printFont.color).rgba();

    // Rulers: a tick every millimetre, longer every 5 and numbered every 10; the numbers stand 5 mm
    // in, clear of the unprintable edge of common printers.
    const double width = doc.paperMm.width(), height = doc.paperMm.height();
    for (int i = 1; i < int(width); ++i) {
        const double len = i % 10 == 0 ? 4 : (i % 5 == 0 ? 2.5 : 1.5);
        page.items.push_back(stroke(i, 0, i, len));
        if (i % 10 == 0)
            page.items.push_back(label(small, QRectF(i - 5, 5, 10, 3), QString::number(i), Qt::AlignHCenter));
    }
    for (int i = 1; i < int(height); ++i) {
        const double len = i % 10 == 0 ? 4 : (i % 5 == 0 ? 2.5 : 1.5);
        page.items.push_back(stroke(0, i, len, i));
        if (i % 10 == 0)
            page.items.push_back(label(small, QRectF(5, i - 1.1, 10, 3), QString::number(i)));
    }
    for (int i = 0; i < kSettingsPairs; ++i) {
        const SheetPoint at = settings.at[size_t(i)];
        const double x = toMm(at.x), y = toMm(at.y), arm = toMm(kCrossArm);
        page.items.push_back(stroke(x - arm, y, x + arm, y));
        page.items.push_back(stroke(x, y - arm, x, y + arm));
        // The field's short name: values on one line of the blank stand close together.
        PageItem text = label(sample, QRectF(x, y, 40, 6), QString::fromUtf16(settingsPairs()[size_t(i)].value).mid(4));
        text.color = sampleColor;
        page.items.push_back(text);
    }
    // The printer's marks: far apart on both axes, each measured with a ruler from the left and top edges.
    const quint16 markFont = doc.fontIndex(ReportFont{u"Arial CYR"_s, 10, 0, 700, 204}.toQFont());
    QStringList expected;
    for (const CalibrationMark& mark : calibrationMarks()) {
        const double x = mark.at.x(), y = mark.at.y(), arm = toMm(kMarkArm);
        page.items.push_back(stroke(x - arm, y, x + arm, y));
        page.items.push_back(stroke(x, y - arm, x, y + arm));
        page.items.push_back(label(markFont, QRectF(x, y, 10, 5), QString::fromUtf16(mark.label)));
        expected << u"%1 - %2 и %3 мм"_s.arg(QString::fromUtf16(mark.label),
                                             QLocale(QLocale::Russian).toString(x, 'f', 1),
                                             QLocale(QLocale::Russian).toString(y, 'f', 1));
    }
    page.items.push_back(label(small, QRectF(25, 10, 180, 3),
                               u"Поправка принтера: измерьте линейкой расстояние от левого и от верхнего края листа до "
                               u"центров крестов (должно быть %1)"_s.arg(expected.join(u"; "_s))));
    return doc;
}

} // namespace vetcert
