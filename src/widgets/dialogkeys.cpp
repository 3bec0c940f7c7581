// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dialogkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>

namespace vetcert::dialogkeys {

namespace {

// Sees the keys the window's controls left unused: they come up to the window after its children.
class KeyWatcher : public QObject
{
public:
    using Handler = std::function<bool(QKeyEvent*)>;
    KeyWatcher(QWidget* window, Handler handler) : QObject(window), m_handler(std::move(handler))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_handler(key)) {
            key->accept();
            return true;
        }
        return false;
    }

private:
    Handler m_handler;
};

bool plain(const QKeyEvent* key)
{
    return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void closeOnEscape(QWidget* window, std::function<void()> close)
{
    QPointer<QWidget> w = window;
    new KeyWatcher(window, [w, close = std::move(close)](QKeyEvent* key) {
        if (key->key() != Qt::Key_Escape || !plain(key) || !w)
            return false;
        if (close) {
            close();
            return true;
        }
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->close();
        else
            w->window()->close();
        return true;
    });
}

void enterPresses(QWidget* window, QAbstractButton* button)
{
    if (auto* push = qobject_cast<QPushButton*>(button))
        push->setDefault(true);
    QPointer<QWidget> w = window;
    QPointer<QAbstractButton> b = button;
    new KeyWatcher(window, [w, b](QKeyEvent* key) {
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !plain(key) || !w || !b)
            return false;
        // As in a dialog: a focused push button is pressed itself, anything else presses the default.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        QAbstractButton* pressed = focused && w->isAncestorOf(focused) ? focused : b.data();
        if (!pressed->isEnabled() || !pressed->isVisible())
            return true; // used up: Enter does nothing while its button cannot be pressed
        pressed->click();
        return true;
    });
}

} // namespace vetcert::dialogkeys
