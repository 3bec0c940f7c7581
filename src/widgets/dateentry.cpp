// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dateentry.h"

#include "widgets/entryvalidator.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

constexpr int kDateLength = 10; // dd.mm.yyyy

QString typingRefusal(QStringView text)
{
    for (QChar c : text)
        if ((c < u'0' || c > u'9') && c != u'.' && c != u' ')
            return u"В дате допустимы только цифры и точки: дд.мм.гггг"_s;
    if (text.trimmed().size() > kDateLength)
        return u"Дата вводится в виде дд.мм.гггг: не более 10 знаков"_s;
    return {};
}

// The form (MDI child) or window a widget belongs to: the entry keeps the focus only within it.
const QWidget* formOf(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (qobject_cast<const QMdiSubWindow*>(p) || p->isWindow())
            return p;
    return nullptr;
}

bool isDigits(QStringView s)
{
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return !s.isEmpty();
}

} // namespace

DateEntry::DateEntry(QWidget* parent) : QLineEdit(parent)
{
    auto* validator = new EntryValidator(typingRefusal, this);
    validator->attachTo(this);
    connect(validator, &EntryValidator::refused, this, &DateEntry::refused);
}

void DateEntry::setValue(Date date)
{
    setText(date.toString());
    if (date == m_value)
        return;
    m_value = date;
    emit dateChanged(date);
}

QString DateEntry::refusal(QStringView text)
{
    if (Date::parse(text))
        return {};
    const QStringView t = text.trimmed();
    const auto parts = t.split(u'.');
    if (parts.size() != 3 || !isDigits(parts[0]) || !isDigits(parts[1]) || !isDigits(parts[2]) || parts[0].size() > 2 ||
        parts[1].size() > 2 || parts[2].size() != 4)
        return u"Дата «%1» не распознана: введите её в виде дд.мм.гггг, год четырьмя цифрами"_s.arg(t);
    const int year = parts[2].toInt();
    if (year < 1801 || year > 9999)
        return u"Дата «%1» вне допустимого диапазона: год от 1801 до 9999"_s.arg(t);
    return u"Даты «%1» нет в календаре"_s.arg(t);
}

bool DateEntry::hasAcceptableText() const
{
    return refusal(text()).isEmpty();
}

bool DateEntry::commit()
{
    const std::optional<Date> date = Date::parse(text());
    if (!date) {
        refuse(refusal(text()));
        return false;
    }
    // Shown as the value reads back ("1.1.2013" becomes "01.01.2013"; blanks become empty).
    setValue(*date);
    EntryValidator::clearReport(this);
    return true;
}

void DateEntry::refuse(const QString& reason)
{
    EntryValidator::report(this, reason);
    emit refused(reason);
}

void DateEntry::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !commit()) {
        // The refused text is not confirmed: Enter goes no further (no default button).
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateEntry::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A context menu or another application taking the focus is no end of the edit.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || isReadOnly())
        return;
    if (!commit())
        QTimer::singleShot(0, this, &DateEntry::takeFocusBack);
}

void DateEntry::takeFocusBack()
{
    if (!isVisible() || !isEnabled() || hasAcceptableText())
        return;
    const QWidget* now = QApplication::focusWidget();
    if (!now || formOf(now) != formOf(this))
        return;
    // Two entries with refused texts would pull the focus from each other for ever.
    if (auto* other = qobject_cast<const DateEntry*>(now); other && other != this && !other->hasAcceptableText())
        return;
    setFocus(Qt::OtherFocusReason);
}

} // namespace vetcert
