// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>

namespace vetcert {

/// An entry of a whole number of at most `maxDigits` digits, blank for 0: only digits can be typed
/// or pasted, the rest is refused with the reason in the status bar. With zero padding the value
/// is shown in all its positions ("05").
class NumberEntry : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberEntry(int maxDigits, QWidget* parent = nullptr);

    int maxDigits() const { return m_maxDigits; }
    void setZeroPadded(bool padded);
    bool isZeroPadded() const { return m_padded; }

    /// The number the digits on display make; 0 for none.
    qint64 value() const { return m_value; }
    /// Shows the number (nothing for 0); a number that is negative or has more digits than the
    /// entry holds keeps its low-order digits, as a decimal field does.
    void setValue(qint64 value);

signals:
    void valueChanged(qint64 value);
    void refused(const QString& reason);

private:
    void textToValue();
    QString display(qint64 value) const;

    int m_maxDigits;
    bool m_padded = false;
    qint64 m_value = 0;
};

} // namespace vetcert
