// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/record.h"
#include "widgets/formrequest.h"
#include "widgets/toolbar.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QAbstractButton;
class QDialog;
class QMdiArea;
class QMdiSubWindow;
class QScrollArea;

namespace vetcert {

class Context;
class DataFile;
class SettingsFile;
class RecordEdit;
struct WindowEnv;

/// An entry form: a window of the frame's area that inserts, changes, shows or deletes the record in
/// a data file's buffer of the calling window's context, for one request, and answers the caller
/// through a callback when it has closed. The caller is disabled while the form is open; other
/// windows stay usable. A form class builds its controls in its constructor, binds them to fields,
/// names its OK and cancel buttons and lets the base do the rest:
///
/// - OK: insert writes the buffer (a primed counterparty replaces its reserved record); change writes
///   only when a field differs from the record as opened; delete removes the record; view writes
///   nothing and answers "cancelled". A failed write keeps the form open at its first field, except
///   a change the operator gives up (No to "save again?"), which closes as cancelled.
/// - A change refused because another operator stored the record meanwhile: the form takes the stored
///   record and puts the operator's own changes over it field by field; a field both changed is
///   shown with both values for the operator to choose (MergeDialog); the operator is told which
///   fields came from the other save and saves again. A record deleted meanwhile may be added anew.
/// - Cancel, Esc, the window's close button or the frame closing: when the record differs from the
///   record as opened the operator is asked "Не сохранять изменения?" (Yes closes, No stays), except
///   by a cancel button set up to drop changes at once; a cancelled insert releases the counterparty
///   number it reserved; the answer is "cancelled".
/// - View (and delete) mode: every control read-only or disabled except the ones named.
/// - Ctrl+H and the toolbar's history button put the focused field's value from the record this
///   kind of form last saved for the same caller (blank before the first save).
/// - The status bar shows the form's text for its request while it is open.
class EntryForm : public QWidget, public ToolbarTarget
{
    Q_OBJECT
public:
    /// A form over the buffer of `file` in `context`, which is the calling window's and outlives the
    /// form. `procedure` names the form in messages, its section of the settings file and its history.
    EntryForm(Context& context, FileId file, Request request, QString procedure, QWidget* parent = nullptr);
    ~EntryForm() override;

    Request request() const { return m_request; }
    const QString& procedure() const { return m_procedure; }
    Context& context() const { return m_context; }
    DataFile& file() const;
    /// The record the form edits: the data file's buffer.
    RecordRef record() const;

    // Set up by the form's constructor, before open().

    /// The control shows and edits the field (entries, text boxes and spin boxes by default; other
    /// controls through showField/takeField); Ctrl+H in it restores the field from the history.
    /// The first bound control that can take the focus is the form's first field.
    void bindField(QWidget* control, int field);
    /// The same with the field named ("KAG:NAME" or "NAME").
    void bindField(QWidget* control, QStringView fieldName);
    void setOkButton(QAbstractButton* button);
    /// Whether the cancel button asks before dropping changes like Esc and the close box do, or drops
    /// them at once (a button whose caption says so, "Выйти без сохранения").
    enum class DiscardQuestion { Asked, NotAsked };
    void setCancelButton(QAbstractButton* button, DiscardQuestion question = DiscardQuestion::Asked);
    /// Controls that stay as they are in view mode besides the OK and cancel buttons.
    void setEditableInView(const QList<QWidget*>& controls);
    /// The frame's status-bar text while the form is open for the request; none when not set.
    void setStatusText(Request request, const QString& text);
    /// Whether cancelling a changed insert or change asks first (yes unless turned off).
    void setAsksBeforeDiscard(bool ask) { m_asksBeforeDiscard = ask; }
    /// A delete request deletes the record when the form is opened, without showing the window and
    /// without asking; the answer is "completed" when it was deleted, "cancelled" when refused.
    void setDeletesWithoutWindow(bool atOnce) { m_deletesWithoutWindow = atOnce; }
    /// Whether the window can be resized (yes unless turned off); its size is stored only then.
    void setResizable(bool resizable) { m_resizable = resizable; }
    /// The page on which a form laid out like a blank places its controls, `size` pixels large.
    /// The window may be smaller than the page (a small screen): the page then scrolls, always so
    /// far that the control with the focus is in view.
    QWidget* canvas(QSize size);
    /// A form laid out otherwise puts its page in `scroll`: the page then scrolls so far that the
    /// control with the focus is in view, and the window opens as large as the frame's area allows.
    void followFocus(QScrollArea* scroll);
    /// The scroll area that holds the form's page, nullptr for a form without one.
    QScrollArea* scrollArea() const { return m_scroll; }

    /// Opens the form in the frame's area with the placement stored in the section named after the
    /// form's procedure, disables `caller` (the calling list window) until the form has closed, and
    /// calls `done` from the event loop once it has. Takes ownership of the form: it is deleted after
    /// closing. A delete without window answers without opening anything.
    void open(const WindowEnv& env, QWidget* caller, FormDone done);
    /// The same with the area, the settings file and the frame's toolbar (may be nullptr) given directly.
    void open(QMdiArea* area, SettingsFile& settings, Toolbar* toolbar, QWidget* caller, FormDone done);

    /// The window the form sits in; nullptr before open() and for a delete without window.
    QMdiSubWindow* subWindow() const;
    /// The record the form last saved for its caller, nullptr before the first save.
    const AnyRecord* historyRecord() const;

    // What the buttons, keys and toolbar do; forms may call them from buttons of their own.

    /// OK. `then` is the toolbar's save-then-move button, handed to the caller after a successful save.
    void save(std::optional<ToolButton> then = std::nullopt);
    /// Cancel: closes the window, asking first when the record changed.
    void cancel();
    /// Ctrl+H: the focused bound control takes its field's value from the history record.
    void restoreFromHistory();
    /// Takes every bound control's value into the record; a value the field cannot hold is reported
    /// and its control gets the focus.
    bool takeRecord();
    /// Shows the record in every bound control.
    void showRecord();
    /// Takes the controls' values into the record without reporting and tells whether it now
    /// differs from the record as the form opened (a value a field cannot hold counts as a change).
    bool isChanged();
    void focusFirstField();

    void toolbarActivated(Toolbar& toolbar) override;
    void toolbarPressed(ToolButton button) override;

protected:
    /// Puts the field's value from the record into its control.
    virtual void showField(QWidget* control, int field);
    /// Takes the control's value into the field; the reason in Russian when the field cannot hold
    /// it (the field then unchanged), empty when taken.
    virtual QString takeField(QWidget* control, int field);
    /// Checks of the form's own before an insert, change or delete is written, after the fields were
    /// taken; false keeps the form open (the form has said why and moved the focus).
    virtual bool validate() { return true; }
    /// The form's own work when its window closes, once, with the answer the caller will get.
    virtual void closing(Response response) { Q_UNUSED(response) }

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

private:
    struct Binding
    {
        QWidget* control;
        int field;
    };

    bool takeFields(bool report);
    bool mayDiscard();
    void finish(FormResult result);
    void wrapUp();
    void releaseCaller();
    void abandon();
    void showStatus(Toolbar& toolbar);
    void fitIntoArea();
    void showFocused(QWidget* now);

    Context& m_context;
    FileId m_fileId;
    Request m_request;
    QString m_procedure;
    std::vector<Binding> m_bindings;
    QPointer<QAbstractButton> m_ok;
    QPointer<QAbstractButton> m_cancel;
    QList<QWidget*> m_editableInView;
    std::map<Request, QString> m_statusTexts;
    bool m_asksBeforeDiscard = true;
    bool m_skipQuestion = false;  // the cancel button that drops changes without a question is closing
    QPointer<QWidget> m_followed; // the field the page was last scrolled to
    bool m_deletesWithoutWindow = false;
    bool m_resizable = true;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    RecordEdit* m_edit = nullptr; // the save, the merge with another operator's save

    std::optional<AnyRecord> m_original; // the record as the form opened
    QPointer<QWidget> m_caller;
    QPointer<QWidget> m_callerWindow; // what is disabled: the caller's sub-window, or the caller
    QPointer<QWidget> m_callerFocus;  // the caller's control that had the focus when the form opened
    bool m_callerWasEnabled = true;
    QPointer<QMdiArea> m_area;
    QPointer<QMdiSubWindow> m_sub;
    Toolbar* m_toolbar = nullptr;
    FormDone m_done;
    bool m_groupOpen = false;
    bool m_refusedJustNow = false; // one question per close sweep of the frame
    std::optional<FormResult> m_result;
    bool m_wrappedUp = false;
};

} // namespace vetcert
