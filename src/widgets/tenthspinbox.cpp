// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/tenthspinbox.h"

#include "widgets/entryvalidator.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Longer texts are refused outright while typing.
constexpr int kMaxTyped = 24;
// Longer whole parts, leading zeros aside, make parseTenths return the qint64 extreme of their
// sign, which lies outside any range.
constexpr qsizetype kMaxIntegerDigits = 17; // 17 digits and a tenth still fit in a qint64

bool allDigits(QStringView s)
{
    // An empty view counts as all digits, so a missing whole or fraction part passes this test.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

qsizetype separatorIndex(QStringView s)
{
    const qsizetype dot = s.indexOf(u'.');
    // A point is looked for first, then a comma: "12,5" gives 2.
    return dot >= 0 ? dot : s.indexOf(u',');
}

// Tenths of a decimal of any number of places, rounded half away from zero.
qint64 toTenths(const Decimal& d)
{
    // A whole number only gains a tenths digit: 12 gives 120.
    if (d.places() == 0)
        return d.scaled() * 10;
    // 1.234 (scaled 1234, 3 places): div 100, q 12, r 34; 68 < 100, so 12. For 1.250, r 50 gives
    // 100 >= 100, so 13; for -1.250, truncation gives q -12 and the rounding gives -13.
    const qint64 div = Decimal::pow10(d.places() - 1);
    const qint64 q = d.scaled() / div;
    const qint64 r = d.scaled() % div;
    if (2 * (r < 0 ? -r : r) >= div)
        return q + (d.scaled() < 0 ? -1 : 1);
    return q;
}

// Judges the raw text before trimming, so a space is refused too; an empty text gives no reason.
QString typingRefusal(QStringView text)
{
    static const QString reason = u"Здесь вводятся миллиметры: цифры, минус впереди и одна точка"_s;
    if (text.size() > kMaxTyped)
        return reason;
    int separators = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' || c == u',')
            ++separators;
        else if (c == u'-' ? i != 0 : (c < u'0' || c > u'9'))
            return reason;
    }
    // "1.2.3" is refused here; a lone "-" passes and is left for validate to call Intermediate.
    return separators > 1 ? reason : QString();
}

} // namespace

TenthSpinBox::TenthSpinBox(QWidget* parent) : QAbstractSpinBox(parent)
{
    setKeyboardTracking(false);
    setAccelerated(false);
    // Matches m_tenths, which starts at 0.
    lineEdit()->setText(format(0));
    // Enter or leaving the box ends the editing, and the typed text is taken then.
    connect(this, &QAbstractSpinBox::editingFinished, this, &TenthSpinBox::commit);
    connect(lineEdit(), &QLineEdit::inputRejected, this, [this] {
        // Said with the refused text still in the edit; a text set by the program is no refusal.
        const QString reason = typingRefusal(lineEdit()->text());
        if (lineEdit()->isUndoAvailable() && !reason.isEmpty())
            refuse(reason);
    });
}

void TenthSpinBox::setRange(const Decimal& minimum, const Decimal& maximum)
{
    // Bounds are rounded like any value: 49.95 gives 500 tenths.
    m_minimum = toTenths(minimum);
    m_maximum = toTenths(maximum);
    update();
}

qint64 TenthSpinBox::low() const
{
    // The range is never wider than what the decimal's digits hold: with 9 digits that is
    // 999999999 tenths either way.
    return std::max(m_minimum.value_or(-capacity()), -capacity());
}

qint64 TenthSpinBox::high() const
{
    return std::min(m_maximum.value_or(capacity()), capacity());
}

Decimal TenthSpinBox::decimal(qint64 tenths) const
{
    // The tenths become the scaled value of a one-place decimal: 125 gives 12.5.
    Decimal d(m_digits, 1);
    d.setScaled(tenths);
    return d;
}

void TenthSpinBox::setValue(const Decimal& value)
{
    // Up to 18 digits, so capacity(), 10^18 - 1, still fits in a qint64.
    m_digits = std::clamp(value.digits(), 1, 18);
    setTenths(toTenths(value));
}

void TenthSpinBox::setTenths(qint64 tenths)
{
    // The text is rewritten even for an unchanged value, so a typed text is always replaced by the
    // stored one.
    lineEdit()->setText(format(tenths));
    // valueChanged is emitted only for a real change.
    if (tenths == m_tenths)
        return;
    m_tenths = tenths;
    update(); // the arrows' enabled state follows the value
    emit valueChanged(value());
}

bool TenthSpinBox::commit()
{
    const QString typed = lineEdit()->text().trimmed();
    // An untouched text is taken without parsing or reporting.
    if (typed == format(m_tenths))
        return true;
    // An emptied box means 0, as every entry does.
    const std::optional<qint64> tenths = typed.isEmpty() ? 0 : parseTenths(typed);
    if (!tenths) {
        refuse(u"«%1» — не число: введите миллиметры с одним знаком после точки"_s.arg(typed));
        lineEdit()->setText(format(m_tenths));
        return false;
    }
    // With a range of 0 to 297.0, typing "300" (3000 tenths) is refused and the bounds are named.
    if (*tenths < low() || *tenths > high()) {
        refuse(u"Значение %1 вне допустимого диапазона: от %2 до %3"_s.arg(typed, format(low()), format(high())));
        lineEdit()->setText(format(m_tenths));
        return false;
    }
    setTenths(*tenths);
    // A status-bar reason from an earlier refusal is cleared.
    EntryValidator::clearReport(this);
    return true;
}

void TenthSpinBox::refuse(const QString& reason)
{
    EntryValidator::report(this, reason);
    emit refused(reason);
}

void TenthSpinBox::stepBy(int steps)
{
    // A pending typed text is taken first, so the step starts from it; a refused text cancels the
    // step.
    if (!commit())
        return;
    // A value set outside the range by setValue is pulled back into it by the first step.
    setTenths(std::clamp(m_tenths + steps, low(), high()));
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TenthSpinBox::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    StepEnabled enabled = StepNone;
    // Each arrow follows the stored value and goes off at its bound.
    if (m_tenths < high())
        enabled |= StepUpEnabled;
    if (m_tenths > low())
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State TenthSpinBox::validate(QString& input, int&) const
{
    // Invalid makes the line edit drop the keystroke, and inputRejected then reports why.
    if (!typingRefusal(input).isEmpty())
        return QValidator::Invalid;
    const QStringView t = QStringView(input).trimmed();
    const std::optional<qint64> tenths = parseTenths(t);
    const qsizetype sep = separatorIndex(t);
    // Texts that may still grow into a value ("-", "12.34", out of range) stay in the box as
    // Intermediate.
    if (!tenths || (sep >= 0 && t.size() - sep - 1 > 1) || *tenths < low() || *tenths > high())
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

QSize TenthSpinBox::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    // The wider of the two bound texts plus a 4-pixel margin, e.g. "-99999999.9" with the default
    // 9 digits.
    const int w = std::max(fm.horizontalAdvance(format(low())), fm.horizontalAdvance(format(high()))) + 4;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    // The style adds the frame and arrows around that text area.
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(w, lineEdit()->sizeHint().height()), this);
}

std::optional<qint64> TenthSpinBox::parseTenths(QStringView text)
{
    QStringView t = text.trimmed();
    const bool negative = t.startsWith(u'-');
    if (negative)
        t = t.mid(1);
    const qsizetype sep = separatorIndex(t);
    QStringView whole = sep < 0 ? t : t.left(sep);
    const QStringView fraction = sep < 0 ? QStringView() : t.mid(sep + 1);
    // "", "-", "." and "1a" give nothing, while ".5" gives 5.
    if ((whole.isEmpty() && fraction.isEmpty()) || !allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    // Leading zeros are dropped before the digit limit is checked, keeping one 0 so "00.5" still
    // parses.
    while (whole.size() > 1 && whole.front() == u'0')
        whole = whole.mid(1);
    if (whole.size() > kMaxIntegerDigits)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    qint64 tenths = whole.isEmpty() ? 0 : whole.toLongLong();
    // Only the first fraction digit counts, and the second one rounds: "12.349" gives 123.
    tenths = tenths * 10 + (fraction.isEmpty() ? 0 : fraction[0].unicode() - u'0');
    // Half away from zero: only the hundredths digit decides.
    if (fraction.size() >= 2 && fraction[1] >= u'5')
        ++tenths;
    // The sign comes after rounding, so "-0.05" gives -1, the mirror of "0.05".
    return negative ? -tenths : tenths;
}

QString TenthSpinBox::format(qint64 tenths)
{
    // 125 gives "12.5", -5 gives "-0.5", 0 gives "0.0".
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    return u"%1%2.%3"_s.arg(tenths < 0 ? u"-"_s : QString()).arg(magnitude / 10).arg(magnitude % 10);
}

} // namespace vetcert
