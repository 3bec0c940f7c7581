// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/entryform.h"

#include "data/store.h"
#include "widgets/formhistory.h"
#include "widgets/placement.h"
#include "widgets/recordcopy.h"
#include "widgets/recordedit.h"
#include "widgets/viewmode.h"
#include "widgets/windowregistry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The field as an entry shows it: numbers blank when zero, dates as dd.mm.yyyy, texts without trailing blanks.
QString entryText(const RecordRef& r, int field)
{
    switch (r.def().field(field).type) {
    case FieldType::Decimal:
    case FieldType::Long:
        return r.isBlank(field) ? QString() : r.displayText(field);
    case FieldType::Text:
    case FieldType::Date:
        return r.displayText(field);
    }
    return {};
}

// An entry that only shows a value (the register's date): never where the focus should come back to.
bool isReadOnlyEntry(const QWidget* w)
{
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    return edit && edit->isReadOnly();
}

bool canTakeFocus(const QWidget* w)
{
    return w->isEnabled() && w->isVisibleTo(w->window()) && (w->focusPolicy() & Qt::TabFocus);
}
} // namespace

EntryForm::EntryForm(Context& context, FileId file, Request request, QString procedure, QWidget* parent)
    : QWidget(parent), m_context(context), m_fileId(file), m_request(request), m_procedure(std::move(procedure))
{
    setObjectName(m_procedure);
    // The record as stored, before a form fills in anything of its own (the issuer lines, say): what a
    // merge with another operator's save compares both sides with.
    m_edit = new RecordEdit(context, file, this);
    connect(m_edit, &RecordEdit::bufferChanged, this, &EntryForm::showRecord);
    connect(m_edit, &RecordEdit::mergeSettled, this, [this] {
        if (m_groupOpen && !m_result)
            focusFirstField();
    });
    // Keys of every form: Esc cancels, Ctrl+H restores the focused field from the history.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &EntryForm::cancel);
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    history->setContext(Qt::WidgetWithChildrenShortcut);
    connect(history, &QShortcut::activated, this, &EntryForm::restoreFromHistory);
}

EntryForm::~EntryForm()
{
    // Deleted without having closed (the frame's area going away): give back what the form took,
    // as long as the caller, and with it the context, is still there.
    if (!m_wrappedUp && m_caller) {
        if (m_groupOpen)
            m_context.closeGroup(m_fileId);
        releaseCaller();
    }
}

DataFile& EntryForm::file() const
{
    return m_context.file(m_fileId);
}

RecordRef EntryForm::record() const
{
    return file().buffer();
}

void EntryForm::bindField(QWidget* control, int field)
{
    Q_ASSERT(control && field >= 0 && field < static_cast<int>(fileDef(m_fileId).fields.size()));
    m_bindings.push_back({control, field});
}

void EntryForm::bindField(QWidget* control, QStringView fieldName)
{
    const int field = fileDef(m_fileId).fieldIndex(fieldName);
    Q_ASSERT_X(field >= 0, "EntryForm::bindField", "no such field");
    bindField(control, field);
}

void EntryForm::setOkButton(QAbstractButton* button)
{
    m_ok = button;
    connect(button, &QAbstractButton::clicked, this, [this] { save(); });
}

void EntryForm::setCancelButton(QAbstractButton* button, DiscardQuestion question)
{
    m_cancel = button;
    connect(button, &QAbstractButton::clicked, this, [this, question] {
        // A button whose caption says the changes are dropped drops them; Esc and the close box still ask.
        m_skipQuestion = question == DiscardQuestion::NotAsked;
        cancel();
        m_skipQuestion = false;
    });
}

void EntryForm::setEditableInView(const QList<QWidget*>& controls)
{
    m_editableInView = controls;
}

void EntryForm::setStatusText(Request request, const QString& text)
{
    m_statusTexts[request] = text;
}

void EntryForm::open(const WindowEnv& env, QWidget* caller, FormDone done)
{
    open(env.mdiArea, env.settings, &env.toolbar, caller, std::move(done));
}

void EntryForm::open(QMdiArea* area, SettingsFile& settings, Toolbar* toolbar, QWidget* caller, FormDone done)
{
    Q_ASSERT(area && caller && !m_caller);
    m_area = area;
    m_toolbar = toolbar;
    m_caller = caller;
    m_done = std::move(done);
    // The context goes with the caller: a form whose caller is gone touches nothing of it.
    connect(caller, &QObject::destroyed, this, &EntryForm::abandon);

    if (!m_context.openGroup(m_fileId)) {
        finish({Response::Cancelled, {}});
        deleteLater();
        return;
    }
    m_groupOpen = true;
    m_original = snapshot(record());

    if (m_request == Request::Delete && m_deletesWithoutWindow) {
        const Status s = file().remove(false);
        finish({s == Status::Ok ? Response::Completed : Response::Cancelled, {}});
        deleteLater();
        return;
    }

    showRecord();
    if (m_request == Request::View || m_request == Request::Delete) {
        QList<QWidget*> exempt = m_editableInView;
        exempt << m_ok.data() << m_cancel.data();
        setViewOnly(this, exempt);
    }

    // The caller stays visible but takes no input until the form has closed, however it closes.
    QWidget* callerWindow = caller;
    for (QWidget* w = caller; w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            callerWindow = sub;
            break;
        }
    }
    m_callerWindow = callerWindow;
    m_callerWasEnabled = callerWindow->isEnabled();
    // Where the operator was in the caller (its list, as a rule): the focus goes back there.
    if (QWidget* focused = QApplication::focusWidget(); focused && callerWindow->isAncestorOf(focused))
        m_callerFocus = focused;
    else if (QWidget* last = caller->focusWidget())
        m_callerFocus = last;
    callerWindow->setEnabled(false);
    callerWindow->installEventFilter(this);

    m_sub = openInArea(area, settings, this, m_procedure, m_resizable);
    fitIntoArea();
    if (m_toolbar)
        showStatus(*m_toolbar);
    focusFirstField();
}

QWidget* EntryForm::canvas(QSize size)
{
    if (!m_canvas) {
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(u"FormScroll"_s);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        m_canvas = new QWidget;
        m_canvas->setObjectName(u"FormCanvas"_s);
        scroll->setWidget(m_canvas);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        followFocus(scroll);
    }
    m_canvas->setFixedSize(size);
    return m_canvas;
}

void EntryForm::followFocus(QScrollArea* scroll)
{
    m_scroll = scroll;
    scroll->setFocusPolicy(Qt::NoFocus);
    // Tab, a click or a check that puts the focus on a field out of view brings the field into view. The
    // focus coming back to the same field (the window made active again, a tooltip or a menu gone) leaves
    // the page where the operator scrolled it: a button found by scrolling stays under the mouse.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now == m_followed)
            return;
        if (m_scroll && m_scroll->widget() && m_scroll->widget()->isAncestorOf(now))
            m_followed = now;
        showFocused(now);
    });
}

void EntryForm::showFocused(QWidget* now)
{
    if (!now || !m_scroll || !m_scroll->widget() || !m_scroll->widget()->isAncestorOf(now))
        return;
    // The whole control and a little around it, its caption under it too; where the control is wider
    // than the window, its beginning. (The scroll area's own ensureWidgetVisible shows only an
    // entry's cursor.)
    const QRect r(now->mapTo(m_scroll->widget(), QPoint(0, 0)), now->size());
    const int ymargin = std::max(8, now->height());
    m_scroll->ensureVisible(r.right(), r.bottom(), 8, ymargin);
    m_scroll->ensureVisible(r.left(), r.top(), 8, ymargin);
}

QSize EntryForm::sizeHint() const
{
    // The whole page: the scroll area's own hint is cut to a few dozen lines.
    if (m_canvas)
        return m_canvas->size();
    return QWidget::sizeHint();
}

// A form larger than the frame's area is made as large as the area allows; a window narrower than
// its page (or than the page and the scroll bar, when the page scrolls up and down) is widened where
// the frame and the screen have room, so that it scrolls only one way.
void EntryForm::fitIntoArea()
{
    if (!m_sub || !m_scroll || !m_area)
        return;
    placement::keepInside(m_sub, m_resizable);
    // The window's layouts settle its size at once, not when the event loop gets to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QWidget* page = m_scroll->widget();
    const QSize view = m_scroll->size();
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    const QSize need = m_scroll->widgetResizable() ? page->minimumSizeHint() : page->size();
    const int wider = (view.height() < need.height() ? bar : 0) + need.width() - view.width();
    if (wider > 0) {
        m_sub->resize(m_sub->width() + wider, m_sub->height());
        placement::makeRoomFor(m_sub);
        placement::keepInside(m_sub, m_resizable);
    }
}

QMdiSubWindow* EntryForm::subWindow() const
{
    return m_sub;
}

const AnyRecord* EntryForm::historyRecord() const
{
    return m_caller ? FormHistory::of(m_caller).last(m_procedure) : nullptr;
}

void EntryForm::save(std::optional<ToolButton> then)
{
    if (m_result || !m_groupOpen)
        return;
    if (m_request == Request::View) {
        finish({Response::Cancelled, {}});
        return;
    }
    if (!takeRecord() || !validate()) {
        // The field the check stopped at is shown, also when it had the focus already.
        showFocused(QApplication::focusWidget());
        return;
    }
    // The history takes the record as the operator confirmed it, before it is written.
    FormHistory::of(m_caller).keep(m_procedure, snapshot(record()));

    switch (m_request) {
    case Request::Insert:
        if (file().insert() == Status::Ok) {
            finish({Response::Completed, then});
            return;
        }
        break;
    case Request::Change:
        if (record().sameValues(m_original->ref())) {
            finish({Response::Completed, then});
            return;
        }
        switch (m_edit->change()) {
        case RecordEdit::Outcome::Written:
            finish({Response::Completed, then});
            return;
        case RecordEdit::Outcome::GivenUp:
            finish({Response::Cancelled, {}});
            return;
        case RecordEdit::Outcome::Merging:
            // What another operator stored is now what the form compares with.
            m_original = m_edit->stored();
            return;
        case RecordEdit::Outcome::Failed:
            break;
        }
        break;
    case Request::Delete:
        finish({file().remove(false) == Status::Ok ? Response::Completed : Response::Cancelled, {}});
        return;
    case Request::View:
        break;
    }
    // The write failed and was reported: the operator goes on at the first field.
    focusFirstField();
}

void EntryForm::cancel()
{
    if (m_result)
        return;
    if (m_sub)
        m_sub->close();
    else
        close();
}

void EntryForm::restoreFromHistory()
{
    if (m_result || !m_groupOpen || m_request == Request::View || m_request == Request::Delete)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !isAncestorOf(focus))
        return;
    for (const Binding& b : m_bindings) {
        if (b.control != focus && !b.control->isAncestorOf(focus))
            continue;
        if (!isEditable(b.control))
            return;
        const AnyRecord blank(m_fileId);
        const AnyRecord* h = historyRecord();
        copyField(record(), h ? h->ref() : blank.ref(), b.field);
        showField(b.control, b.field);
        return;
    }
}

bool EntryForm::takeRecord()
{
    return takeFields(true);
}

bool EntryForm::takeFields(bool report)
{
    for (const Binding& b : m_bindings) {
        const QString refusal = takeField(b.control, b.field);
        if (refusal.isEmpty())
            continue;
        if (report) {
            Message m;
            m.level = Level::Notice;
            m.icon = Icon::Warning;
            m.title = windowTitle();
            m.text = u"Значение поля %1 не принято: %2"_s.arg(fileDef(m_fileId).field(b.field).fullName, refusal);
            m_context.store().reporter().report(m);
            b.control->setFocus();
        }
        return false;
    }
    return true;
}

void EntryForm::showRecord()
{
    for (const Binding& b : m_bindings)
        showField(b.control, b.field);
}

bool EntryForm::isChanged()
{
    // A value the field cannot hold is a change too.
    return !takeFields(false) || !record().sameValues(m_original->ref());
}

void EntryForm::focusFirstField()
{
    for (const Binding& b : m_bindings) {
        if (canTakeFocus(b.control)) {
            b.control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && canTakeFocus(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void EntryForm::showField(QWidget* control, int field)
{
    const RecordRef r = record();
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->setText(entryText(r, field));
        e->setCursorPosition(0);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(control)) {
        p->setPlainText(entryText(r, field));
    } else if (auto* t = qobject_cast<QTextEdit*>(control)) {
        t->setPlainText(entryText(r, field));
    } else if (auto* s = qobject_cast<QSpinBox*>(control)) {
        const FieldType type = r.def().field(field).type;
        s->setValue(type == FieldType::Long ? r.longValue(field) : static_cast<int>(r.decimal(field).integerPart()));
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(control)) {
        d->setValue(r.decimal(field).toDouble());
    } else {
        qWarning("EntryForm: %s shows a control of a kind it does not know; override showField",
                 qPrintable(m_procedure));
    }
}

QString EntryForm::takeField(QWidget* control, int field)
{
    const RecordRef r = record();
    if (auto* e = qobject_cast<QLineEdit*>(control))
        return r.setFromText(field, e->text());
    if (auto* p = qobject_cast<QPlainTextEdit*>(control))
        return r.setFromText(field, p->toPlainText());
    if (auto* t = qobject_cast<QTextEdit*>(control))
        return r.setFromText(field, t->toPlainText());
    if (auto* s = qobject_cast<QSpinBox*>(control))
        return r.setFromText(field, QString::number(s->value()));
    if (auto* d = qobject_cast<QDoubleSpinBox*>(control))
        return r.setFromText(field, QString::number(d->value(), 'f', r.def().field(field).places));
    qWarning("EntryForm: %s takes a control of a kind it does not know; override takeField", qPrintable(m_procedure));
    return {};
}

void EntryForm::toolbarActivated(Toolbar& toolbar)
{
    showStatus(toolbar);
    if (m_request == Request::Insert) {
        const QString another = u"Сохранить и добавить другую"_s;
        toolbar.setButtonEnabled(ToolButton::Insert, true);
        toolbar.setButtonTip(ToolButton::Insert, another);
        toolbar.setButtonEnabled(ToolButton::Down, true);
        toolbar.setButtonTip(ToolButton::Down, another);
    } else if (m_request == Request::Change) {
        const std::pair<ToolButton, QString> tips[] = {
            {ToolButton::Insert, u"Сохранить и добавить новую"_s},
            {ToolButton::Bottom, u"Сохранить и перейти к последней записи"_s},
            {ToolButton::Top, u"Сохранить и перейти к первой записи"_s},
            {ToolButton::PageDown, u"Сохранить и на страницу ниже"_s},
            {ToolButton::PageUp, u"Сохранить и на страницу выше"_s},
            {ToolButton::Down, u"Сохранить и следующая запись"_s},
            {ToolButton::Up, u"Сохранить и предыдущая запись"_s},
        };
        for (const auto& [button, tip] : tips) {
            toolbar.setButtonEnabled(button, true);
            toolbar.setButtonTip(button, tip);
        }
    } else {
        return; // a form that shows or deletes a record takes no navigation button
    }
    toolbar.setButtonEnabled(ToolButton::History, historyRecord() != nullptr);
}

void EntryForm::toolbarPressed(ToolButton button)
{
    if (m_request != Request::Insert && m_request != Request::Change)
        return;
    switch (button) {
    case ToolButton::History:
        restoreFromHistory();
        break;
    case ToolButton::Insert:
        save(ToolButton::Insert);
        break;
    case ToolButton::Down:
        save(m_request == Request::Insert ? ToolButton::Insert : ToolButton::Down);
        break;
    case ToolButton::Bottom:
    case ToolButton::Top:
    case ToolButton::PageDown:
    case ToolButton::PageUp:
    case ToolButton::Up:
        if (m_request == Request::Change)
            save(button);
        break;
    default:
        break;
    }
}

void EntryForm::closeEvent(QCloseEvent* event)
{
    if (!m_result) {
        if (m_refusedJustNow || !mayDiscard()) {
            // The frame closes its windows one after another: the caller asks this form to close
            // first, and the operator is not asked twice in one sweep.
            if (!m_refusedJustNow) {
                m_refusedJustNow = true;
                QTimer::singleShot(0, this, [this] { m_refusedJustNow = false; });
            }
            event->ignore();
            return;
        }
        m_result = FormResult{Response::Cancelled, {}};
    }
    event->accept();
    wrapUp();
}

bool EntryForm::eventFilter(QObject* watched, QEvent* event)
{
    // The caller closing (the frame closing, say) closes the form first; the form may refuse.
    if (watched == m_callerWindow && event->type() == QEvent::Close && !m_result) {
        cancel();
        if (!m_result) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool EntryForm::mayDiscard()
{
    if (!m_groupOpen || m_request == Request::View || m_request == Request::Delete)
        return true;
    if (m_asksBeforeDiscard && !m_skipQuestion && isChanged() &&
        m_context.store().reporter().report(discardChangesQuestion()) != Button::Yes) {
        focusFirstField();
        return false;
    }
    // A primed counterparty holds a reserved number: it is released, or the form stays.
    if (m_request == Request::Insert && file().cancelNew() != Status::Ok)
        return false;
    return true;
}

void EntryForm::finish(FormResult result)
{
    m_result = result;
    if (m_sub)
        m_sub->close(); // closeEvent wraps up
    else
        wrapUp();
}

void EntryForm::wrapUp()
{
    if (m_wrappedUp)
        return;
    m_wrappedUp = true;
    const FormResult result = *m_result;
    if (m_groupOpen) {
        m_edit->abandon();
        closing(result.response);
        // A change not written leaves the buffer as stored: as opened, or as another operator stored it
        // meanwhile when a save found that out.
        if (result.response == Response::Cancelled && m_request == Request::Change)
            copyRecord(record(), m_original->ref());
        m_context.closeGroup(m_fileId);
        m_groupOpen = false;
    }
    if (m_toolbar && !m_statusTexts[m_request].isEmpty() && m_toolbar->statusText() == m_statusTexts[m_request])
        m_toolbar->setStatusText(QString());
    // Taken before the caller is released, which forgets it.
    QPointer<QWidget> callerWindow = m_callerWindow;
    releaseCaller();

    // The answer goes out once the window is gone, and never to a caller that is gone. The caller comes
    // back to the front with the focus where the operator left it (not on its first control).
    QPointer<QMdiArea> area = m_area;
    QPointer<QWidget> focus = m_callerFocus;
    QObject* receiver = m_caller ? static_cast<QObject*>(m_caller.data()) : qApp;
    QTimer::singleShot(0, receiver, [area, callerWindow, focus, done = m_done, result] {
        if (area && callerWindow && callerWindow->isVisible())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(callerWindow.data())) {
                area->setActiveSubWindow(sub);
                sub->raise();
            }
        // Where activating the caller put the focus: its first control that takes it (a read-only date, a
        // tab bar), not a place the operator chose.
        const QWidget* activated = QApplication::focusWidget();
        if (done)
            done(result);
        // After the caller's own answer, which may refresh or move the focus on purpose.
        const QWidget* now = QApplication::focusWidget();
        if (focus && callerWindow && focus->isVisible() && focus->isEnabled() &&
            (!now || now == activated || !callerWindow->isAncestorOf(now) || isReadOnlyEntry(now)))
            focus->setFocus(Qt::OtherFocusReason);
    });
}

void EntryForm::releaseCaller()
{
    if (!m_callerWindow)
        return;
    m_callerWindow->removeEventFilter(this);
    m_callerWindow->setEnabled(m_callerWasEnabled);
    m_callerWindow = nullptr;
}

void EntryForm::abandon()
{
    // The caller and its context are gone: close without touching either and without answering.
    m_wrappedUp = true;
    m_groupOpen = false;
    m_callerWindow = nullptr;
    if (!m_result)
        m_result = FormResult{Response::Cancelled, {}};
    if (m_sub)
        m_sub->deleteLater();
    else
        deleteLater();
}

void EntryForm::showStatus(Toolbar& toolbar)
{
    toolbar.setStatusText(m_statusTexts[m_request]);
}

} // namespace vetcert
