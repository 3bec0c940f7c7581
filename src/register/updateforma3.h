// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/date.h"
#include "core/decimal.h"
#include "core/fixedtext.h"
#include "widgets/entryform.h"

#include "data/recordlayouts.h"

#include <QHash>
#include <QStringList>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace vetcert {

class CalendarButton;
class DateEntry;
class FixedLayout;
struct FixedItem;
struct Forma3;
struct Globals;
class Help;
class NumberEntry;
class TenthSpinBox;

/// The certificate form, laid out like the front of the blank: inserts, changes, shows or deletes the
/// certificate in the caller's FORMA3 buffer. It keeps the printed date parts in step with the dates,
/// carries texts to the next certificate through the certificate buffer and sets the print offsets.
class Updateforma3 : public EntryForm
{
    Q_OBJECT
public:
    /// Added to the status-bar text while no issuer-line set is stored: where the sets are added.
    static inline const QString kNoIssuerSetsHint =
        QStringLiteral(" — наборов реквизитов нет: добавьте их в «Реквизиты Госветслужбы» меню «...База данных...»");
    static inline const QString kProcedure = QStringLiteral("Updateforma3");

    /// `globals` holds the issuer lines, the buffer, the counters and the print offsets; `help`, when
    /// given, takes "Updateforma3" as its topic while the form is shown.
    Updateforma3(Context& context, Request request, Globals& globals, Help* help = nullptr, QWidget* parent = nullptr);

    /// The form's controls as the blank places them, in dialog units.
    static std::span<const FixedItem> layoutTable();
    /// The use names of the controls in the order Tab goes through them.
    static QStringList tabOrder();
    const FixedLayout& fixedLayout() const { return *m_layout; }

    /// The genitive month name the blank prints ("марта" for 3); empty outside 1 … 12.
    static QString monthGenitive(int month);
    /// Sets day, month text and year (last three digits) from `date`; a null date gives day and year 0
    /// and leaves the month text.
    static void setDateParts(Date date, Decimal& day, Text<8>& month, Decimal& year);

    /// The control of a field ("FR3:S7"), nullptr when the form does not show it.
    QWidget* control(QStringView fieldName) const { return m_controls.value(fieldName.toString()); }
    DateEntry* issueDate() const { return m_issued; }
    DateEntry* validUntil() const { return m_validUntil; }
    CalendarButton* issueCalendar() const { return m_issueCalendar; }
    CalendarButton* validUntilCalendar() const { return m_validCalendar; }
    TenthSpinBox* offsetX() const { return m_ax; }
    TenthSpinBox* offsetY() const { return m_ay; }
    QComboBox* issuerCombo() const { return m_issuer; }
    /// "Осталось ввести [символов]" and "Можно ввести [символов]".
    QLineEdit* charactersLeft() const { return m_left; }
    QLineEdit* capacityShown() const { return m_capacity; }

    /// "Копировать в буфер": the record's buffer fields into the certificate buffer.
    void copyToBuffer();
    /// "Заполнить форму из буфера": the certificate buffer into the record and the form.
    void fillFromBuffer();

protected:
    void showField(QWidget* control, int field) override;
    QString takeField(QWidget* control, int field) override;
    bool validate() override;
    void closing(Response response) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Forma3& rec() const;
    void issueDateChanged();
    void validUntilChanged();
    void showControls(std::initializer_list<QStringView> fieldNames);
    void showCounters();
    void chooseIssuer(int row);

    Globals& m_globals;
    FixedLayout* m_layout = nullptr;
    QHash<QString, QWidget*> m_controls;
    DateEntry* m_issued = nullptr;
    DateEntry* m_validUntil = nullptr;
    CalendarButton* m_issueCalendar = nullptr;
    CalendarButton* m_validCalendar = nullptr;
    NumberEntry* m_number = nullptr;
    TenthSpinBox* m_ax = nullptr;
    TenthSpinBox* m_ay = nullptr;
    QComboBox* m_issuer = nullptr;
    QLineEdit* m_left = nullptr;
    QLineEdit* m_capacity = nullptr;
    QHash<QObject*, int> m_counted; // counted entries and their capacities
    std::vector<Issuers> m_sets;
    bool m_placed = false;
};

} // namespace vetcert
