// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/rep_data.h"

#include "reports/rep_input1.h"
#include "widgets/calendarbutton.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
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

} // namespace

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

    auto prompt = [&](const QString& name, const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setFont(arialCyr(9));
        l->adjustSize();
        l->move(du.x(x), du.y(y));
    };
    auto dateEntry = [&](const QString& name, int x, int y) {
        auto* e = new DateEntry(this);
        e->setObjectName(name);
        e->setFont(arialCyr(9));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setGeometry(du.rect(x, y, 60, 10));
        setBackgroundColor(e, Qt::white);
        return e;
    };
    auto calendar = [&](const QString& name, DateEntry* entry, const QString& title, int x, int y) {
        auto* b = new CalendarButton(entry, title, this);
        b->setObjectName(name);
        b->setIcon(QIcon(u":/icons/calendarn.ico"_s));
        b->setGeometry(du.rect(x, y, 12, 12));
        b->setIconSize(b->size() - QSize(4, 4));
        return b;
    };
    auto button = [&](const QString& name, const QString& text, int x, int y, int w) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(du.rect(x, y, w, 14));
        return b;
    };

    prompt(u"D1:PROMPT"_s, u"С"_s, 9, 13);
    m_d1 = dateEntry(u"D1"_s, 26, 14);
    m_calendar1 = calendar(u"CALENDAR"_s, m_d1, u"Дата [с]"_s, 90, 13);
    prompt(u"D2:PROMPT"_s, u"по"_s, 118, 14);
    m_d2 = dateEntry(u"D2"_s, 135, 14);
    m_calendar2 = calendar(u"CALENDAR:2"_s, m_d2, u"Дата [по]"_s, 200, 13);
    QPushButton* ok = button(u"OKBUTTON"_s, u"Печать"_s, 73, 55, 55);
    QPushButton* cancel = button(u"CANCELBUTTON"_s, u"Выйти"_s, 133, 55, 55);
    m_help = button(u"BUTTON5"_s, QString(), 195, 55, 18);
    m_help->setIcon(QIcon(u":/icons/lampa.ico"_s));
    m_help->setToolTip(u"Инструкция [отчёт за период]"_s);

    QWidget* order[] = {m_d1, m_calendar1, m_d2, m_calendar2, ok, cancel, m_help};
    for (QWidget* w : order)
        w->setFocusPolicy(Qt::StrongFocus);
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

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
