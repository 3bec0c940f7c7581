// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/entryvalidator.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QStatusBar>
#include <QStatusTipEvent>

using namespace Qt::StringLiterals;

namespace vetcert {

EntryValidator::EntryValidator(Rule rule, QObject* parent) : QValidator(parent), m_rule(std::move(rule)) {}

void EntryValidator::attachTo(QLineEdit* edit)
{
    // The width belongs to the rule: a maximum length would cut a paste without a word.
    edit->setMaxLength(32767);
    edit->setValidator(this);
    connect(edit, &QLineEdit::inputRejected, this, [this, edit] {
        // Said while the refused text is still in the edit, before the edit is undone. Only an
        // edit can be undone: a text the program sets (that the rule refuses) is no refusal.
        if (!edit->isUndoAvailable())
            return;
        const QString reason = m_rule(edit->text());
        if (reason.isEmpty())
            return;
        report(edit, reason);
        emit refused(reason);
    });
    // The next edit the rule lets in is the refusal's end.
    connect(edit, &QLineEdit::textEdited, this, [edit] { clearReport(edit); });
}

QValidator::State EntryValidator::validate(QString& input, int&) const
{
    return m_rule(input).isEmpty() ? Acceptable : Invalid;
}

namespace {
// The refusal a field last put into the status bar, for taking it away once its cause is gone.
const char* const kToldProperty = "vetcertRefusalTold";
} // namespace

void EntryValidator::report(QWidget* field, const QString& reason)
{
    field->setProperty(kToldProperty, reason);
    QStatusTipEvent tip(reason);
    QCoreApplication::sendEvent(field, &tip);
}

void EntryValidator::clearReport(QWidget* field)
{
    const QString told = field->property(kToldProperty).toString();
    if (told.isEmpty())
        return;
    field->setProperty(kToldProperty, QVariant());
    // Another message shown since stays.
    const auto* bar = field->window()->findChild<QStatusBar*>();
    if (bar && bar->currentMessage() != told)
        return;
    QStatusTipEvent tip{QString()};
    QCoreApplication::sendEvent(field, &tip);
}

QString genitiveCount(int n, const QString& one, const QString& many)
{
    const bool singular = n % 10 == 1 && n % 100 != 11;
    return u"%1 %2"_s.arg(n).arg(singular ? one : many);
}

} // namespace vetcert
