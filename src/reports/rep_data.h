// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "widgets/windownames.h"
#include "widgets/windowregistry.h"

#include <QWidget>
#include <memory>
#include <span>

class QPushButton;

namespace vetcert {

class CalendarButton;
class DateEntry;
struct FixedItem;

/// The period dialog "За период": the first and last day of the period register (D1, D2, kept for
/// the program's run) and "Печать", which starts Rep_input1 and leaves the dialog open.
class Rep_data : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kProcedure = windowname::Rep_data;
    static inline const QString kHelpTopic = QStringLiteral("Отчёт за период.htm");

    Rep_data(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent = nullptr);
    ~Rep_data() override;
    /// The dialog's controls as laid out, what it is built from and the fit checks read.
    static std::span<const FixedItem> layoutTable();
    Q_DISABLE_COPY_MOVE(Rep_data)

    /// Opens the dialog in the frame with the focus on the first date.
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);

    /// Takes both typed dates and starts the report ("Печать"); false when a text is not a date.
    bool print();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Moves the texts of both entries into D1 and D2; false when one is not a date.
    bool takeDates();
    void showDates();
    void closeWindow();

    std::unique_ptr<Context> m_context;
    WindowEnv m_env;
    DateEntry* m_d1;
    DateEntry* m_d2;
    CalendarButton* m_calendar1;
    CalendarButton* m_calendar2;
    QPushButton* m_help;
};

} // namespace vetcert
