// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/placement.h"

#include "widgets/fixedwindow.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace placement {

namespace {
const QString kYes = u"Yes"_s;
const QString kNo = u"No"_s;

QString yesNo(bool b)
{
    return b ? kYes : kNo;
}

// The screen that holds the most of `frame`, or the one nearest to it when it is on none.
const QScreen* nearestScreen(const QRect& frame)
{
    const QScreen* best = nullptr;
    qint64 bestShare = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    const QPoint c = frame.center();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const QRect common = g.intersected(frame);
        const qint64 share = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        const qint64 dx = std::max({g.left() - c.x(), 0, c.x() - g.right()});
        const qint64 dy = std::max({g.top() - c.y(), 0, c.y() - g.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (share > bestShare || (bestShare == 0 && share == 0 && distance < bestDistance)) {
            best = screen;
            bestShare = share;
            bestDistance = distance;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

// Where the window may be: the MDI area's viewport for a sub-window (as if it needed no scroll
// bars), the available part of the nearest screen for a top-level window.
QRect roomFor(const QWidget* window)
{
    if (window->isWindow()) {
        const QScreen* screen = nearestScreen(QRect(window->pos(), window->size()));
        return screen ? screen->availableGeometry() : QRect();
    }
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->mdiArea()) {
        // An area not shown yet has no size of its own to go by.
        const QMdiArea* area = sub->mdiArea();
        if (!area->isVisible())
            return {};
        // The area's scroll bars take their room when another window reaches beyond it.
        QSize room = area->maximumViewportSize();
        QRect others;
        for (const QMdiSubWindow* other : area->subWindowList())
            if (other != sub && other->isVisible() && !other->isMinimized())
                others |= other->geometry();
        const QStyle* style = area->style();
        const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        if (others.right() >= room.width())
            room.rheight() -= bar;
        if (others.bottom() >= room.height())
            room.rwidth() -= bar;
        return QRect(QPoint(0, 0), room);
    }
    return window->parentWidget() ? window->parentWidget()->rect() : QRect();
}

// The frame's edges around a window: as the desktop drew them once the window was shown, or
// reckoned from a title bar and a thin border before that.
QMargins decorationsOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (!window->isWindow() || frame != inner || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {border, title, border, border};
}

} // namespace

void keepInside(QWidget* window, bool resizable)
{
    const QMargins edges = decorationsOf(window);
    const QRect room = roomFor(window);
    if (room.isEmpty())
        return;
    if (resizable) {
        // Never smaller than the window in a sub-window allows: what was cut off could not be reached.
        QSize minimum = window->minimumSize();
        if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window); sub && sub->widget())
            minimum = minimum.expandedTo(sub->minimumSizeHint());
        const QSize fit = window->size().boundedTo(room.size().shrunkBy(edges)).expandedTo(minimum);
        if (fit != window->size())
            window->resize(fit);
    }
    // pos() is where the frame's top-left corner is, for a top-level window as for a child.
    const QRect frame(window->pos(), window->size().grownBy(edges));
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    if (QPoint(x, y) != frame.topLeft())
        window->move(x, y);
}

void makeRoomFor(QMdiSubWindow* sub)
{
    QMdiArea* area = sub->mdiArea();
    if (!area || !area->isVisible())
        return;
    QWidget* frame = area->window();
    if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    const QMargins edges = decorationsOf(sub);
    const QSize wanted = sub->size().grownBy(edges);
    const QSize room = area->maximumViewportSize();
    const QSize missing(std::max(0, wanted.width() - room.width()), std::max(0, wanted.height() - room.height()));
    if (missing.width() == 0 && missing.height() == 0)
        return;
    frame->resize(frame->size() + missing);
    // Only as far as the screen allows: what does not fit then is shrunk or scrolled.
    keepInside(frame, true);
}

void restore(QWidget* window, SettingsFile& settings, const QString& procedure, bool resizable)
{
    const QString maximize = settings.value(procedure, inikey::Maximize).toString();
    if (maximize != kYes && maximize != kNo)
        return; // keep the designed position and size
    // A fixed window is never maximised or minimised, whatever an earlier version stored for it.
    const bool fixed = fixedwindow::isFixed(window);
    const bool max = maximize == kYes && !fixed;
    const bool min = settings.value(procedure, inikey::Minimize).toString() == kYes && !fixed;
    if (window->isMaximized() && !max)
        window->showNormal();
    bool ok1 = false, ok2 = false;
    const int x = settings.value(procedure, inikey::XPos).toInt(&ok1);
    const int y = settings.value(procedure, inikey::YPos).toInt(&ok2);
    if (ok1 && ok2)
        window->move(x, y);
    if (resizable) {
        const int w = settings.value(procedure, inikey::Width).toInt(&ok1);
        const int h = settings.value(procedure, inikey::Height).toInt(&ok2);
        if (ok1 && ok2 && w > 0 && h > 0)
            window->resize(w, h);
    }
    // A placement stored on a larger screen, or in a larger frame, would open out of sight.
    keepInside(window, resizable);
    if (max)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    if (min)
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

void save(const QWidget* window, SettingsFile& settings, const QString& procedure, bool resizable)
{
    const bool max = window->isMaximized();
    const bool min = window->isMinimized();
    settings.setValue(procedure, inikey::Maximize, yesNo(max));
    settings.setValue(procedure, inikey::Minimize, yesNo(min));
    if (max || min) {
        for (const QString& k : {inikey::XPos, inikey::YPos, inikey::Width, inikey::Height})
            settings.remove(procedure, k);
    } else {
        settings.setValue(procedure, inikey::XPos, window->x());
        settings.setValue(procedure, inikey::YPos, window->y());
        if (resizable) {
            settings.setValue(procedure, inikey::Width, window->width());
            settings.setValue(procedure, inikey::Height, window->height());
        } else {
            settings.remove(procedure, inikey::Width);
            settings.remove(procedure, inikey::Height);
        }
    }
    settings.sync();
}

} // namespace placement
} // namespace vetcert
