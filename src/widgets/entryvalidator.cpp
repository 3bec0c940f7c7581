// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/entryvalidator.h"

#include <QCoreApplication>
#include <QLineEdit>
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
}

QValidator::State EntryValidator::validate(QString& input, int&) const
{
    return m_rule(input).isEmpty() ? Acceptable : Invalid;
}

void EntryValidator::report(QWidget* field, const QString& reason)
{
    QStatusTipEvent tip(reason);
    QCoreApplication::sendEvent(field, &tip);
}

QString genitiveCount(int n, const QString& one, const QString& many)
{
    const bool singular = n % 10 == 1 && n % 100 != 11;
    return u"%1 %2"_s.arg(n).arg(singular ? one : many);
}

} // namespace vetcert
