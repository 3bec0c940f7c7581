// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportlayout.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QLabel;
class QSpinBox;

namespace vetcert {

/// The print-font chooser: face (screen fonts), size, colour, weight, italic, underline,
/// strikeout and character set, the five values a settings record keeps. QFontDialog returns
/// neither a colour nor a character set, hence a chooser of our own.
class FontChooser : public QDialog
{
    Q_OBJECT

public:
    FontChooser(const QString& title, const ReportFont& preset, QWidget* parent = nullptr);

    /// The five values as chosen now.
    ReportFont font() const;

    /// Opens the chooser window-modal without a nested event loop; `chosen` is called when the
    /// operator confirms, not when the chooser is cancelled.
    static FontChooser* choose(QWidget* parent, const QString& title, const ReportFont& preset,
                               std::function<void(const ReportFont&)> chosen);

private:
    void setColor(qint32 stored);
    void updateSample();

    QFontComboBox* m_face;
    QSpinBox* m_size;
    QComboBox* m_weight;
    QCheckBox* m_italic;
    QCheckBox* m_underline;
    QCheckBox* m_strikeOut;
    QComboBox* m_color;
    QComboBox* m_charset;
    QLabel* m_sample;
    qint32 m_storedColor = 0;
};

} // namespace vetcert
