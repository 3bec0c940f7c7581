// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"

#include <QLineEdit>

namespace vetcert {

/// An entry of a date typed as dd.mm.yyyy (one-digit day and month are taken and shown with two),
/// blank for the null date; an emptied entry means 0. The typed text becomes the value when it is
/// committed: by Enter, by leaving the entry within its window, or by commit(). A text that is no
/// date is refused with the reason in the status bar; it stays in the entry for the operator to
/// correct, the entry takes the focus back, and the value stays as it was.
class DateEntry : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateEntry(QWidget* parent = nullptr);

    Date value() const { return m_value; }
    /// Shows the date (nothing for 0); emits dateChanged when the value differs.
    void setValue(Date date);
    /// Takes the typed text as the value; false (value kept, reason reported) when it is not a date.
    bool commit();
    /// Whether the text on display is the value's own or one that commit() would accept.
    bool hasAcceptableText() const;

    /// Why a text is not a date this entry accepts; empty when it is one.
    static QString refusal(QStringView text);

signals:
    void dateChanged(vetcert::Date date);
    void refused(const QString& reason);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void refuse(const QString& reason);
    void takeFocusBack();

    Date m_value;
};

} // namespace vetcert
