// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/syntheticblank.h"

#include "printing/certificatelayout.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace vetcert::test {

namespace {

struct Caption
{
    const char16_t* text;
    int x, y; // dialog units of the certificate form
};

// The blank's printed captions where the certificate form shows them.
constexpr Caption kCaptions[] = {
    {u"Выдано", 65, 235},
    {u"(наименование организации, предприятия, хозяйства, фермы,", 198, 245},
    {u"ф. и. о. владельца,", 238, 263},
    {u"юридический адрес)", 238, 280},
    {u"в том, что он(о) имеет ветеринарно-санитарные условия для", 65, 287},
    {u"(выращивания", 379, 297},
    {u"разведения, заготовки, переработки, изготовления, реализации и хранения)", 172, 311},
    {u"(указать ветеринарно-санитарные характеристики сырья, продукции, животных и др.)", 159, 327},
    {u"и выработки безопасной в ветеринарно-санитарном отношении", 65, 345},
    {u"(указать вид", 379, 355},
    {u"подконтрольной Госветслужбе продукции, сырья животного происхождения)", 162, 370},
    {u"с последующей поставкой", 65, 392},
    {u"(на экспорт, в торговую сеть,", 240, 400},
    {u"сеть общественного питания или для дальнейшей переработки)", 182, 415},
    {u"Настоящее удостоверение действительно только в оригинале до", 65, 438},
    {u"Удостоверение получил", 66, 467},
    {u"(ф. и. о. владельца или представителя объекта)", 198, 477},
    {u"Государственный ветеринарный инспектор", 294, 493},
    {u"М. П.", 102, 513},
    {u"(ф. и. о. , подпись)", 361, 540},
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

    p.setPen(QPen(Qt::black, 0.15));
    for (const CertificateControl& c : certificateControls()) {
        const double x = toMm(c.builtIn.x), y = toMm(c.builtIn.y + c.builtIn.h);
        const double w = c.builtIn.w > 0 ? toMm(c.builtIn.w) : 12;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }

    QFont small(u"Liberation Sans"_s);
    small.setPixelSize(2);
    p.setFont(small);
    p.setPen(Qt::darkGray);
    // A caption's place is its top-left corner, as a control's on the form.
    for (const Caption& c : kCaptions)
        p.drawText(QRectF(captionAt(c), QSizeF(190, 3)), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf16(c.text));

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
