// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/registericons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace vetcert::registericons {

namespace {
// The same drawing is rendered at 16 and 32 pixels on a transparent background, and both sizes go
// into one icon.
QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The drawing code always uses a 16-unit grid: at 32 pixels the factor is 2, so the point
        // (8, 8) lands on (16, 16).
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        // The painter is ended before the pixmap is added, so the drawing is finished when the
        // pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
} // namespace

QIcon expired()
{
    // The icon is drawn once, on the first call; later calls return the same static icon.
    static const QIcon icon = drawn([](QPainter& p) {
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(220, 30, 30));
        // A 14-unit disc leaves a 1-unit margin inside the 16-unit grid.
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // The cross runs from (5, 5) to (11, 11) and from (11, 5) to (5, 11), with round caps so
        // its ends are not cut square.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    });
    return icon;
}

QIcon expiresSoon()
{
    static const QIcon icon = drawn([](QPainter& p) {
        QPainterPath tri;
        // The triangle's apex is at the top centre and its base sits at 14.5, half a unit above
        // the bottom edge.
        tri.moveTo(8, 1);
        tri.lineTo(15, 14.5);
        tri.lineTo(1, 14.5);
        tri.closeSubpath();
        p.setPen(QPen(QColor(140, 90, 0), 1));
        p.setBrush(QColor(255, 190, 0));
        p.drawPath(tri);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        // The stroke and the dot below it form the exclamation mark.
        p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12.3));
    });
    return icon;
}

QIcon plus()
{
    static const QIcon icon = drawn([](QPainter& p) {
        p.setPen(QPen(QColor(0, 120, 0), 3));
        // Two 3-unit strokes cross at the centre (8, 8) and reach from 3 to 13.
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    });
    return icon;
}

QIcon edit()
{
    static const QIcon icon = drawn([](QPainter& p) {
        p.setPen(QPen(QColor(40, 40, 140), 1));
        p.setBrush(QColor(250, 210, 80));
        QPainterPath pencil;
        // A closed five-point outline forms the pencil, slanting from the lower left to the upper
        // right.
        pencil.moveTo(3, 13);
        pencil.lineTo(4, 10);
        pencil.lineTo(11, 3);
        pencil.lineTo(13, 5);
        pencil.lineTo(6, 12);
        pencil.closeSubpath();
        p.drawPath(pencil);
    });
    return icon;
}

QIcon minus()
{
    static const QIcon icon = drawn([](QPainter& p) {
        p.setPen(QPen(QColor(180, 0, 0), 3));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    });
    return icon;
}

QIcon query()
{
    static const QIcon icon = drawn([](QPainter& p) {
        QPainterPath funnel;
        // A closed six-point outline forms the funnel, wide at the top and narrowing to a stem.
        funnel.moveTo(1.5, 2);
        funnel.lineTo(14.5, 2);
        funnel.lineTo(9.5, 8);
        funnel.lineTo(9.5, 14);
        funnel.lineTo(6.5, 12);
        funnel.lineTo(6.5, 8);
        funnel.closeSubpath();
        p.setPen(QPen(QColor(30, 60, 120), 1));
        p.setBrush(QColor(110, 160, 230));
        p.drawPath(funnel);
    });
    return icon;
}

QIcon loadQuery()
{
    static const QIcon icon = drawn([](QPainter& p) {
        p.setPen(QPen(QColor(120, 90, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        // The body and the small tab above it form the folder.
        p.drawRect(QRectF(1.5, 5, 13, 9));
        p.drawRect(QRectF(1.5, 3, 5, 2));
    });
    return icon;
}

} // namespace vetcert::registericons
