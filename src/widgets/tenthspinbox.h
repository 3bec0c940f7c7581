// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/decimal.h"

#include <QAbstractSpinBox>
#include <optional>

namespace vetcert {

/// A spin box of millimetres with one decimal place over a Decimal, stepping by 0.1 (arrows, wheel,
/// buttons; Page Up/Down by 1.0). A typed value is rounded half away from zero to one place
/// (0.05 gives 0.1, -0.05 gives -0.1) and taken by Enter, by leaving the box or by commit(); a
/// text that is no number or lies outside the range is refused: the value stays, the box shows it
/// again and the status bar says why. Values are counted in whole tenths, never in floating point.
class TenthSpinBox : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TenthSpinBox(QWidget* parent = nullptr);

    /// Limits what the operator types and steps to (a print position: -50.0 to 49.9, 0 to 297.0);
    /// without it, what the decimal's digits hold.
    void setRange(const Decimal& minimum, const Decimal& maximum);
    Decimal minimum() const { return decimal(low()); }
    Decimal maximum() const { return decimal(high()); }

    /// The value with one decimal place and the digits of the decimal last set (9 before any).
    Decimal value() const { return decimal(m_tenths); }
    /// Shows a value exactly as stored (more places are rounded half away from zero to one); it is
    /// taken even outside the range, which limits only what the operator enters.
    void setValue(const Decimal& value);
    /// Takes the typed text; false (value kept and shown, reason reported) when it is refused.
    bool commit();

    /// The tenths a typed text stands for ("12.5", "-0,05"), rounded half away from zero;
    /// nothing for a text that is no number. A number too large for any decimal gives the
    /// extreme qint64 of its sign.
    static std::optional<qint64> parseTenths(QStringView text);
    /// "-12.5", "0.0".
    static QString format(qint64 tenths);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    QSize sizeHint() const override;

signals:
    void valueChanged(const vetcert::Decimal& value);
    void refused(const QString& reason);

protected:
    StepEnabled stepEnabled() const override;

private:
    Decimal decimal(qint64 tenths) const;
    qint64 capacity() const { return Decimal::pow10(m_digits) - 1; }
    qint64 low() const;
    qint64 high() const;
    void setTenths(qint64 tenths);
    void refuse(const QString& reason);

    qint64 m_tenths = 0;
    int m_digits = 9;
    std::optional<qint64> m_minimum;
    std::optional<qint64> m_maximum;
};

} // namespace vetcert
