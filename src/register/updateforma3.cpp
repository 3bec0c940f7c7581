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
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/numberentry.h"
#include "widgets/recordcopy.h"
#include "widgets/tenthspinbox.h"
#include "widgets/textrule.h"

#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

constexpr int kEntryHeight = 8;

struct Line
{
    const char16_t* field;
    int x, y, w;
    const char16_t* status = nullptr;
    const char16_t* tip = nullptr;
};

} // namespace

QString Updateforma3::monthGenitive(int month)
{
    static const char16_t* const names[] = {u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
                                            u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
    return month >= 1 && month <= 12 ? QString::fromUtf16(names[month - 1]) : QString();
}

void Updateforma3::setDateParts(Date date, Decimal& day, Text<8>& month, Decimal& year)
{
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

Updateforma3::Updateforma3(Context& context, Request request, Globals& globals, Help* help, QWidget* parent)
    : EntryForm(context, FileId::Forma3, request, kProcedure, parent), m_globals(globals)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Ветеринарное удостоверение"_s);
    QFont f(u"Arial CYR"_s);
    f.setPointSize(8);
    setFont(f);
    const DialogUnits du(font());

    auto* sheet = new QTabWidget(this);
    sheet->setObjectName(u"SHEET1"_s);
    sheet->setGeometry(du.rect(0, 0, 529, 568));
    auto* tab = new QWidget;
    tab->setObjectName(u"TAB1"_s);
    sheet->addTab(tab, u"...Лицевая..."_s);
    // Controls are children of the page so that they lie over the sheet.
    QWidget* page = tab;
    const QPoint origin = tab->geometry().topLeft();
    Q_UNUSED(origin)

    QFont entryFont(u"Arial CYR"_s);
    entryFont.setPointSize(10);
    entryFont.setBold(true);
    QPalette entryPalette = palette();
    entryPalette.setColor(QPalette::Text, QColor(2, 44, 81));
    entryPalette.setColor(QPalette::Base, QColor(226, 233, 243));

    // Positions are those of the window; the page sits below the tab bar, so they are placed on the
    // form itself and raised over the sheet.
    QList<QWidget*> onTop;
    auto label = [&](const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        l->adjustSize();
        l->move(du.x(x), du.y(y));
        onTop << l;
        return l;
    };
    auto styleEntry = [&](QWidget* e, const QString& name, int x, int y, int w) {
        e->setObjectName(name);
        e->setFont(entryFont);
        e->setPalette(entryPalette);
        e->setGeometry(du.rect(x, y, w, kEntryHeight));
        // Like a line of the blank: no frame, so the whole height of the box is left to the 10-point text.
        if (auto* line = qobject_cast<QLineEdit*>(e))
            line->setFrame(false);
        m_controls.insert(name, e);
        onTop << e;
    };
    auto textEntry = [&](const Line& l) {
        auto* e = new QLineEdit(this);
        styleEntry(e, QString::fromUtf16(l.field), l.x, l.y, l.w);
        attachTextRule(e, QString::fromUtf16(l.field));
        if (l.status)
            e->setStatusTip(QString::fromUtf16(l.status));
        if (l.tip)
            e->setToolTip(QString::fromUtf16(l.tip));
        return e;
    };
    auto iconButton = [&](const QString& name, const QIcon& icon, const QString& tip, int x, int y, int w, int h) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(icon);
        b->setToolTip(tip);
        b->setStatusTip(tip);
        b->setGeometry(du.rect(x, y, w, h));
        onTop << b;
        return b;
    };

    // The print offsets.
    label(u"Сместить форму при печати:"_s, 130, 3);
    label(u"[влево (-) / вправо (+)]"_s, 238, 3);
    label(u"[вверх (-) / вниз (+)]"_s, 376, 3);
    Decimal low{5, 1}, high{5, 1};
    low.setInteger(-50);
    high.setInteger(50);
    auto offset = [&](const QString& name, int x, Decimal& value) {
        auto* s = new TenthSpinBox(this);
        s->setObjectName(name);
        s->setRange(low, high);
        s->setValue(value);
        s->setGeometry(du.rect(x, 3, 33, 10));
        connect(s, &TenthSpinBox::valueChanged, this, [&value](const Decimal& v) { value = v; });
        label(u"[мм]"_s, x + 35, 3);
        onTop << s;
        return s;
    };
    m_ax = offset(u"AX"_s, 321, m_globals.AX);
    m_ay = offset(u"AY"_s, 448, m_globals.AY);

    // The buttons.
    auto* toBuffer = iconButton(u"OK:3"_s, QIcon::fromTheme(u"edit-copy"_s), u"Копировать в буфер"_s, 383, 32, 19, 14);
    auto* fromBuffer =
        iconButton(u"OK:2"_s, QIcon::fromTheme(u"edit-paste"_s), u"Заполнить форму из буфера"_s, 408, 32, 19, 14);
    auto* cancel =
        iconButton(u"CANCEL"_s, QIcon::fromTheme(u"process-stop"_s), u"Выйти без сохранения"_s, 440, 32, 19, 14);
    auto* ok = iconButton(u"OK"_s, QIcon::fromTheme(u"document-save"_s), u"Сохранить форму"_s, 468, 32, 19, 14);
    for (QToolButton* b : {toBuffer, fromBuffer, cancel, ok})
        b->setText(b->toolTip());
    connect(toBuffer, &QToolButton::clicked, this, [this] {
        takeRecord();
        copyToBuffer();
    });
    connect(fromBuffer, &QToolButton::clicked, this, &Updateforma3::fillFromBuffer);

    // The issuing organisation.
    auto* group3 = new QGroupBox(u"Госветслужба"_s, this);
    group3->setObjectName(u"GROUP3"_s);
    group3->setGeometry(du.rect(170, 56, 242, 74));
    group3->lower();
    auto* z1 = textEntry({u"FR3:Z1", 172, 69, 235, nullptr, u"[Субъект Российской Федерации]"});
    z1->setReadOnly(true);
    label(u"(Субъект Российской Федерации)"_s, 172, 78);
    m_issuer = new QComboBox(this);
    m_issuer->setObjectName(u"ISSUER"_s);
    m_issuer->setEditable(true);
    m_issuer->setInsertPolicy(QComboBox::NoInsert);
    m_issuer->setFont(entryFont);
    m_issuer->setPalette(entryPalette);
    m_issuer->setGeometry(du.rect(172, 89, 235, 10));
    m_issuer->setToolTip(u"[район, город]"_s);
    attachTextRule(m_issuer, Globals::kIssuerWidth);
    m_sets = issuerSets(context);
    for (const Issuers& set : m_sets)
        m_issuer->addItem(set.Z2.toString().trimmed());
    m_issuer->completer()->setCompletionMode(QCompleter::InlineCompletion);
    m_issuer->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    // Before a choice the combo shows the certificate's own second line.
    m_issuer->setCurrentIndex(-1);
    connect(m_issuer, &QComboBox::activated, this, &Updateforma3::chooseIssuer);
    onTop << m_issuer;
    label(u"(район, город)"_s, 172, 98);
    auto* z3 = textEntry({u"FR3:Z3", 172, 111, 235, nullptr, u"[наименование учреждения]"});
    z3->setReadOnly(true);
    label(u"(наименование организации Госветслужбы)"_s, 172, 120);
    label(u"Ветеринарное удостоверение"_s, 172, 137)->setObjectName(u"STRING13"_s);

    // Number and issue date.
    auto* group1 = new QGroupBox(u"Обязательная информация о удостоверении"_s, this);
    group1->setObjectName(u"GROUP1"_s);
    group1->setGeometry(du.rect(169, 163, 241, 25));
    label(u"№"_s, 185, 175);
    m_number = new NumberEntry(9, this);
    styleEntry(m_number, u"FR3:NFORM"_s, 193, 175, 101);
    m_number->setStatusTip(u"№ свидетельства для учета в БД"_s);
    m_number->setToolTip(u"№ свидетельства [обязательная информация]"_s);
    label(u"от"_s, 302, 175);
    m_issued = new DateEntry(this);
    styleEntry(m_issued, u"FR3:DATAV"_s, 313, 175, 63);
    m_issued->setStatusTip(u"Дата выдачи свидетельства для учета в БД"_s);
    m_issued->setToolTip(u"Дата выдачи [обязательная информация]"_s);
    m_issueCalendar = new CalendarButton(m_issued, u"Дата выдачи"_s, this);
    m_issueCalendar->setObjectName(u"CALENDAR"_s);
    m_issueCalendar->setGeometry(du.rect(381, 171, 15, 13));
    onTop << m_issueCalendar;

    // The issue date as printed.
    auto* day = new NumberEntry(2, this);
    day->setZeroPadded(true);
    styleEntry(day, u"FR3:DAY"_s, 385, 215, 15);
    auto* month = textEntry({u"FR3:MES", 407, 215, 54});
    auto* year = new NumberEntry(2, this);
    year->setZeroPadded(true);
    styleEntry(year, u"FR3:GOD"_s, 474, 215, 15);
    for (auto [w, text] : {std::pair<QWidget*, QString>{day, u"День"_s}, {month, u"Месяц"_s}, {year, u"Год"_s}}) {
        w->setStatusTip(text);
        w->setToolTip(text);
    }

    // The character counters.
    auto counter = [&](const QString& name, int x, const QString& tip) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setToolTip(tip);
        e->setGeometry(du.rect(x, 261, 21, 12));
        onTop << e;
        return e;
    };
    m_capacity = counter(u"VS_SIM"_s, 8, u"Можно ввести [символов]"_s);
    m_left = counter(u"KOL_SIM"_s, 32, u"Осталось ввести [символов]"_s);

    // The body of the blank.
    label(u"Выдано"_s, 65, 235)->setObjectName(u"STRING14"_s);
    auto* s2 = textEntry({u"FR3:S2", 105, 236, 390, u"Наименование юл"});
    s2->setReadOnly(true);
    label(u"(наименование организации, предприятия, хозяйства, фермы,"_s, 198, 245);
    auto* s7 = textEntry({u"FR3:S7", 65, 254, 430});
    label(u"ф. и. о. владельца,"_s, 238, 263);
    auto* s8 = textEntry({u"FR3:S8", 65, 271, 430, u"Признано годным"});
    label(u"юридический адрес)"_s, 238, 280);
    label(u"в том, что он(о) имеет ветеринарно-санитарные условия для"_s, 65, 287);
    auto* s9 = textEntry({u"FR3:S9", 339, 289, 156});
    label(u"(выращивания"_s, 379, 297);
    auto* s10 = textEntry({u"FR3:S10", 65, 304, 430});
    label(u"разведения, заготовки, переработки, изготовления, реализации и хранения)"_s, 172, 311);
    auto* s11 = textEntry({u"FR3:S11", 65, 318, 430});
    label(u"(указать ветеринарно-санитарные характеристики сырья, продукции, животных и др.)"_s, 159, 327);
    auto* s13 = textEntry({u"FR3:S13", 65, 333, 430});
    label(u"и выработки безопасной в ветеринарно-санитарном отношении"_s, 65, 345);
    auto* s141 = textEntry({u"FR3:S141", 353, 347, 142, nullptr,
                            u"\r\nпредназначенного на экспорт, что сырье или корм под-\r\nготовлены  в соответствии с "
                            u"ветеринарно-санитарными \r\nтребованиями страны импортера)."});
    label(u"(указать вид"_s, 379, 355);
    auto* s151 = textEntry({u"FR3:S151", 65, 362, 430});
    label(u"подконтрольной Госветслужбе продукции, сырья животного происхождения)"_s, 162, 370);
    auto* s121 = textEntry({u"FR3:S121", 65, 377, 430});
    label(u"с последующей поставкой"_s, 65, 392);
    auto* s17 = textEntry({u"FR3:S17", 182, 393, 313});
    label(u"(на экспорт, в торговую сеть,"_s, 240, 400);
    auto* s18 = textEntry({u"FR3:S18", 65, 408, 430});
    label(u"сеть общественного питания или для дальнейшей переработки)"_s, 182, 415);
    auto* s19 = textEntry({u"FR3:S19", 65, 422, 430});
    label(u"Настоящее удостоверение действительно только в оригинале до"_s, 65, 438);
    m_validUntil = new DateEntry(this);
    styleEntry(m_validUntil, u"FR3:DATADST"_s, 367, 440, 63);
    m_validCalendar = new CalendarButton(m_validUntil, u"Удостоверение действитеьно до"_s, this);
    m_validCalendar->setObjectName(u"CALENDAR:2"_s);
    m_validCalendar->setGeometry(du.rect(437, 437, 15, 13));
    onTop << m_validCalendar;
    label(u"Удостоверение получил"_s, 66, 467);
    auto* p1 = textEntry({u"FR3:P1", 187, 468, 167});
    label(u"(ф. и. о. владельца или представителя объекта)"_s, 198, 477);
    label(u"Государственный ветеринарный инспектор"_s, 294, 493);
    label(u"М. П."_s, 102, 513);
    auto* p3 = textEntry({u"FR3:P3", 294, 506, 193, nullptr, u"п"});
    auto* p4 = textEntry({u"FR3:P4", 294, 518, 193});
    auto* p2 = textEntry({u"FR3:P2", 294, 531, 193});
    label(u"(ф. и. о. , подпись)"_s, 361, 540);
    for (QWidget* w : onTop)
        w->raise();
    Q_UNUSED(page)
    if (request == Request::View)
        month->setEnabled(false);

    connect(m_issued, &DateEntry::dateChanged, this, &Updateforma3::issueDateChanged);
    connect(m_issueCalendar, &CalendarButton::picked, this, &Updateforma3::issueDateChanged);
    connect(m_validUntil, &DateEntry::dateChanged, this, &Updateforma3::validUntilChanged);

    // The operator goes through the form in the order of the blank's lines; the check on saving too.
    const QList<QWidget*> order = {fromBuffer,
                                   ok,
                                   cancel,
                                   z1,
                                   m_issuer,
                                   z3,
                                   toBuffer,
                                   day,
                                   month,
                                   year,
                                   s2,
                                   s7,
                                   s8,
                                   s9,
                                   m_left,
                                   s10,
                                   m_capacity,
                                   s11,
                                   s121,
                                   s13,
                                   s141,
                                   s151,
                                   s17,
                                   s18,
                                   s19,
                                   p1,
                                   m_validUntil,
                                   m_validCalendar,
                                   m_number,
                                   m_issued,
                                   m_issueCalendar,
                                   p3,
                                   p2,
                                   p4,
                                   m_ax,
                                   m_ay};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    for (QWidget* w : order) {
        const QString name = w->objectName();
        if (name.startsWith(u"FR3:"_s))
            bindField(w, name);
    }

    const std::pair<QWidget*, int> counted[] = {{s2, 80},  {s7, 85},  {s8, 85},  {s10, 85}, {s11, 85},  {s121, 85},
                                                {s13, 85}, {s18, 85}, {s19, 85}, {s9, 32},  {s141, 30}, {s17, 70},
                                                {p1, 32},  {p2, 32},  {p3, 32},  {p4, 32}};
    for (const auto& [w, capacity] : counted) {
        m_counted.insert(w, capacity);
        w->installEventFilter(this);
    }
    if (request == Request::View)
        m_issuer->setEnabled(false);

    setOkButton(ok);
    setCancelButton(cancel);
    setAsksBeforeDiscard(false);
    setEditableInView({m_ax, m_ay});
    // With no set stored the combo is empty: the status bar says where the sets are added.
    const QString noSets = m_sets.empty() ? kNoIssuerSetsHint : QString();
    setStatusText(Request::Insert, u"Добавить запись"_s + noSets);
    setStatusText(Request::Change, u"Изменить запись"_s + noSets);
    setStatusText(Request::View, u"Просмотреть запись"_s + noSets);
    setMinimumSize(du.size(529, 568));
    resize(du.size(529, 568));
    new EntryHighlight(this);

    // Opening: the counters start afresh and an old certificate without issuer lines takes the
    // current ones.
    m_globals.KOL_SIM.setInteger(0);
    m_globals.VS_SIM.setInteger(0);
    showCounters();
    Forma3& r = rec();
    if (r.Z1.isBlank())
        r.Z1.assign(m_globals.Z1);
    if (r.Z2.isBlank())
        r.Z2.assign(m_globals.Z2);
    if (r.Z3.isBlank())
        r.Z3.assign(m_globals.Z3);
    m_issuer->setEditText(r.Z2.toString().trimmed());

    if (help) {
        help->install(this);
        help->setCurrentTopic(kProcedure);
    }
}

Forma3& Updateforma3::rec() const
{
    return file().record<Forma3>();
}

void Updateforma3::showControls(std::initializer_list<QStringView> fieldNames)
{
    const FileDef& def = Forma3::def();
    for (QStringView name : fieldNames) {
        if (QWidget* c = control(name))
            showField(c, def.fieldIndex(name));
    }
}

void Updateforma3::issueDateChanged()
{
    Forma3& r = rec();
    r.DATAV = m_issued->value();
    setDateParts(r.DATAV, r.DAY, r.MES, r.GOD);
    showControls({u"FR3:DAY", u"FR3:MES", u"FR3:GOD"});
}

void Updateforma3::validUntilChanged()
{
    Forma3& r = rec();
    r.DATADST = m_validUntil->value();
    setDateParts(r.DATADST, r.DAYDST, r.MESDST, r.GODDST);
}

void Updateforma3::showCounters()
{
    auto show = [](QLineEdit* e, const Decimal& v) {
        e->setText(v.isZero() ? QString() : QString::number(v.integerPart()));
    };
    show(m_left, m_globals.KOL_SIM);
    show(m_capacity, m_globals.VS_SIM);
}

bool Updateforma3::eventFilter(QObject* watched, QEvent* event)
{
    const auto it = m_counted.constFind(watched);
    if (it != m_counted.constEnd()) {
        const int capacity = it.value();
        if (event->type() == QEvent::FocusIn) {
            // Exact again on entering: what the field's text leaves free.
            const QString text = static_cast<QLineEdit*>(watched)->text();
            qsizetype used = text.size();
            while (used > 0 && text.at(used - 1) == u' ')
                --used;
            m_globals.KOL_SIM.setInteger(capacity - used);
            showCounters();
        } else if (event->type() == QEvent::KeyPress) {
            // Between focus changes the counters follow the keystrokes.
            const int key = static_cast<QKeyEvent*>(event)->key();
            const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                                  key == Qt::Key_Meta || key == Qt::Key_CapsLock || key == Qt::Key_AltGr;
            if (!modifier) {
                const qint64 left = m_globals.KOL_SIM.integerPart();
                if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
                    m_globals.KOL_SIM.setInteger(left + 1);
                else if (key != Qt::Key_Left && key != Qt::Key_Right)
                    m_globals.KOL_SIM.setInteger(left - 1);
                m_globals.VS_SIM.setInteger(capacity);
                showCounters();
            }
        }
    }
    return EntryForm::eventFilter(watched, event);
}

void Updateforma3::chooseIssuer(int row)
{
    if (row < 0 || row >= static_cast<int>(m_sets.size()))
        return;
    const Issuers& set = m_sets[static_cast<size_t>(row)];
    Forma3& r = rec();
    r.Z1.setCut(set.Z1.toString());
    r.Z2.setCut(set.Z2.toString());
    r.Z3.setCut(set.Z3.toString());
    r.Z4.setCut(set.Z4.toString());
    // The chosen set becomes the current one for every later certificate.
    const IssuerLines lines = IssuerLines::fromSet(set);
    for (int i = 0; i < 6; ++i)
        m_globals.issuerLine(i).setCut(lines.z[static_cast<size_t>(i)]);
    showControls({u"FR3:Z1", u"FR3:Z3"});
}

void Updateforma3::showField(QWidget* control, int field)
{
    const RecordRef r = record();
    if (auto* d = qobject_cast<DateEntry*>(control)) {
        const QSignalBlocker quiet(d);
        d->setValue(r.date(field));
        return;
    }
    if (auto* n = qobject_cast<NumberEntry*>(control)) {
        n->setValue(r.decimal(field).integerPart());
        return;
    }
    EntryForm::showField(control, field);
}

QString Updateforma3::takeField(QWidget* control, int field)
{
    const RecordRef r = record();
    if (auto* d = qobject_cast<DateEntry*>(control)) {
        if (!d->hasAcceptableText())
            return DateEntry::refusal(d->text());
        d->commit();
        r.date(field) = d->value();
        return {};
    }
    if (auto* n = qobject_cast<NumberEntry*>(control)) {
        const QString t = n->text().trimmed();
        return r.setFromText(field, t.isEmpty() ? u"0"_s : t);
    }
    return EntryForm::takeField(control, field);
}

bool Updateforma3::validate()
{
    copyToBuffer();
    Forma3& r = rec();
    setDateParts(r.DATADST, r.DAYDST, r.MESDST, r.GODDST);
    setDateParts(r.DATAV, r.DAY, r.MES, r.GOD);
    showControls({u"FR3:DAY", u"FR3:MES", u"FR3:GOD"});
    if (request() == Request::Delete)
        return true;
    // The two required fields, in the order the check goes through the form.
    if (r.NFORM.isZero()) {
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
    copyToBuffer();
}

void Updateforma3::showEvent(QShowEvent* event)
{
    EntryForm::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // Once open (its stored size restored), the form stands at the top of the area, as on paper.
    QTimer::singleShot(0, this, [this] {
        if (QMdiSubWindow* sub = subWindow())
            sub->move(20, 0);
    });
}

} // namespace vetcert
