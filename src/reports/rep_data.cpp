// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/rep_data.h"

#include "reports/rep_input1.h"
#include "widgets/calendarbutton.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedlayout.h"
#include "widgets/fixedwindow.h"
#include "widgets/globals.h"
#include "widgets/help.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

QFont arialCyr(double points)
{
    QFont f(u"Arial CYR"_s);
    f.setPointSizeF(points);
    return f;
}

const QColor kBackground(237, 237, 220);

using Kind = FixedItem::Kind;

// The period's two dates with their calendars, and the buttons; everything but the prompts is taken by Tab in
// the table's order.
// clang-format off
const FixedItem kLayout[] = {
    {.name = u"D1:PROMPT", .kind = Kind::Label, .x = 9, .y = 13, .text = u"С", .points = 9},
    {.name = u"D1", .kind = Kind::Other, .x = 26, .y = 14, .w = 60, .h = 10},
    {.name = u"CALENDAR", .kind = Kind::Other, .x = 90, .y = 13, .w = 12, .h = 12},
    {.name = u"D2:PROMPT", .kind = Kind::Label, .x = 118, .y = 14, .text = u"по", .points = 9},
    {.name = u"D2", .kind = Kind::Other, .x = 135, .y = 14, .w = 60, .h = 10},
    {.name = u"CALENDAR:2", .kind = Kind::Other, .x = 200, .y = 13, .w = 12, .h = 12},
    {.name = u"OKBUTTON", .kind = Kind::Button, .x = 73, .y = 55, .w = 55, .h = 14, .text = u"Печать"},
    {.name = u"CANCELBUTTON", .kind = Kind::Button, .x = 133, .y = 55, .w = 55, .h = 14, .text = u"Выйти"},
    {.name = u"BUTTON5", .kind = Kind::Button, .x = 195, .y = 55, .w = 18, .h = 14,
     .tip = u"Инструкция [отчёт за период]"},
};
// clang-format on

} // namespace

std::span<const FixedItem> Rep_data::layoutTable()
{
    return kLayout;
}

Rep_data::Rep_data(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_env(env)
{
    setObjectName(kProcedure);
    setWindowTitle(u"За период"_s);
    setFont(arialCyr(8));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    const DialogUnits du(font());
    setFixedSize(du.size(223, 75));

    auto* layout = new FixedLayout(this, du, kLayout);
    auto dateEntry = [&](QStringView name) {
        auto* e = layout->place(new DateEntry(this), name);
        e->setFont(arialCyr(9));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setBackgroundColor(e, Qt::white);
        return e;
    };
    auto calendar = [&](QStringView name, DateEntry* entry, const QString& title) {
        auto* b = layout->place(new CalendarButton(entry, title, this), name);
        b->setIcon(QIcon(u":/icons/calendarn.ico"_s));
        b->setIconSize(b->size() - QSize(4, 4));
        return b;
    };
    m_d1 = dateEntry(u"D1");
    m_calendar1 = calendar(u"CALENDAR", m_d1, u"Дата [с]"_s);
    m_d2 = dateEntry(u"D2");
    m_calendar2 = calendar(u"CALENDAR:2", m_d2, u"Дата [по]"_s);
    // Made after the dates, as Tab takes them.
    layout->build();
    auto* ok = layout->widget<QPushButton>(u"OKBUTTON");
    auto* cancel = layout->widget<QPushButton>(u"CANCELBUTTON");
    m_help = layout->widget<QPushButton>(u"BUTTON5");
    m_help->setIcon(QIcon(u":/icons/lampa.ico"_s));

    QWidget* previous = nullptr;
    for (const FixedItem& it : kLayout) {
        if (it.kind == Kind::Label)
            continue;
        QWidget* w = layout->widget(it.name);
        w->setFocusPolicy(Qt::StrongFocus);
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }

    // A confirmed edit or a picked day is the period at once, for every dialog and every later run.
    connect(m_d1, &DateEntry::dateChanged, this, [this](Date d) { m_env.globals.D1 = d; });
    connect(m_d2, &DateEntry::dateChanged, this, [this](Date d) { m_env.globals.D2 = d; });
    // The calendar buttons commit their own entry; the other typed date is taken too, so it is not lost.
    connect(m_calendar1, &QToolButton::pressed, this, [this] { m_d2->commit(); });
    connect(m_calendar2, &QToolButton::pressed, this, [this] { m_d1->commit(); });
    connect(m_calendar1, &CalendarButton::picked, this, &Rep_data::showDates);
    connect(m_calendar2, &CalendarButton::picked, this, &Rep_data::showDates);
    connect(ok, &QPushButton::clicked, this, &Rep_data::print);
    // Enter prints (the typed dates taken first), Esc closes as "Выйти" does.
    dialogkeys::enterPresses(this, ok);
    dialogkeys::closeOnEscape(this, [this] { closeWindow(); });
    connect(cancel, &QPushButton::clicked, this, &Rep_data::closeWindow);
    connect(m_help, &QPushButton::clicked, this, [this] { m_env.help.showTopic(kHelpTopic); });
    m_help->installEventFilter(this);

    new EntryHighlight(this);
    showDates();
}

Rep_data::~Rep_data() = default;

QWidget* Rep_data::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* dialog = new Rep_data(std::move(context), env);
    env.help.install(dialog);
    // A fixed window: made so before it joins the frame's area.
    auto* sub = new QMdiSubWindow;
    sub->setWidget(dialog);
    sub->setWindowIcon(QApplication::windowIcon());
    fixedwindow::apply(sub, dialog);
    openInFrame(env, sub, kProcedure, false);
    dialog->m_d1->setFocus();
    return dialog;
}

bool Rep_data::eventFilter(QObject* watched, QEvent* event)
{
    // The lamp opens the instructions also when it only receives the focus.
    if (watched == m_help && event->type() == QEvent::FocusIn)
        m_env.help.showTopic(kHelpTopic);
    return QWidget::eventFilter(watched, event);
}

bool Rep_data::takeDates()
{
    // A text that is no date is refused in its entry (which keeps the focus) and never becomes a date.
    return m_d1->commit() && m_d2->commit();
}

void Rep_data::showDates()
{
    m_d1->setValue(m_env.globals.D1);
    m_d2->setValue(m_env.globals.D2);
}

bool Rep_data::print()
{
    if (!takeDates())
        return false;
    m_env.startWindow(Rep_input1::kProcedure);
    showDates();
    return true;
}

void Rep_data::closeWindow()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

} // namespace vetcert
