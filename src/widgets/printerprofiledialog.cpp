// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/printerprofiledialog.h"

#include "core/settingsfile.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

QDoubleSpinBox* number(QWidget* parent, const QString& name, double low, double high, int decimals)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(low, high);
    box->setDecimals(decimals);
    box->setSingleStep(decimals == 1 ? 0.1 : 0.01);
    box->setAccelerated(true);
    return box;
}

} // namespace

// m_kept is read from the settings before any field exists. setProfile(m_kept) therefore comes
// last: called before the spin boxes are made, it would write through null pointers.
PrinterProfileDialog::PrinterProfileDialog(const QString& printer, SettingsFile& settings, QWidget* parent)
    : QDialog(parent), m_printer(printer), m_settings(settings), m_kept(printerProfile(settings, printer))
{
    setObjectName(u"PrinterProfile"_s);
    setWindowTitle(u"Поправка принтера"_s);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(u"Принтер «%1»"_s.arg(printer), this);
    title->setObjectName(u"printer"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);

    auto* form = new QFormLayout;
    // Offsets are shown in millimetres over a range symmetric about zero. Scales are shown as
    // percent with two decimals, the stored integer divided by 100, so 10050 shows as 100.50 %.
    const double maxMm = toMm(PrinterProfile::kMaxOffset);
    m_offsetX = number(this, u"offsetX"_s, -maxMm, maxMm, 1);
    m_offsetY = number(this, u"offsetY"_s, -maxMm, maxMm, 1);
    m_scaleX = number(this, u"scaleX"_s, PrinterProfile::kMinScale / 100.0, PrinterProfile::kMaxScale / 100.0, 2);
    m_scaleY = number(this, u"scaleY"_s, PrinterProfile::kMinScale / 100.0, PrinterProfile::kMaxScale / 100.0, 2);
    m_offsetX->setSuffix(u" мм"_s);
    m_offsetY->setSuffix(u" мм"_s);
    m_scaleX->setSuffix(u" %"_s);
    m_scaleY->setSuffix(u" %"_s);
    form->addRow(u"Сдвиг вправо:"_s, m_offsetX);
    form->addRow(u"Сдвиг вниз:"_s, m_offsetY);
    form->addRow(u"Масштаб по ширине:"_s, m_scaleX);
    form->addRow(u"Масштаб по высоте:"_s, m_scaleY);
    layout->addLayout(form);

    auto* sheet = new QGroupBox(u"По листу пробной печати"_s, this);
    auto* grid = new QGridLayout(sheet);
    auto* how = new QLabel(u"Напечатайте лист пробной печати на этом принтере и измерьте линейкой, на каком расстоянии "
                           u"от левого (X) и от верхнего (Y) края листа напечатаны центры крестов М1 и М2, мм:"_s,
                           sheet);
    how->setWordWrap(true);
    grid->addWidget(how, 0, 0, 1, 5);
    // m_marks is filled as M1 X, M1 Y, M2 X, M2 Y (index m * 2 + axis), and computeFromMarks reads
    // it in that order. Each box starts at the mark's designed position on the sheet.
    const auto& marks = calibrationMarks();
    for (int m = 0; m < 2; ++m) {
        const QString label = QString::fromUtf16(marks[size_t(m)].label);
        grid->addWidget(new QLabel(label, sheet), m + 1, 0);
        for (int axis = 0; axis < 2; ++axis) {
            QDoubleSpinBox*& box = m_marks[m * 2 + axis];
            box = number(sheet, u"%1%2"_s.arg(m == 0 ? u"m1"_s : u"m2"_s, axis == 0 ? u"x"_s : u"y"_s), 0, 400, 2);
            box->setValue(axis == 0 ? marks[size_t(m)].at.x() : marks[size_t(m)].at.y());
            grid->addWidget(new QLabel(axis == 0 ? u"X:"_s : u"Y:"_s, sheet), m + 1, 1 + axis * 2, Qt::AlignRight);
            grid->addWidget(box, m + 1, 2 + axis * 2);
        }
    }
    auto* compute = new QPushButton(u"Рассчитать"_s, sheet);
    compute->setObjectName(u"compute"_s);
    // Kept from becoming the dialog's default button, so Enter in a field does not run the
    // computation.
    compute->setAutoDefault(false);
    grid->addWidget(compute, 3, 0, 1, 5, Qt::AlignRight);
    layout->addWidget(sheet);

    m_message = new QLabel(this);
    m_message->setObjectName(u"message"_s);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(u"save"_s);
    buttons->button(QDialogButtonBox::Save)->setText(u"Сохранить"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"Отмена"_s);
    layout->addWidget(buttons);
    connect(compute, &QPushButton::clicked, this, &PrinterProfileDialog::computeFromMarks);
    // Save goes through save() rather than straight to accept, so a refused or unwritten profile
    // leaves the dialog open with its reason.
    connect(buttons, &QDialogButtonBox::accepted, this, &PrinterProfileDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setProfile(m_kept);
}

PrinterProfile PrinterProfileDialog::profile() const
{
    PrinterProfile p;
    // The fields are turned back into stored units by rounding. For example, 1.5 mm gives 15
    // tenths and 99.87 % gives 9987.
    p.offsetX = static_cast<Tenths>(std::lround(m_offsetX->value() * 10));
    p.offsetY = static_cast<Tenths>(std::lround(m_offsetY->value() * 10));
    p.scaleX = static_cast<int>(std::lround(m_scaleX->value() * 100));
    p.scaleY = static_cast<int>(std::lround(m_scaleY->value() * 100));
    return p;
}

void PrinterProfileDialog::setProfile(const PrinterProfile& p)
{
    m_offsetX->setValue(toMm(p.offsetX));
    m_offsetY->setValue(toMm(p.offsetY));
    m_scaleX->setValue(p.scaleX / 100.0);
    m_scaleY->setValue(p.scaleY / 100.0);
}

bool PrinterProfileDialog::computeFromMarks()
{
    // The measurements correct the profile the sheet was printed with (m_kept), not what the
    // fields show now. On success the fields are overwritten, and any values typed into them are
    // lost.
    const MeasuredProfile result = profileFromMeasured(m_kept, QPointF(m_marks[0]->value(), m_marks[1]->value()),
                                                       QPointF(m_marks[2]->value(), m_marks[3]->value()));
    if (!result.ok()) {
        m_message->setStyleSheet(u"color: #b00000"_s);
        m_message->setText(result.error);
        return false;
    }
    setProfile(result.profile);
    m_message->setStyleSheet(QString());
    m_message->setText(u"Рассчитано: %1. Сохраните поправку и напечатайте лист ещё раз: кресты встанут на свои "
                       u"места."_s.arg(describeProfile(result.profile)));
    return true;
}

bool PrinterProfileDialog::save()
{
    const PrinterProfile p = profile();
    // An empty string from check() means the profile is accepted. It is then written and synced,
    // and a failed sync turns into the message shown.
    QString why = p.check();
    if (why.isEmpty()) {
        setPrinterProfile(m_settings, m_printer, p);
        if (!m_settings.sync())
            why = u"Не удалось записать файл настроек «%1»: поправка не сохранена"_s.arg(m_settings.path());
    }
    if (!why.isEmpty()) {
        m_message->setStyleSheet(u"color: #b00000"_s);
        m_message->setText(why);
        return false;
    }
    // saved is emitted only after the settings file was written, and before accept closes the
    // dialog.
    emit saved(p);
    accept();
    return true;
}

} // namespace vetcert
