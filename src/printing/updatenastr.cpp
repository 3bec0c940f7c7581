// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/updatenastr.h"

#include "data/store.h"
#include "printing/fontchooser.h"
#include "report/fonts.h"
#include "widgets/dialogunits.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/tenthspinbox.h"
#include "widgets/textrule.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

constexpr int kKeyNform = 0; // LAS:K1

struct Position
{
    const char16_t* field;
    const char16_t* tip;
    int chars;
};

// Every position box with its tip, as the operator reads it.
const Position kPositions[] = {
    {u"AXZ1", u"[Субъект РФ]  X строка 1", 6},
    {u"AYZ1", u"[Субъект РФ]  Y строка 1", 6},
    {u"AXZ2", u"[область (город)]  X строка 2", 6},
    {u"AYZ2", u"[область (город)]  Y строка 2", 6},
    {u"AXZ3", u"[наименование Госветслужбы]  X строка 3", 6},
    {u"AYZ3", u"[наименование Госветслужбы]  Y строка 3", 6},
    {u"AXDAY", u"[дата (день)]  X ", 6},
    {u"AYDAY", u"[дата (день)]  Y", 9},
    {u"AXMES", u"[дата (месяц)]  X ", 6},
    {u"AYMES", u"[дата (месяц)]  Y", 6},
    {u"AXGOD", u"[дата (год)]  X ", 6},
    {u"AYGOD", u"[дата (год)]  Y", 6},
    {u"AXF2", u"[организация, предприятие...]  X строка 2", 6},
    {u"AYF2", u"[организация, предприятие...]  Y строка 2", 6},
    {u"AXF7", u"[ф. и. о. владельца]  X строка 2", 6},
    {u"AYF7", u"[ф. и. о. владельца]  Y строка 2", 6},
    {u"AXF8", u"[юридический адрес]  X строка 1", 6},
    {u"AYF8", u"[юридический адрес]  Y строка 1", 6},
    {u"AXF9", u"[выращивания]  X строка 1", 6},
    {u"AYF9", u"[выращивания]  Y строка 1", 6},
    {u"AXF10", u"[разведения, заготовки...]  X строка 1", 6},
    {u"AYF10", u"[разведения, заготовки...]  Y строка 1", 8},
    {u"AXF11", u"[ветеринарно-санитарные характеристики]  X строка 1", 6},
    {u"AYF11", u"[ветеринарно-санитарные характеристики]]  Y строка 1", 6},
    {u"AXF13", u"[ветеринарно-санитарные характеристики]]  X строка 1", 6},
    {u"AYF13", u"[ветеринарно-санитарные характеристики]]  Y строка 1", 6},
    {u"AXF141", u"[вид продукции]  X  строка 1", 6},
    {u"AYF141", u"[вид продукции]  Y  строка 1", 6},
    {u"AXF151", u"[вид продукции]  X  строка 2", 6},
    {u"AYF151", u"[вид продукции]  Y  строка 2", 6},
    {u"AXF121", u"[вид продукции]  X  строка 3", 6},
    {u"AYF121", u"[вид продукции]  Y  строка 3", 6},
    {u"AXF17", u"[на экспорт, в торговую...]  X  строка 1", 6},
    {u"AYF17", u"[на экспорт, в торговую...]  Y  строка 1", 6},
    {u"AXF18", u"[на экспорт, в торговую...]  X  строка 2", 6},
    {u"AYF18", u"[на экспорт, в торговую...]  Y  строка 2", 6},
    {u"AXF19", u"[на экспорт, в торговую...]  X  строка 3", 6},
    {u"AYF19", u"[на экспорт, в торговую...]  Y  строка 3", 6},
    {u"AXDAYDST", u"[дата (день) дествительно]  X", 6},
    {u"AYDAYDST", u"[дата (день) дествительно]  ]  Y", 6},
    {u"AXMESDST", u"[дата (месяц) дествительно]  ]  X", 6},
    {u"AYMESDST", u"[дата (месяц) дествительно]  ]  Y", 6},
    {u"AXGODDST", u"[дата (год) дествительно]  ]  X", 6},
    {u"AYGODDST", u"[дата (год) дествительно]  ]  Y", 6},
    {u"AXP1", u"[ф. и. о. , удостоверение получил]  X", 6},
    {u"AYP1", u"[ф. и. о. , удостоверение получил]  Y", 9},
    {u"AXP3", u"[ф. и. о. и подпись]  X", 9},
    {u"AYP3", u"[ф. и. о. и подпись]  Y", 6},
    {u"AXP4", u"[ф. и. о. и подпись]  X", 6},
    {u"AYP4", u"[ф. и. о. и подпись]  Y", 6},
    {u"AXP2", u"[ф. и. о. и подпись]  X", 9},
    {u"AYP2", u"[ф. и. о. и подпись]  Y", 6},
};

// The blank's rows from the top: the caption of the row, the small caption under it and the
// pairs whose boxes sit on it.
struct BlankRow
{
    const char16_t* caption;
    const char16_t* below;
    std::initializer_list<const char16_t*> pairs;
};

const BlankRow kRows[] = {
    {u"от", u"", {u"DAY", u"MES", u"GOD"}},
    {u"Выдано", u"(наименование организации, предприятия, хозяйства, фермы", {u"F2"}},
    {u"", u"ф. и. о. владельца", {u"F7"}},
    {u"", u"юридический адрес)", {u"F8"}},
    {u"в том, что он(о) имеет ветеринарно-санитарные условия для", u"(выращивания", {u"F9"}},
    {u"", u"(разведения, заготовки, переработки, изготовления, реализации и хранения,", {u"F10"}},
    {u"", u"(указать ветеринарно-санитарные характеристики сырья, продукции, животных и др.)", {u"F11"}},
    {u"", u"", {u"F13"}},
    {u"и выработки в ветеринарно-санитарном отношении", u"(указать вид", {u"F141"}},
    {u"", u"подконтрольной Госветслужбе продукции, сырья животного происхождения)", {u"F151"}},
    {u"", u"", {u"F121"}},
    {u"с последующей поставкой", u"(на экспорт, в торговую сеть", {u"F17"}},
    {u"", u"сеть общественного питания или для дальнейшей переработки)", {u"F18"}},
    {u"", u"", {u"F19"}},
    {u"Настоящее удостоверение действительно только в оригинале до", u"", {u"DAYDST", u"MESDST", u"GODDST"}},
    {u"Удостоверение получил", u"", {u"P1"}},
    {u"Главный государственный инспектор", u"", {u"P3"}},
    {u"", u"", {u"P4"}},
    {u"", u"", {u"P2"}},
};

// The tab order after the top controls, by field.
const char16_t* const kTabOrder[] = {
    u"AXZ1",     u"AXZ2",   u"AYZ2",   u"*FACE",  u"AYZ1",     u"AXZ3",     u"AYZ3",     u"*SIZE",    u"AXDAY",
    u"AYDAY",    u"AXMES",  u"AYMES",  u"AXGOD",  u"AYGOD",    u"AXF2",     u"AYF2",     u"AXF9",     u"AYF9",
    u"AXF7",     u"AYF7",   u"AXF8",   u"AYF8",   u"AXF10",    u"AYF10",    u"AXF11",    u"AYF11",    u"AXF13",
    u"AYF13",    u"AXF121", u"AYF121", u"AXF141", u"AYF141",   u"AXF151",   u"AYF151",   u"AXF17",    u"AYF17",
    u"AXF18",    u"AYF18",  u"AXF19",  u"AYF19",  u"AXDAYDST", u"AYDAYDST", u"AXMESDST", u"AYMESDST", u"AXGODDST",
    u"AYGODDST", u"AXP1",   u"AYP1",   u"AXP3",   u"AYP3",     u"AXP2",     u"AYP2",     u"AXP4",     u"AYP4",
};

QLabel* caption(const QString& text, int points, bool grey, bool bold, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(points);
    f.setBold(bold);
    label->setFont(f);
    if (grey) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Qt::gray);
        label->setPalette(p);
    }
    return label;
}

QFrame* writingLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

UpdateNastr::UpdateNastr(Context& context, Globals& globals, Help& help, QWidget* parent)
    : EntryForm(context, FileId::Last, Request::Change, kProcedure, parent), m_globals(globals), m_help(help)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Изменить настройку"_s);
    setFont(QFont(u"Arial CYR"_s, 8));
    resize(DialogUnits(font()).size(430, 515));
    // The record in force, whichever row of the list was highlighted.
    DataFile& last = file();
    if (last.setOrderStart(kKeyNform) == Status::Ok)
        last.next();
    build();
    // The help key shows the form's own topic while the focus is in it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            m_help.setCurrentTopic(kProcedure);
    });
}

void UpdateNastr::showEvent(QShowEvent* event)
{
    // The record is on the screen once the form is open: the sample follows it.
    refreshSample();
    EntryForm::showEvent(event);
}

void UpdateNastr::build()
{
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, u"Текущая настройка (лицевая сторона)"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(1);
    int row = 0;

    const auto box = [this, page](const QString& name) {
        const QString field = u"LAS:"_s + name;
        auto* spin = new TenthSpinBox(page);
        spin->setObjectName(field);
        for (const Position& p : kPositions)
            if (QStringView(p.field) == name) {
                spin->setToolTip(QString::fromUtf16(p.tip));
                spin->setFixedWidth(spin->fontMetrics().horizontalAdvance(u'0') * (p.chars + 1) + 24);
            }
        bindField(spin, field);
        m_boxes.emplace(field, spin);
        return spin;
    };
    const auto pairBoxes = [&box](const char16_t* pair) {
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(box(u"AX"_s + QString::fromUtf16(pair)));
        h->addWidget(box(u"AY"_s + QString::fromUtf16(pair)));
        return h;
    };

    // The top: name, buttons.
    m_name = new QLineEdit(page);
    m_name->setObjectName(u"LAS:NAME"_s);
    attachTextRule(m_name, u"LAS:NAME");
    bindField(m_name, u"LAS:NAME");
    m_save = new QPushButton(u"Сохранить"_s, page);
    m_save->setObjectName(u"Save"_s);
    m_save->setToolTip(u"Сохранить настройку"_s);
    m_cancel = new QPushButton(u"Отменить"_s, page);
    m_cancel->setObjectName(u"Cancel"_s);
    m_cancel->setToolTip(u"Выход без сохранения"_s);
    m_font = new QPushButton(u"Шрифт"_s, page);
    m_font->setObjectName(u"Font"_s);
    m_font->setToolTip(u"Выбрать шрифт для печати формы"_s);
    setOkButton(m_save);
    setCancelButton(m_cancel);
    connect(m_font, &QPushButton::clicked, this, &UpdateNastr::chooseFont);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"Наименование настройки:"_s, page));
    top->addWidget(m_name, 1);
    top->addWidget(m_save);
    top->addWidget(m_cancel);
    top->addWidget(m_font);
    grid->addLayout(top, row++, 0, 1, 2);

    // The issuer lines, drawn in the print font, and the font itself.
    m_textGroup = new QGroupBox(u"Текст"_s, page);
    m_textGroup->setObjectName(u"TextGroup"_s);
    auto* textGrid = new QGridLayout(m_textGroup);
    const char16_t* const belowZ[] = {u"(субъект Российской Федерации)", u"(район, город) ",
                                      u"(наименование Госветслужбы)"};
    const char16_t* const pairZ[] = {u"Z1", u"Z2", u"Z3"};
    for (int i = 0; i < 3; ++i) {
        auto* z = new QLineEdit(m_textGroup);
        z->setObjectName(u"Z%1"_s.arg(i + 1));
        attachTextRule(z, Globals::kIssuerWidth);
        z->setText(m_globals.issuerLine(i).toString().trimmed());
        // The line in memory changes at once, whether the form is then saved or not.
        connect(z, &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_globals.issuerLine(i).setCut(text); });
        m_z[size_t(i)] = z;
        textGrid->addWidget(z, i * 2, 0);
        textGrid->addWidget(caption(QString::fromUtf16(belowZ[i]), 7, true, false, m_textGroup), i * 2 + 1, 0,
                            Qt::AlignHCenter);
        textGrid->addLayout(pairBoxes(pairZ[i]), i * 2, 1);
    }
    auto* fontGroup = new QGroupBox(u"Установлен шрифт"_s, page);
    auto* fontLayout = new QHBoxLayout(fontGroup);
    m_face = new QLineEdit(fontGroup);
    m_face->setObjectName(u"LAS:TYPEFACE"_s);
    attachTextRule(m_face, u"LAS:TYPEFACE");
    bindField(m_face, u"LAS:TYPEFACE");
    m_size = new QSpinBox(fontGroup);
    m_size->setObjectName(u"LAS:FONTSIZE"_s);
    m_size->setRange(0, 999);
    bindField(m_size, u"LAS:FONTSIZE");
    connect(m_size, &QSpinBox::valueChanged, this, &UpdateNastr::refreshSample);
    fontLayout->addWidget(new QLabel(u"Шрифт:"_s, fontGroup));
    fontLayout->addWidget(m_face, 1);
    fontLayout->addWidget(new QLabel(u"Размер:"_s, fontGroup));
    fontLayout->addWidget(m_size);
    grid->addWidget(m_textGroup, row, 0);
    grid->addWidget(fontGroup, row++, 1);

    // The issuer-line boxes stay on the sheet's upper part.
    Decimal low(7, 1), high(7, 1);
    low.setScaled(50);
    high.setScaled(1000);
    for (const char16_t* name : {u"AXZ1", u"AYZ1", u"AXZ2", u"AYZ2", u"AXZ3", u"AYZ3"})
        m_boxes.at(u"LAS:"_s + QString::fromUtf16(name))->setRange(low, high);

    grid->addWidget(caption(u"ВЕТЕРИНАРНОЕ УДОСТОВЕРЕНИЕ"_s, 10, false, true, page), row++, 0, 1, 2, Qt::AlignHCenter);
    for (const BlankRow& r : kRows) {
        auto* text = new QVBoxLayout;
        text->setSpacing(0);
        if (*r.caption)
            text->addWidget(caption(QString::fromUtf16(r.caption), 9, false, false, page));
        text->addWidget(writingLine(page));
        if (*r.below)
            text->addWidget(caption(QString::fromUtf16(r.below), 7, true, false, page), 0, Qt::AlignHCenter);
        grid->addLayout(text, row, 0);
        auto* boxes = new QHBoxLayout;
        boxes->addStretch();
        for (const char16_t* pair : r.pairs)
            boxes->addLayout(pairBoxes(pair));
        grid->addLayout(boxes, row++, 1);
    }
    grid->setRowStretch(row, 1);

    m_tabOrder = {m_name, m_save, m_cancel, m_font, m_z[0], m_z[1], m_z[2]};
    for (const char16_t* name : kTabOrder) {
        const QStringView n(name);
        if (n == u"*FACE")
            m_tabOrder << m_face;
        else if (n == u"*SIZE")
            m_tabOrder << m_size;
        else
            m_tabOrder << m_boxes.at(u"LAS:"_s + n.toString());
    }
    for (qsizetype i = 1; i < m_tabOrder.size(); ++i)
        setTabOrder(m_tabOrder[i - 1], m_tabOrder[i]);
}

TenthSpinBox* UpdateNastr::positionBox(const QString& fullName) const
{
    const auto it = m_boxes.find(fullName.toUpper());
    return it == m_boxes.end() ? nullptr : it->second;
}

void UpdateNastr::showField(QWidget* control, int field)
{
    if (auto* spin = qobject_cast<TenthSpinBox*>(control)) {
        spin->setValue(record().decimal(field));
        return;
    }
    EntryForm::showField(control, field);
}

QString UpdateNastr::takeField(QWidget* control, int field)
{
    if (auto* spin = qobject_cast<TenthSpinBox*>(control)) {
        if (!spin->commit())
            return u"значение вне допустимых пределов"_s;
        record().decimal(field).assign(spin->value());
        return {};
    }
    return EntryForm::takeField(control, field);
}

QString UpdateNastr::withCyr(const QString& face)
{
    QString f = face;
    while (f.endsWith(u' '))
        f.chop(1);
    if (!f.endsWith(u"Cyr"_s))
        f = (f + u" Cyr"_s).left(31);
    return f;
}

void UpdateNastr::chooseFont()
{
    takeRecord();
    const ReportFont preset{m_globals.TYPEFACE.toString().trimmed(), double(m_globals.FONTSIZE), m_globals.FONTCOLOR,
                            m_globals.FONTSTYLE, m_globals.CHARSET};
    FontChooser::choose(this, u"Выбрать шрифт для печати"_s, preset,
                        [self = QPointer<UpdateNastr>(this)](const ReportFont& font) {
                            if (self)
                                self->takeChosenFont(font);
                        });
}

void UpdateNastr::takeChosenFont(const ReportFont& font)
{
    m_globals.TYPEFACE.setCut(font.face);
    m_globals.FONTSIZE = static_cast<qint32>(font.points);
    m_globals.FONTCOLOR = font.color;
    m_globals.FONTSTYLE = font.style;
    m_globals.CHARSET = font.charset;
    Last& rec = file().record<Last>();
    rec.TYPEFACE.setCut(withCyr(font.face));
    rec.FONTSIZE = m_globals.FONTSIZE;
    rec.FONTCOLOR = font.color;
    rec.FONTSTYLE = font.style;
    rec.CHARSET = font.charset;
    const QSignalBlocker quiet(m_size);
    m_face->setText(rec.TYPEFACE.toString().trimmed());
    m_size->setValue(rec.FONTSIZE);
    refreshSample();
}

void UpdateNastr::refreshSample()
{
    const Last& rec = file().record<Last>();
    const QString face = m_face->text().trimmed();
    const ReportFont print{face, double(m_size->value()), rec.FONTCOLOR, rec.FONTSTYLE, rec.CHARSET};
    QFont f = fontFromStored(face, print.points, print.style);
    QPalette p = m_face->palette();
    p.setColor(QPalette::Text, colorFromStored(print.color));
    for (QLineEdit* e : {m_face, m_z[0], m_z[1], m_z[2]}) {
        e->setFont(f);
        e->setPalette(p);
    }
    m_textGroup->setTitle(u"Шрифт: [%1 Размер: %2]"_s.arg(face).arg(m_size->value()));
}

} // namespace vetcert
