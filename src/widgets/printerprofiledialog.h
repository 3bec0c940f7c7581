// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/printerprofile.h"

#include <QDialog>

class QDoubleSpinBox;
class QLabel;

namespace vetcert {

class SettingsFile;

/// The correction of one printer: offset and scale typed in, or computed from where the two marks of the
/// calibration sheet were measured with a ruler; kept in the settings file by the printer's name when saved.
class PrinterProfileDialog : public QDialog
{
    Q_OBJECT

public:
    PrinterProfileDialog(const QString& printer, SettingsFile& settings, QWidget* parent = nullptr);

    /// The profile the fields show.
    PrinterProfile profile() const;
    void setProfile(const PrinterProfile& profile);
    /// Computes the profile from the measured marks into the fields; false with the reason shown when refused.
    bool computeFromMarks();
    /// Keeps the profile shown and closes; false with the reason shown when it is refused or cannot be written.
    bool save();

signals:
    void saved(const vetcert::PrinterProfile& profile);

private:
    QString m_printer;
    SettingsFile& m_settings;
    PrinterProfile m_kept; // the sheet was printed with it: measurements correct on top of it
    QDoubleSpinBox* m_offsetX;
    QDoubleSpinBox* m_offsetY;
    QDoubleSpinBox* m_scaleX;
    QDoubleSpinBox* m_scaleY;
    QDoubleSpinBox* m_marks[4];
    QLabel* m_message;
};

} // namespace vetcert
