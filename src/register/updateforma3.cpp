// SPDX-License-Identifier: GPL-3.0-or-later
#include "register/updateforma3.h"

#include "data/issuers.h"
#include "data/recordlayouts.h"
#include "data/store.h"
#include "widgets/calendarbutton.h"
#include "widgets/calendardialog.h"
#include "widgets/dateentry.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedlayout.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/numberentry.h"
#include "widgets/placement.h"
#include "widgets/recordcopy.h"
#include "widgets/tenthspinbox.h"
#include "widgets/textrule.h"

#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

using Kind = FixedItem::Kind;

// The form as the blank is laid out: the window is 529 × 568 dialog units, a blank's line 8 units
// high. The small captions under the lines are 7 points: the 6 units between two lines hold no more.
// clang-format off
const FixedItem kLayout[] = {
    {.name = u"SHEET1", .kind = Kind::Other, .x = 0, .y = 0, .w = 529, .h = 568},
    // The print offsets.
    {.name = u"STRING90", .kind = Kind::Label, .x = 130, .y = 3, .text = u"Сместить форму при печати:"},
    {.name = u"STRING90:2", .kind = Kind::Label, .x = 238, .y = 3, .text = u"[влево (-) / вправо (+)]"},
    {.name = u"AX", .kind = Kind::Other, .x = 321, .y = 3, .w = 33, .h = 10},
    {.name = u"STRING90:3", .kind = Kind::Label, .x = 356, .y = 3, .text = u"[мм]"},
    {.name = u"STRING90:5", .kind = Kind::Label, .x = 376, .y = 3, .text = u"[вверх (-) / вниз (+)]"},
    {.name = u"AY", .kind = Kind::Other, .x = 448, .y = 3, .w = 33, .h = 10},
    {.name = u"STRING90:4", .kind = Kind::Label, .x = 483, .y = 3, .text = u"[мм]"},
    // The buttons.
    {.name = u"OK:3", .kind = Kind::Tool, .x = 383, .y = 32, .w = 19, .h = 14, .tip = u"Копировать в буфер",
     .status = u"Копировать в буфер", .icon = u"edit-copy"},
    {.name = u"OK:2", .kind = Kind::Tool, .x = 408, .y = 32, .w = 19, .h = 14, .tip = u"Заполнить форму из буфера",
     .status = u"Заполнить форму из буфера", .icon = u"edit-paste"},
    {.name = u"CANCEL", .kind = Kind::Tool, .x = 440, .y = 32, .w = 19, .h = 14, .tip = u"Выйти без сохранения",
     .status = u"Выйти без сохранения", .icon = u"process-stop"},
    {.name = u"OK", .kind = Kind::Tool, .x = 468, .y = 32, .w = 19, .h = 14, .tip = u"Сохранить форму",
     .status = u"Сохранить форму", .icon = u"document-save"},
    // The issuing organisation.
    {.name = u"GROUP3", .kind = Kind::Group, .x = 170, .y = 56, .w = 242, .h = 74, .text = u"Госветслужба"},
    {.name = u"FR3:Z1", .kind = Kind::Entry, .x = 172, .y = 69, .w = 235, .h = 8,
     .tip = u"[Субъект Российской Федерации]"},
    {.name = u"CAPTION:Z1", .kind = Kind::Label, .x = 172, .y = 78, .text = u"(Субъект Российской Федерации)",
     .points = 7},
    {.name = u"ISSUER", .kind = Kind::Other, .x = 172, .y = 89, .w = 235, .h = 10, .tip = u"[район, город]"},
    {.name = u"CAPTION:Z2", .kind = Kind::Label, .x = 172, .y = 99, .text = u"(район, город)", .points = 7},
    {.name = u"FR3:Z3", .kind = Kind::Entry, .x = 172, .y = 111, .w = 235, .h = 8, .tip = u"[наименование учреждения]"},
    {.name = u"CAPTION:Z3", .kind = Kind::Label, .x = 172, .y = 120,
     .text = u"(наименование организации Госветслужбы)", .points = 7},
    {.name = u"STRING13", .kind = Kind::Label, .x = 172, .y = 137, .text = u"Ветеринарное удостоверение"},
    // Number and issue date.
    {.name = u"GROUP1", .kind = Kind::Group, .x = 169, .y = 163, .w = 241, .h = 25,
     .text = u"Обязательная информация о удостоверении"},
    {.name = u"PROMPT:NFORM", .kind = Kind::Label, .x = 185, .y = 175, .text = u"№"},
    {.name = u"FR3:NFORM", .kind = Kind::Other, .x = 193, .y = 175, .w = 101, .h = 8,
     .tip = u"№ свидетельства [обязательная информация]", .status = u"№ свидетельства для учета в БД"},
    {.name = u"PROMPT:DATAV", .kind = Kind::Label, .x = 302, .y = 175, .text = u"от"},
    {.name = u"FR3:DATAV", .kind = Kind::Other, .x = 313, .y = 175, .w = 63, .h = 8,
     .tip = u"Дата выдачи [обязательная информация]", .status = u"Дата выдачи свидетельства для учета в БД"},
    {.name = u"CALENDAR", .kind = Kind::Other, .x = 381, .y = 171, .w = 15, .h = 13},
    // The issue date as printed.
    {.name = u"FR3:DAY", .kind = Kind::Other, .x = 385, .y = 215, .w = 15, .h = 8, .tip = u"День", .status = u"День"},
    {.name = u"FR3:MES", .kind = Kind::Entry, .x = 407, .y = 215, .w = 54, .h = 8, .tip = u"Месяц", .status = u"Месяц"},
    {.name = u"FR3:GOD", .kind = Kind::Other, .x = 474, .y = 215, .w = 15, .h = 8, .tip = u"Год", .status = u"Год"},
    // The character counters.
    {.name = u"VS_SIM", .kind = Kind::Entry, .x = 8, .y = 261, .w = 21, .h = 12, .tip = u"Можно ввести [символов]"},
    {.name = u"KOL_SIM", .kind = Kind::Entry, .x = 32, .y = 261, .w = 21, .h = 12,
     .tip = u"Осталось ввести [символов]"},
    // The body of the blank.
    {.name = u"STRING14", .kind = Kind::Label, .x = 65, .y = 235, .text = u"Выдано"},
    {.name = u"FR3:S2", .kind = Kind::Entry, .x = 105, .y = 236, .w = 390, .h = 8, .status = u"Наименование юл"},
    {.name = u"CAPTION:S2", .kind = Kind::Label, .x = 198, .y = 245,
     .text = u"(наименование организации, предприятия, хозяйства, фермы,", .points = 7},
    {.name = u"FR3:S7", .kind = Kind::Entry, .x = 65, .y = 254, .w = 430, .h = 8},
    {.name = u"CAPTION:S7", .kind = Kind::Label, .x = 238, .y = 263, .text = u"ф. и. о. владельца,", .points = 7},
    {.name = u"FR3:S8", .kind = Kind::Entry, .x = 65, .y = 271, .w = 430, .h = 8, .status = u"Признано годным"},
    {.name = u"CAPTION:S8", .kind = Kind::Label, .x = 238, .y = 280, .text = u"юридический адрес)", .points = 7},
    {.name = u"STRING:S9", .kind = Kind::Label, .x = 65, .y = 287,
     .text = u"в том, что он(о) имеет ветеринарно-санитарные условия для"},
    {.name = u"FR3:S9", .kind = Kind::Entry, .x = 339, .y = 289, .w = 156, .h = 8},
    {.name = u"CAPTION:S9", .kind = Kind::Label, .x = 379, .y = 297, .text = u"(выращивания", .points = 7},
    {.name = u"FR3:S10", .kind = Kind::Entry, .x = 65, .y = 304, .w = 430, .h = 8},
    {.name = u"CAPTION:S10", .kind = Kind::Label, .x = 172, .y = 312,
     .text = u"разведения, заготовки, переработки, изготовления, реализации и хранения)", .points = 7},
    {.name = u"FR3:S11", .kind = Kind::Entry, .x = 65, .y = 318, .w = 430, .h = 8},
    {.name = u"CAPTION:S11", .kind = Kind::Label, .x = 159, .y = 327,
     .text = u"(указать ветеринарно-санитарные характеристики сырья, продукции, животных и др.)", .points = 7},
    {.name = u"FR3:S13", .kind = Kind::Entry, .x = 65, .y = 333, .w = 430, .h = 8},
    {.name = u"STRING:S141", .kind = Kind::Label, .x = 65, .y = 345,
     .text = u"и выработки безопасной в ветеринарно-санитарном отношении"},
    {.name = u"FR3:S141", .kind = Kind::Entry, .x = 353, .y = 347, .w = 142, .h = 8,
     .tip = u"\r\nпредназначенного на экспорт, что сырье или корм под-\r\nготовлены  в соответствии с "
            u"ветеринарно-санитарными \r\nтребованиями страны импортера)."},
    {.name = u"CAPTION:S141", .kind = Kind::Label, .x = 379, .y = 355, .text = u"(указать вид", .points = 7},
    {.name = u"FR3:S151", .kind = Kind::Entry, .x = 65, .y = 362, .w = 430, .h = 8},
    {.name = u"CAPTION:S151", .kind = Kind::Label, .x = 162, .y = 370,
     .text = u"подконтрольной Госветслужбе продукции, сырья животного происхождения)", .points = 7},
    {.name = u"FR3:S121", .kind = Kind::Entry, .x = 65, .y = 377, .w = 430, .h = 8},
    {.name = u"STRING:S17", .kind = Kind::Label, .x = 65, .y = 392, .text = u"с последующей поставкой"},
    {.name = u"FR3:S17", .kind = Kind::Entry, .x = 182, .y = 393, .w = 313, .h = 8},
    {.name = u"CAPTION:S17", .kind = Kind::Label, .x = 240, .y = 401, .text = u"(на экспорт, в торговую сеть,",
     .points = 7},
    {.name = u"FR3:S18", .kind = Kind::Entry, .x = 65, .y = 408, .w = 430, .h = 8},
    {.name = u"CAPTION:S18", .kind = Kind::Label, .x = 182, .y = 416,
     .text = u"сеть общественного питания или для дальнейшей переработки)", .points = 7},
    {.name = u"FR3:S19", .kind = Kind::Entry, .x = 65, .y = 422, .w = 430, .h = 8},
    {.name = u"STRING:DATADST", .kind = Kind::Label, .x = 65, .y = 438,
     .text = u"Настоящее удостоверение действительно только в оригинале до"},
    {.name = u"FR3:DATADST", .kind = Kind::Other, .x = 367, .y = 440, .w = 63, .h = 8},
    {.name = u"CALENDAR:2", .kind = Kind::Other, .x = 437, .y = 437, .w = 15, .h = 13},
    {.name = u"STRING:P1", .kind = Kind::Label, .x = 66, .y = 467, .text = u"Удостоверение получил"},
    {.name = u"FR3:P1", .kind = Kind::Entry, .x = 187, .y = 468, .w = 167, .h = 8},
    {.name = u"CAPTION:P1", .kind = Kind::Label, .x = 198, .y = 477,
     .text = u"(ф. и. о. владельца или представителя объекта)", .points = 7},
    {.name = u"STRING:P3", .kind = Kind::Label, .x = 294, .y = 493, .text = u"Государственный ветеринарный инспектор"},
    {.name = u"STRING:MP", .kind = Kind::Label, .x = 102, .y = 513, .text = u"М. П."},
    {.name = u"FR3:P3", .kind = Kind::Entry, .x = 294, .y = 506, .w = 193, .h = 8, .tip = u"п"},
    {.name = u"FR3:P4", .kind = Kind::Entry, .x = 294, .y = 518, .w = 193, .h = 8},
    {.name = u"FR3:P2", .kind = Kind::Entry, .x = 294, .y = 531, .w = 193, .h = 8},
    {.name = u"CAPTION:P2", .kind = Kind::Label, .x = 361, .y = 540, .text = u"(ф. и. о. , подпись)", .points = 7},
};
// clang-format on

// The operator goes through the form in the order of the blank's lines; the check on saving too.
const char16_t* const kTabOrder[] = {
    u"OK:2",    u"OK",      u"CANCEL",      u"FR3:Z1",     u"ISSUER",    u"FR3:Z3",    u"OK:3",     u"FR3:DAY",
    u"FR3:MES", u"FR3:GOD", u"FR3:S2",      u"FR3:S7",     u"FR3:S8",    u"FR3:S9",    u"KOL_SIM",  u"FR3:S10",
    u"VS_SIM",  u"FR3:S11", u"FR3:S121",    u"FR3:S13",    u"FR3:S141",  u"FR3:S151",  u"FR3:S17",  u"FR3:S18",
    u"FR3:S19", u"FR3:P1",  u"FR3:DATADST", u"CALENDAR:2", u"FR3:NFORM", u"FR3:DATAV", u"CALENDAR", u"FR3:P3",
    u"FR3:P2",  u"FR3:P4",  u"AX",          u"AY",
};

// The counted fields and their capacities.
const std::pair<const char16_t*, int> kCounted[] = {
    {u"FR3:S2", 80},  {u"FR3:S7", 85},  {u"FR3:S8", 85},  {u"FR3:S10", 85}, {u"FR3:S11", 85},  {u"FR3:S121", 85},
    {u"FR3:S13", 85}, {u"FR3:S18", 85}, {u"FR3:S19", 85}, {u"FR3:S9", 32},  {u"FR3:S141", 30}, {u"FR3:S17", 70},
    {u"FR3:P1", 32},  {u"FR3:P2", 32},  {u"FR3:P3", 32},  {u"FR3:P4", 32},
};

} // namespace

// This is the same static table the constructor lays the form out from.
std::span<const FixedItem> Updateforma3::layoutTable()
{
    return kLayout;
}

// The names are returned as QStrings, in kTabOrder's order.
QStringList Updateforma3::tabOrder()
{
    QStringList names;
    for (const char16_t* n : kTabOrder)
        names << QString::fromUtf16(n);
    return names;
}

QString Updateforma3::monthGenitive(int month)
{
    static const char16_t* const names[] = {u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
                                            u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
    // Months 1 to 12 get their genitive name, for example 3 gives "марта"; any other value gives
    // an empty string.
    return month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString();
}

void Updateforma3::setDateParts(Date date, Decimal& day, Text<8>& month, Decimal& year)
{
    // A null date zeroes the day and the year and leaves the month text as it was.
    if (date.isNull()) {
        day.setInteger(0);
        year.setInteger(0);
        return;
    }
    day.setInteger(date.day());
    // The year field holds three digits: 2013 is kept as 13.
    year.setInteger(date.year() % 1000);
    month.setCut(monthGenitive(date.month()));
}

// The form edits the Forma3 record in the file buffer. The print offsets, counters, issuer lines
// and text buffer live in the shared Globals.
Updateforma3::Updateforma3(Context& context, Request request, Globals& globals, Help* help, QWidget* parent)
    : EntryForm(context, FileId::Forma3, request, kProcedure, parent), m_globals(globals)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Ветеринарное удостоверение"_s);
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);

    // The entries share a 10-point bold font and a palette of dark blue text on a light blue base.
    QFont entryFont(u"Arial CYR"_s);
    entryFont.setPointSize(10);
    entryFont.setBold(true);
    QPalette entryPalette = palette();
    entryPalette.setColor(QPalette::Text, QColor(2, 44, 81));
    entryPalette.setColor(QPalette::Base, QColor(226, 233, 243));

    // The lines of the blank in 10-point bold fit their 8 units whole.
    const DialogUnits du(font(), QFont(entryFont, this), 8);
    // Every control is a child of this canvas page, which is sized to the blank's 529 × 568 units.
    QWidget* page = canvas(du.size(529, 568));
    m_layout = new FixedLayout(page, du, kLayout);

    // The sheet lies under everything else.
    auto* sheet = m_layout->place(new QTabWidget(page), u"SHEET1");
    auto* tab = new QWidget;
    tab->setObjectName(u"TAB1"_s);
    sheet->addTab(tab, u"...Лицевая..."_s);
    // The sheet is placed before build().
    m_layout->build();

    // styleEntry also records each widget under its object name in m_controls.
    auto styleEntry = [&](QWidget* e) {
        e->setFont(entryFont);
        e->setPalette(entryPalette);
        // Like a line of the blank: no frame, so the whole height of the box is left to the 10-point text.
        if (auto* line = qobject_cast<QLineEdit*>(e))
            line->setFrame(false);
        // The widget is stored under its object name.
        m_controls.insert(e->objectName(), e);
    };
    for (const FixedItem& it : kLayout) {
        const QString name = QString::fromUtf16(it.name);
        // Only Entry items named FR3: are styled and given their text rule here. The FR3: items of
        // kind Other get styleEntry where they are created below, and the counters stay unstyled.
        if (it.kind == Kind::Entry && name.startsWith(u"FR3:"_s)) {
            auto* e = m_layout->widget<QLineEdit>(name);
            styleEntry(e);
            attachTextRule(e, name);
        }
    }

    // The print offsets.
    Decimal low{5, 1}, high{5, 1};
    low.setInteger(-50);
    high.setInteger(50);
    auto offset = [&](QStringView name, Decimal& value) {
        auto* s = m_layout->place(new TenthSpinBox(page), name);
        s->setRange(low, high);
        s->setValue(value);
        // Every change writes straight into the referenced global offset, so the value holds
        // without the form being saved.
        connect(s, &TenthSpinBox::valueChanged, this, [&value](const Decimal& v) { value = v; });
        return s;
    };
    m_ax = offset(u"AX", m_globals.AX);
    m_ay = offset(u"AY", m_globals.AY);

    // The buttons: pictures only, their texts are the tooltips.
    auto* toBuffer = m_layout->widget<QToolButton>(u"OK:3");
    auto* fromBuffer = m_layout->widget<QToolButton>(u"OK:2");
    auto* cancel = m_layout->widget<QToolButton>(u"CANCEL");
    auto* ok = m_layout->widget<QToolButton>(u"OK");
    for (QToolButton* b : {toBuffer, fromBuffer, cancel, ok})
        b->setIconSize(QSize(16, 16));
    connect(toBuffer, &QToolButton::clicked, this, [this] {
        // The record is taken from the controls first, so the buffer gets what is typed now.
        takeRecord();
        copyToBuffer();
    });
    connect(fromBuffer, &QToolButton::clicked, this, &Updateforma3::fillFromBuffer);

    // The issuing organisation.
    auto* z1 = m_layout->widget<QLineEdit>(u"FR3:Z1");
    // Z1 and Z3 are read-only; they change only when an issuer set is chosen.
    z1->setReadOnly(true);
    m_issuer = m_layout->place(new QComboBox(page), u"ISSUER");
    m_issuer->setEditable(true);
    // NoInsert keeps typed text out of the list, so row i of the combo stays m_sets[i], which
    // chooseIssuer() relies on.
    m_issuer->setInsertPolicy(QComboBox::NoInsert);
    m_issuer->setFont(entryFont);
    m_issuer->setPalette(entryPalette);
    attachTextRule(m_issuer, Globals::kIssuerWidth);
    // The issuer sets are read once, when the form is built.
    m_sets = issuerSets(context);
    for (const Issuers& set : m_sets)
        m_issuer->addItem(set.Z2.toString().trimmed());
    m_issuer->completer()->setCompletionMode(QCompleter::InlineCompletion);
    m_issuer->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // Before a choice the combo shows the certificate's own second line.
    m_issuer->setCurrentIndex(-1);
    // activated fires only on the operator's choice, so the programmatic setCurrentIndex(-1) and
    // setEditText() calls do not trigger chooseIssuer().
    connect(m_issuer, &QComboBox::activated, this, &Updateforma3::chooseIssuer);
    auto* z3 = m_layout->widget<QLineEdit>(u"FR3:Z3");
    z3->setReadOnly(true);

    // Number and issue date.
    m_number = m_layout->place(new NumberEntry(9, page), u"FR3:NFORM");
    styleEntry(m_number);
    setRequired(m_number, true);
    m_issued = m_layout->place(new DateEntry(page), u"FR3:DATAV");
    styleEntry(m_issued);
    setRequired(m_issued, true);
    // The calendar button works on the issue-date entry it is given.
    m_issueCalendar = m_layout->place(new CalendarButton(m_issued, u"Дата выдачи"_s, page), u"CALENDAR");

    // The issue date as printed.
    auto* day = m_layout->place(new NumberEntry(2, page), u"FR3:DAY");
    day->setZeroPadded(true);
    styleEntry(day);
    auto* month = m_layout->widget<QLineEdit>(u"FR3:MES");
    auto* year = m_layout->place(new NumberEntry(2, page), u"FR3:GOD");
    year->setZeroPadded(true);
    styleEntry(year);

    // The character counters.
    m_capacity = m_layout->widget<QLineEdit>(u"VS_SIM");
    m_left = m_layout->widget<QLineEdit>(u"KOL_SIM");
    for (QLineEdit* e : {m_capacity, m_left}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
    }

    // The valid-until date.
    m_validUntil = m_layout->place(new DateEntry(page), u"FR3:DATADST");
    styleEntry(m_validUntil);
    m_validCalendar =
        m_layout->place(new CalendarButton(m_validUntil, u"Удостоверение действительно до"_s, page), u"CALENDAR:2");
    // The recipient line S2 is read-only in the form.
    m_layout->widget<QLineEdit>(u"FR3:S2")->setReadOnly(true);
    if (request == Request::View)
        month->setEnabled(false);

    // A typed date and a date picked in the calendar both recompute the printed day, month and
    // year.
    connect(m_issued, &DateEntry::dateChanged, this, &Updateforma3::issueDateChanged);
    connect(m_issueCalendar, &CalendarButton::picked, this, &Updateforma3::issueDateChanged);
    // The valid-until parts are recomputed too, but they have no controls to refresh.
    connect(m_validUntil, &DateEntry::dateChanged, this, &Updateforma3::validUntilChanged);

    // Each control in kTabOrder is chained to the next one.
    QList<QWidget*> order;
    for (const char16_t* name : kTabOrder)
        order << m_layout->widget(name);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Only the names with the FR3: prefix are bound to fields. The buttons, ISSUER, the counters,
    // the calendars and the offsets stay unbound.
    for (QWidget* w : order) {
        const QString name = w->objectName();
        if (name.startsWith(u"FR3:"_s))
            bindField(w, name);
    }
    // Each counted field is watched by eventFilter(), which uses that field's capacity.
    for (const auto& [name, capacity] : kCounted) {
        QWidget* w = m_layout->widget(name);
        m_counted.insert(w, capacity);
        w->installEventFilter(this);
    }
    if (request == Request::View)
        m_issuer->setEnabled(false);

    setOkButton(ok);
    // "Выйти без сохранения" says what it does; Esc and the close box ask before a typed certificate is lost.
    setCancelButton(cancel, DiscardQuestion::NotAsked);
    // The print offsets stay editable even when the form only views a record.
    setEditableInView({m_ax, m_ay});
    // With no set stored the combo is empty: the status bar says where the sets are added.
    const QString noSets = m_sets.empty() ? kNoIssuerSetsHint : QString();
    setStatusText(Request::Insert, u"Добавить запись"_s + noSets);
    setStatusText(Request::Change, u"Изменить запись"_s + noSets);
    setStatusText(Request::View, u"Просмотреть запись"_s + noSets);
    // The window is resized to the size hint.
    resize(sizeHint());
    new EntryHighlight(this);

    // Opening: the counters start afresh and an old certificate without issuer lines takes the
    // current ones.
    m_globals.KOL_SIM.setInteger(0);
    m_globals.VS_SIM.setInteger(0);
    showCounters();
    Forma3& r = rec();
    // Only blank Z1, Z2 and Z3 lines are filled from the globals; Z4 is left as it is.
    if (r.Z1.isBlank())
        r.Z1.assign(m_globals.Z1);
    if (r.Z2.isBlank())
        r.Z2.assign(m_globals.Z2);
    if (r.Z3.isBlank())
        r.Z3.assign(m_globals.Z3);
    // The combo's edit text shows the record's own Z2, trimmed.
    m_issuer->setEditText(r.Z2.toString().trimmed());

    // Help is installed for every request, a delete included.
    if (help) {
        help->install(this);
        help->setCurrentTopic(kProcedure);
    }
}

// Changes made through this reference go straight into the Forma3 record in the file buffer, which
// is the record the form saves.
Forma3& Updateforma3::rec() const
{
    return file().record<Forma3>();
}

// Each name is redrawn from the record field of the same name. Names with no control are skipped
// without notice.
void Updateforma3::showControls(std::initializer_list<QStringView> fieldNames)
{
    const FileDef& def = Forma3::def();
    for (QStringView name : fieldNames) {
        if (QWidget* c = control(name))
            showField(c, def.fieldIndex(name));
    }
}

// The date is written straight into the record and split for printing, so 5 March 2013 gives DAY
// 5, MES "марта" and GOD 13.
void Updateforma3::issueDateChanged()
{
    Forma3& r = rec();
    r.DATAV = m_issued->value();
    setDateParts(r.DATAV, r.DAY, r.MES, r.GOD);
    showControls({u"FR3:DAY", u"FR3:MES", u"FR3:GOD"});
}

// DAYDST, MESDST and GODDST are only recomputed; no control shows them.
void Updateforma3::validUntilChanged()
{
    Forma3& r = rec();
    r.DATADST = m_validUntil->value();
    setDateParts(r.DATADST, r.DAYDST, r.MESDST, r.GODDST);
}

void Updateforma3::showCounters()
{
    auto show = [](QLineEdit* e, const Decimal& v) {
        // A counter of zero is shown as an empty entry, not as "0".
        e->setText(v.isZero() ? QString() : QString::number(v.integerPart()));
    };
    show(m_left, m_globals.KOL_SIM);
    show(m_capacity, m_globals.VS_SIM);
}

bool Updateforma3::eventFilter(QObject* watched, QEvent* event)
{
    // Only the fields listed in kCounted are counted; events on any other object pass straight
    // through.
    const auto it = m_counted.constFind(watched);
    if (it != m_counted.constEnd()) {
        const int capacity = it.value();
        if (event->type() == QEvent::FocusIn) {
            // Exact again on entering: what the field's text leaves free.
            const QString text = static_cast<QLineEdit*>(watched)->text();
            // Trailing spaces do not count: "ab  " in a field of capacity 32 uses 2, which leaves
            // 30.
            qsizetype used = text.size();
            while (used > 0 && text.at(used - 1) == u' ')
                --used;
            // Only the remaining count is set here. The capacity counter is filled on the first
            // counted keystroke.
            m_globals.KOL_SIM.setInteger(capacity - used);
            showCounters();
        } else if (event->type() == QEvent::KeyPress) {
            // Between focus changes the counters follow the keystrokes.
            const int key = static_cast<QKeyEvent*>(event)->key();
            // A modifier key on its own changes neither counter.
            const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                                  key == Qt::Key_Meta || key == Qt::Key_CapsLock || key == Qt::Key_AltGr;
            if (!modifier) {
                const qint64 left = m_globals.KOL_SIM.integerPart();
                // At 30 left, typing "x" gives 29 and Backspace brings it back to 30. Left and
                // Right leave it unchanged, and any other non-modifier key counts as one character
                // typed.
                if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
                    m_globals.KOL_SIM.setInteger(left + 1);
                else if (key != Qt::Key_Left && key != Qt::Key_Right)
                    m_globals.KOL_SIM.setInteger(left - 1);
                m_globals.VS_SIM.setInteger(capacity);
                showCounters();
            }
        }
    }
    // EntryForm's own filtering still runs for every event.
    return EntryForm::eventFilter(watched, event);
}

void Updateforma3::chooseIssuer(int row)
{
    // A row outside the sets, such as -1, changes nothing.
    if (row < 0 || row >= static_cast<int>(m_sets.size()))
        return;
    const Issuers& set = m_sets[static_cast<size_t>(row)];
    Forma3& r = rec();
    // The record takes the set's four lines.
    r.Z1.setCut(set.Z1.toString());
    r.Z2.setCut(set.Z2.toString());
    r.Z3.setCut(set.Z3.toString());
    r.Z4.setCut(set.Z4.toString());
    // The chosen set becomes the current one for every later certificate.
    const IssuerLines lines = IssuerLines::fromSet(set);
    // The six issuer lines in the globals are rebuilt from the same set.
    for (int i = 0; i < 6; ++i)
        m_globals.issuerLine(i).setCut(lines.z[static_cast<size_t>(i)]);
    // Only Z1 and Z3 are redrawn: the combo already shows the chosen Z2, and Z4 has no control.
    showControls({u"FR3:Z1", u"FR3:Z3"});
}

void Updateforma3::showField(QWidget* control, int field)
{
    const RecordRef r = record();
    if (auto* d = qobject_cast<DateEntry*>(control)) {
        // Signals are blocked so that showing a record does not fire dateChanged, which would
        // rewrite DATAV or DATADST and their printed parts.
        const QSignalBlocker quiet(d);
        d->setValue(r.date(field));
        return;
    }
    if (auto* n = qobject_cast<NumberEntry*>(control)) {
        // Number entries show the integer part of the decimal field.
        n->setValue(r.decimal(field).integerPart());
        return;
    }
    EntryForm::showField(control, field);
}

QString Updateforma3::takeField(QWidget* control, int field)
{
    const RecordRef r = record();
    if (auto* d = qobject_cast<DateEntry*>(control)) {
        // A date the entry does not accept returns its refusal text and writes nothing. An
        // accepted date is committed and stored, and an empty string is returned.
        if (!d->hasAcceptableText())
            return DateEntry::refusal(d->text());
        d->commit();
        r.date(field) = d->value();
        return {};
    }
    if (auto* n = qobject_cast<NumberEntry*>(control)) {
        const QString t = n->text().trimmed();
        // An empty number entry is stored as 0.
        return r.setFromText(field, t.isEmpty() ? u"0"_s : t);
    }
    return EntryForm::takeField(control, field);
}

bool Updateforma3::validate()
{
    // The text buffer is filled before any check, so even a refused certificate leaves its text
    // for the next one.
    copyToBuffer();
    Forma3& r = rec();
    // Both date splits are recomputed from the stored dates, so printed parts pasted from the
    // buffer are brought back in line with DATAV.
    setDateParts(r.DATADST, r.DAYDST, r.MESDST, r.GODDST);
    setDateParts(r.DATAV, r.DAY, r.MES, r.GOD);
    showControls({u"FR3:DAY", u"FR3:MES", u"FR3:GOD"});
    // A delete skips the required-field checks.
    if (request() == Request::Delete)
        return true;
    // The two required fields, in the order the check goes through the form.
    if (r.NFORM.isZero()) {
        // A zero number refuses the save and puts focus on the number entry.
        m_number->setFocus();
        return false;
    }
    if (r.DATAV.isNull()) {
        m_issued->setFocus();
        return false;
    }
    return true;
}

void Updateforma3::copyToBuffer()
{
    const Forma3& r = rec();
    // The buffer carries the printed issue-date parts and the body and signature lines. The
    // number, the two dates and the issuer lines are not copied.
    CertificateBuffer& b = m_globals.certificate;
    b.DAY.setInteger(r.DAY.integerPart());
    b.MES.assign(r.MES);
    b.GOD.setInteger(r.GOD.integerPart());
    b.S2.assign(r.S2);
    b.S7.assign(r.S7);
    b.S8.assign(r.S8);
    b.S9.assign(r.S9);
    b.S10.assign(r.S10);
    b.S11.assign(r.S11);
    b.S121.assign(r.S121);
    b.S13.assign(r.S13);
    b.S141.assign(r.S141);
    b.S151.assign(r.S151);
    b.S17.assign(r.S17);
    b.S18.assign(r.S18);
    b.S19.assign(r.S19);
    b.P1.assign(r.P1);
    b.P2.assign(r.P2);
    b.P3.assign(r.P3);
    b.P4.assign(r.P4);
}

void Updateforma3::fillFromBuffer()
{
    // The record is taken from the controls first, so the number, dates and issuer lines keep what
    // is typed; the buffered lines then overwrite their fields, and showRecord() redraws them.
    takeRecord();
    Forma3& r = rec();
    const CertificateBuffer& b = m_globals.certificate;
    r.DAY.setInteger(b.DAY.integerPart());
    r.MES.assign(b.MES);
    r.GOD.setInteger(b.GOD.integerPart());
    r.S2.assign(b.S2);
    r.S7.assign(b.S7);
    r.S8.assign(b.S8);
    r.S9.assign(b.S9);
    r.S10.assign(b.S10);
    r.S11.assign(b.S11);
    r.S121.assign(b.S121);
    r.S13.assign(b.S13);
    r.S141.assign(b.S141);
    r.S151.assign(b.S151);
    r.S17.assign(b.S17);
    r.S18.assign(b.S18);
    r.S19.assign(b.S19);
    r.P1.assign(b.P1);
    r.P2.assign(b.P2);
    r.P3.assign(b.P3);
    r.P4.assign(b.P4);
    showRecord();
}

void Updateforma3::closing(Response response)
{
    // The texts go to the next certificate however the form closes, typed ones included.
    if (response == Response::Cancelled && request() != Request::View && request() != Request::Delete)
        isChanged();
    // The text buffer is filled on every close, whatever the response.
    copyToBuffer();
}

void Updateforma3::showEvent(QShowEvent* event)
{
    EntryForm::showEvent(event);
    // The form is placed only on its first show; later shows return here.
    if (m_placed)
        return;
    m_placed = true;
    // Once open (its stored size restored), the form stands at the top of the area, as on paper.
    QTimer::singleShot(0, this, [this] {
        if (QMdiSubWindow* sub = subWindow()) {
            sub->move(20, 0);
            placement::keepInside(sub, true);
        }
    });
}

} // namespace vetcert
