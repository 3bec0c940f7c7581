// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/syntheticblank.h"

#include "certprint/certificatelayout.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert::test {

namespace {

struct Caption
{
    const char16_t* text;
    int x, y;  // dialog units of the certificate form
    bool lead; // the blank's own words, a writing line after them; otherwise a small caption under a line
};

// The blank's printed captions where the certificate form shows them.
constexpr Caption kCaptions[] = {
    {u"Выдано", 65, 235, true},
    {u"(наименование организации, предприятия, хозяйства, фермы,", 198, 245, false},
    {u"ф. и. о. владельца,", 238, 263, false},
    {u"юридический адрес)", 238, 280, false},
    {u"в том, что он(о) имеет ветеринарно-санитарные условия для", 65, 287, true},
    {u"(выращивания", 379, 297, false},
    {u"разведения, заготовки, переработки, изготовления, реализации и хранения)", 172, 311, false},
    {u"(указать ветеринарно-санитарные характеристики сырья, продукции, животных и др.)", 159, 327, false},
    {u"и выработки безопасной в ветеринарно-санитарном отношении", 65, 345, true},
    {u"(указать вид", 379, 355, false},
    {u"подконтрольной Госветслужбе продукции, сырья животного происхождения)", 162, 370, false},
    {u"с последующей поставкой", 65, 392, true},
    {u"(на экспорт, в торговую сеть,", 240, 400, false},
    {u"сеть общественного питания или для дальнейшей переработки)", 182, 415, false},
    {u"Настоящее удостоверение действительно только в оригинале до", 65, 438, true},
    {u"Удостоверение получил", 66, 467, true},
    {u"(ф. и. о. владельца или представителя объекта)", 198, 477, false},
    {u"Государственный ветеринарный инспектор", 294, 493, true},
    {u"М. П.", 102, 513, true},
    {u"(ф. и. о. , подпись)", 361, 540, false},
};

QPointF captionAt(const Caption& c)
{
    return {20 + (c.x - 65) * 0.36, 79 + (c.y - 235) * 0.63};
}

void drawMark(QPainter& p, QPointF at)
{
    p.drawLine(at - QPointF(4, 0), at + QPointF(4, 0));
    p.drawLine(at - QPointF(0, 4), at + QPointF(0, 4));
    p.drawEllipse(at, 1.5, 1.5);
}

} // namespace

QImage syntheticBlank(int dpi)
{
    const double pxPerMm = dpi / 25.4;
    QImage image(qRound(210 * pxPerMm), qRound(297 * pxPerMm), QImage::Format_RGB32);
    image.fill(Qt::white);
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pxPerMm, pxPerMm); // millimetres from here on

    QFont title(u"Liberation Sans"_s);
    title.setBold(true);
    title.setPixelSize(6); // mm, as the painter is scaled
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 54, 210, 8), Qt::AlignHCenter | Qt::AlignVCenter, u"ВЕТЕРИНАРНОЕ УДОСТОВЕРЕНИЕ"_s);

    // The issuer lines and the date of issue keep the lines of the layout's own places.
    p.setPen(QPen(Qt::black, 0.15));
    for (const CertificateControl& c : certificateControls()) {
        const QStringView source(c.source);
        if (!(source.startsWith(u"FR3:Z") || source == u"FR3:DAY" || source == u"FR3:MES" || source == u"FR3:GOD"))
            continue;
        const double x = toMm(c.builtIn.x), y = toMm(c.builtIn.y + c.builtIn.h);
        const double w = c.builtIn.w > 0 ? toMm(c.builtIn.w) : 12;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }

    // The blank's words in black with a writing line after them; the small captions in grey under a line
    // of their own, unless the words' line runs just above.
    QFont words(u"Liberation Sans"_s);
    words.setPixelSize(3);
    QFont small(u"Liberation Sans"_s);
    small.setPixelSize(2);
    QList<double> lineYs;
    for (const Caption& c : kCaptions) {
        const QPointF at = captionAt(c);
        const QString text = QString::fromUtf16(c.text);
        if (c.lead) {
            p.setFont(words);
            p.setPen(Qt::black);
            QRectF drawn;
            p.drawText(QRectF(at, QSizeF(190, 4)), Qt::AlignLeft | Qt::AlignTop, text, &drawn);
            if (text == u"М. П."_s)
                continue;
            const double y = at.y() + 3.4;
            p.setPen(QPen(Qt::black, 0.15));
            p.drawLine(QPointF(drawn.right() + 1, y), QPointF(195, y));
            lineYs << y;
            continue;
        }
        const double y = at.y() - 0.4;
        const bool under =
            std::any_of(lineYs.cbegin(), lineYs.cend(), [y](double l) { return y - l >= 0 && y - l < 3; });
        p.setPen(QPen(Qt::black, 0.15));
        if (!under) {
            p.drawLine(QPointF(20, y), QPointF(195, y));
            lineYs << y;
        }
        p.setFont(small);
        p.setPen(Qt::darkGray);
        // A caption's place is its top-left corner, as a control's on the form.
        p.drawText(QRectF(at, QSizeF(190, 3)), Qt::AlignLeft | Qt::AlignTop, text);
    }

    p.setPen(QPen(Qt::black, 0.25));
    p.setBrush(Qt::NoBrush);
    drawMark(p, kSyntheticMarkA);
    drawMark(p, kSyntheticMarkB);
    return image;
}

bool writeSyntheticBlankPng(const QString& path, int dpi)
{
    return syntheticBlank(dpi).save(path, "PNG");
}

bool writeSyntheticBlankPdf(const QString& path, int dpi)
{
    QPdfWriter writer(path);
    writer.setResolution(dpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    const QImage image = syntheticBlank(dpi);
    // The page is exactly A4 at the writer's resolution, so the picture is drawn pixel for pixel.
    p.drawImage(QRectF(0, 0, 210 * dpi / 25.4, 297 * dpi / 25.4), image);
    return p.end();
}

} // namespace vetcert::test
