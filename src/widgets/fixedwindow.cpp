// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/fixedwindow.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

namespace vetcert::fixedwindow {

namespace {
constexpr Qt::WindowFlags kButtons =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// Widens the hand-laid `content` until the window's title is not cut, its controls kept centred,
// and fixes the window at that size.
void fitTitle(QWidget* window, QWidget* content)
{
    const int missing = titleWidth(window) - window->width();
    if (missing > 0) {
        for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->move(child->x() + missing / 2, child->y());
        content->setFixedSize(content->width() + missing, content->height());
    }
    if (window != content) {
        window->adjustSize();
        window->setFixedSize(window->size());
    }
}

// Keeps an MDI sub-window at its own size: the area maximises whatever window is activated after a
// maximised one, buttons or not. The sub-window has its title bar and frame only once it is in the
// area, so its size is settled when it is first shown there.
class SubWindowGuard : public QObject
{
public:
    SubWindowGuard(QMdiSubWindow* sub, QWidget* content) : QObject(sub), m_sub(sub), m_content(content)
    {
        // Connected before the area's own handlers, which it connects when the sub-window is added.
        connect(sub, &QMdiSubWindow::aboutToActivate, this, &SubWindowGuard::aboutToActivate);
        connect(sub, &QMdiSubWindow::windowStateChanged, this, &SubWindowGuard::stateChanged);
        sub->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == m_sub && !m_fitted && m_sub->mdiArea()) {
            m_fitted = true;
            fitTitle(m_sub, m_content);
        }
        return false;
    }

private:
    void aboutToActivate()
    {
        QMdiArea* area = m_sub->mdiArea();
        if (!area || area->testOption(QMdiArea::DontMaximizeSubWindowOnActivation))
            return;
        // The maximised window stays as it is and this one opens at its own size.
        area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
        QTimer::singleShot(0, area, [area] { area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, false); });
    }

    void stateChanged(Qt::WindowStates, Qt::WindowStates now)
    {
        if (now & (Qt::WindowMaximized | Qt::WindowMinimized))
            QTimer::singleShot(0, m_sub, [sub = m_sub] { sub->showNormal(); });
    }

    QMdiSubWindow* m_sub;
    QWidget* m_content;
    bool m_fitted = false;
};

QString titleOf(const QWidget* window)
{
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window);
        sub && sub->windowTitle().isEmpty() && sub->widget())
        return sub->widget()->windowTitle();
    return window->windowTitle();
}
} // namespace

void apply(QWidget* window, QWidget* content)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(window);
    window->setWindowFlags((sub ? Qt::SubWindow : Qt::Dialog) | kButtons);
    content->setFixedSize(content->size());
    if (sub)
        new SubWindowGuard(sub, content);
    else
        fitTitle(window, content);
}

bool isFixed(const QWidget* window)
{
    const Qt::WindowFlags flags = window->windowFlags();
    return flags.testFlag(Qt::CustomizeWindowHint) &&
           !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

int titleWidth(const QWidget* window)
{
    const QString title = titleOf(window);
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    const QStyle* style = window->style();
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(window)) {
        // The title bar as the sub-window lays it out: what is left for the title beside the icon and buttons.
        QStyleOptionTitleBar opt;
        opt.initFrom(sub);
        opt.subControls = QStyle::SC_All;
        opt.titleBarFlags = sub->windowFlags();
        opt.titleBarState = Qt::WindowActive;
        opt.icon = sub->windowIcon();
        opt.text = title;
        opt.fontMetrics = QFontMetrics(font);
        const int border = style->styleHint(QStyle::SH_TitleBar_NoBorder, &opt, sub) ? 0 : 4;
        const int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub);
        opt.rect = QRect(border, border, sub->width() - 2 * border, height - border);
        const QRect label = style->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarLabel, sub);
        return sub->width() - label.width() + opt.fontMetrics.horizontalAdvance(title) + 2;
    }
    // The desktop draws a top-level title, mostly in bold, beside the icon and the buttons; some
    // desktops keep minimise and maximise buttons whatever the flags say, so room is left for them too.
    font.setBold(true);
    const int bar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(font).horizontalAdvance(title) + 5 * bar;
}

} // namespace vetcert::fixedwindow
