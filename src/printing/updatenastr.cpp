// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/updatenastr.h"

#include "core/clock.h"
#include "core/formats.h"
#include "data/store.h"
#include "printing/blanksheetview.h"
#include "printing/fontchooser.h"
#include "report/fonts.h"
#include "widgets/dialogunits.h"
#include "widgets/globals.h"
#include "widgets/help.h"
#include "widgets/tenthspinbox.h"
#include "widgets/textrule.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Key number of the LAS:K1 order. The first record in this order is the one the form edits.
constexpr int kKeyNform = 0; // LAS:K1

// One position box: its field name without the "LAS:" prefix, the tooltip the operator reads, and
// the width it is sized for.
struct Position
{
    const char16_t* field;
    const char16_t* tip;
    // The width in digit characters. box() turns it into pixels as (chars + 1) widths of '0' plus
    // 24.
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
    {u"AXDAYDST", u"[дата (день) действительно]  X", 6},
    {u"AYDAYDST", u"[дата (день) действительно]  ]  Y", 6},
    {u"AXMESDST", u"[дата (месяц) действительно]  ]  X", 6},
    {u"AYMESDST", u"[дата (месяц) действительно]  ]  Y", 6},
    {u"AXGODDST", u"[дата (год) действительно]  ]  X", 6},
    {u"AYGODDST", u"[дата (год) действительно]  ]  Y", 6},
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
    // The text to the left of the writing line; empty for none.
    const char16_t* caption;
    // The small grey caption under the line; empty for none.
    const char16_t* below;
    // Suffixes after "AX"/"AY". Each one becomes an X box and a Y box on the row's right.
    std::initializer_list<const char16_t*> pairs;
};

// Each entry becomes one grid row, in the order listed: text and line on the left, the pairs'
// boxes on the right.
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

// Makes a label for the blank's printed text, in the form's font at the given point size,
// optionally bold and grey.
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

// A plain horizontal rule standing for a writing line of the blank.
QFrame* writingLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

// The file is moved to the first record in LAS:K1 order before build(), so the bound controls show
// that record whatever row was highlighted. openBlank() comes last because it needs the sheet and
// the buttons made by build(), and the record's NFORM.
UpdateNastr::UpdateNastr(Context& context, Globals& globals, Help& help, QWidget* parent)
    : EntryForm(context, FileId::Last, Request::Change, kProcedure, parent), m_globals(globals), m_help(help)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Изменить настройку"_s);
    setFont(QFont(u"Arial CYR"_s, 8));
    // The size is in dialog units of the form's font, so the window scales with that font.
    resize(DialogUnits(font()).size(430, 515));
    // The record in force, whichever row of the list was highlighted.
    DataFile& last = file();
    // If the order cannot be set, next() is not called and the record buffer keeps whatever it
    // held.
    if (last.setOrderStart(kKeyNform) == Status::Ok)
        last.next();
    build();
    openBlank();
    // The help key shows the form's own topic while the focus is in it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Only focus moving into the form sets the topic. Focus leaving the form does not reset
        // it.
        if (now && isAncestorOf(now))
            m_help.setCurrentTopic(kProcedure);
    });
}

QSize UpdateNastr::sizeHint() const
{
    // The whole blank where the screen has room for it; the scroll area's own hint is a few lines.
    const DialogUnits du(font());
    // The design size is in dialog units. It is grown to the scrolled page's own hint plus 8 by 24
    // units of margin. expandedTo takes the larger of each side: a design of 645×840 and a content
    // size of 700×800 give 700×840.
    const QSize design = du.size(430, 515);
    const QWidget* page = scrollArea() ? scrollArea()->widget() : nullptr;
    if (!page)
        return design;
    const QSize content = page->sizeHint() + QSize(du.x(8), du.y(24));
    return design.expandedTo(content);
}

void UpdateNastr::showEvent(QShowEvent* event)
{
    // The record is on the screen once the form is open: the sample follows it.
    refreshSample();
    // The sample is refreshed before the base class shows the form.
    EntryForm::showEvent(event);
}

void UpdateNastr::build()
{
    // The form has two tabs: the scrolled copy of the blank with its position boxes, and the blank
    // picture page built by buildBlankPage().
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(u"SHEET"_s);
    // The blank is taller than a small screen: it scrolls, always so far that the focused box shows.
    auto* scroll = new QScrollArea(tabs);
    scroll->setObjectName(u"FormScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    page->setObjectName(u"FormPage"_s);
    scroll->setWidget(page);
    tabs->addTab(scroll, u"[Текущая настройка (лицевая сторона)]"_s);
    followFocus(scroll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(1);
    int row = 0;

    // Makes one position box. For example, "AXF2" becomes the spin box "LAS:AXF2", bound to that
    // field and kept in m_boxes under the full name. If the name after "AX"/"AY" is a settings
    // pair, the box becomes the pair's X or Y box, and each value change goes to boxChanged().
    const auto box = [this, page](const QString& name) {
        const QString field = u"LAS:"_s + name;
        auto* spin = new TenthSpinBox(page);
        spin->setObjectName(field);
        // A name missing from kPositions gets neither a tooltip nor a fixed width.
        for (const Position& p : kPositions)
            if (QStringView(p.field) == name) {
                spin->setToolTip(QString::fromUtf16(p.tip));
                // With 6 characters and a '0' that is 7 px wide, the box is 7 × 7 + 24 = 73 px.
                spin->setFixedWidth(spin->fontMetrics().horizontalAdvance(u'0') * (p.chars + 1) + 24);
            }
        bindField(spin, field);
        m_boxes.emplace(field, spin);
        // mid(2) drops "AX"/"AY". settingsPairIndex returns a negative number for a name that is
        // not a pair, and that box then stays off the sheet.
        const int pair = settingsPairIndex(QStringView(name).mid(2));
        if (pair >= 0) {
            auto& boxes = m_pairBoxes[size_t(pair)];
            (name.startsWith(u"AX"_s) ? boxes.first : boxes.second) = spin;
            connect(spin, &TenthSpinBox::valueChanged, this, [this, pair] { boxChanged(pair); });
        }
        return spin;
    };
    // Puts a pair's X box and Y box side by side. Each call creates new boxes, so each pair is
    // laid out once.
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
    m_save = new QPushButton(u"[Сохранить]"_s, page);
    m_save->setObjectName(u"Save"_s);
    m_save->setToolTip(u"Сохранить настройку"_s);
    m_cancel = new QPushButton(u"[Отменить]"_s, page);
    m_cancel->setObjectName(u"Cancel"_s);
    m_cancel->setToolTip(u"Выход без сохранения"_s);
    m_font = new QPushButton(u"[Шрифт]"_s, page);
    m_font->setObjectName(u"Font"_s);
    m_font->setToolTip(u"Выбрать шрифт для печати формы"_s);
    // The save and cancel buttons act as the entry form's OK and Cancel.
    setOkButton(m_save);
    setCancelButton(m_cancel);
    connect(m_font, &QPushButton::clicked, this, &UpdateNastr::chooseFont);
    auto* top = new QHBoxLayout;
    top->setSpacing(DialogUnits(font()).x(4));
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
    // The three issuer lines are not fields of the record. They are filled from the globals and
    // edited there directly.
    for (int i = 0; i < 3; ++i) {
        auto* z = new QLineEdit(m_textGroup);
        z->setObjectName(u"Z%1"_s.arg(i + 1));
        attachTextRule(z, Globals::kIssuerWidth);
        z->setText(m_globals.issuerLine(i).toString().trimmed());
        // A line longer than the box shows its beginning, as it prints.
        z->setCursorPosition(0);
        // The line in memory changes at once, whether the form is then saved or not.
        connect(z, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_globals.issuerLine(i).setCut(text);
            if (m_sheet)
                m_sheet->setSampleTexts(sampleTexts());
        });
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
    // The size box accepts 0 to 999. A stored zero is shown as it is.
    m_size->setRange(0, 999);
    bindField(m_size, u"LAS:FONTSIZE");
    // takeChosenFont() blocks this signal while it sets the face and size, then refreshes once
    // itself.
    connect(m_size, &QSpinBox::valueChanged, this, &UpdateNastr::refreshSample);
    // A face typed by hand is the print font too: the samples on the blank follow it.
    connect(m_face, &QLineEdit::textEdited, this, &UpdateNastr::refreshSample);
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
    // at() throws if a name was not built by box().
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
    // The stretch below the last row keeps the blank's rows packed at the top of the page.
    grid->setRowStretch(row, 1);

    // The picture page is built after every position box exists, because it reads the pairs' boxes
    // and ranges.
    buildBlankPage(tabs);

    m_tabOrder = {m_name, m_save, m_cancel, m_font, m_z[0], m_z[1], m_z[2]};
    // "*FACE" and "*SIZE" place the font controls between the position boxes. Any other name must
    // be a box made above, or at() throws.
    for (const char16_t* name : kTabOrder) {
        const QStringView n(name);
        if (n == u"*FACE")
            m_tabOrder << m_face;
        else if (n == u"*SIZE")
            m_tabOrder << m_size;
        else
            m_tabOrder << m_boxes.at(u"LAS:"_s + n.toString());
    }
    // Chains each control to the next, so Tab follows the list from the name box down to the last
    // pair.
    for (qsizetype i = 1; i < m_tabOrder.size(); ++i)
        setTabOrder(m_tabOrder[i - 1], m_tabOrder[i]);
}

TenthSpinBox* UpdateNastr::positionBox(const QString& fullName) const
{
    // The lookup is upper-cased, so "las:axf2" finds "LAS:AXF2". A name that is not found gives
    // nullptr.
    const auto it = m_boxes.find(fullName.toUpper());
    return it == m_boxes.end() ? nullptr : it->second;
}

// A position box gets its value with m_syncing set, so boxChanged() adds no undoable move. The
// previous flag is restored afterwards, which keeps nested calls correct. The sheet's sample then
// moves to the value, once both boxes of its pair exist. Other controls go to the entry form.
void UpdateNastr::showField(QWidget* control, int field)
{
    if (auto* spin = qobject_cast<TenthSpinBox*>(control)) {
        // A value shown anew is no move of the operator's: the sheet follows, nothing to undo.
        const bool syncing = m_syncing;
        m_syncing = true;
        spin->setValue(record().decimal(field));
        m_syncing = syncing;
        for (int pair = 0; pair < kSettingsPairs; ++pair) {
            const auto& [x, y] = m_pairBoxes[size_t(pair)];
            if ((spin == x || spin == y) && x && y)
                m_sheet->setPosition(pair, boxesAt(pair));
        }
        return;
    }
    EntryForm::showField(control, field);
}

QString UpdateNastr::takeField(QWidget* control, int field)
{
    if (auto* spin = qobject_cast<TenthSpinBox*>(control)) {
        // A value outside the box's range yields this error text and leaves the field unchanged.
        // An empty result means the value was taken.
        if (!spin->commit())
            return u"значение вне допустимых пределов"_s;
        record().decimal(field).assign(spin->value());
        return {};
    }
    return EntryForm::takeField(control, field);
}

QString UpdateNastr::withCyr(const QString& face)
{
    // Trailing spaces are dropped. A face that does not end in "Cyr" gets " Cyr" appended and is
    // cut to 31 characters, so "Arial  " becomes "Arial Cyr" and "Arial Cyr" stays as it is.
    QString f = face;
    while (f.endsWith(u' '))
        f.chop(1);
    if (!f.endsWith(u"Cyr"_s))
        f = (f + u" Cyr"_s).left(31);
    return f;
}

void UpdateNastr::chooseFont()
{
    // takeRecord() runs before the chooser opens. The chooser's preset comes from the globals, not
    // from the form's face and size boxes.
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
    // The choice goes to both the globals and the record. Only the record's face passes through
    // withCyr(): choosing "Times New Roman" stores that name in the globals and "Times New Roman
    // Cyr" in the record.
    m_globals.TYPEFACE.setCut(font.face);
    // The points are truncated to a whole number, so 10.5 is stored as 10.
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
    // m_size's signal would refresh the sample halfway, before the face is set. setText does not
    // emit textEdited, so m_face needs no blocker.
    const QSignalBlocker quiet(m_size);
    m_face->setText(rec.TYPEFACE.toString().trimmed());
    m_size->setValue(rec.FONTSIZE);
    refreshSample();
}

// Face and size come from the boxes, so unsaved typing shows at once. Colour, style and character
// set come from the record. The face box and the three issuer lines are drawn in that font and
// colour, then the sheet gets the same font and the boxes' current positions.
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
        // In a larger font a long line shows its beginning, not its tail.
        if (!e->hasFocus())
            e->setCursorPosition(0);
    }
    m_textGroup->setTitle(u"Шрифт: [%1 Размер: %2]"_s.arg(face).arg(m_size->value()));
    // The samples on the blank in the same font, at the boxes' positions.
    if (!m_sheet)
        return;
    // The sheet's other settings are kept. Only the font and the positions of the built pairs are
    // replaced.
    PrintSettings settings = m_sheet->settings();
    settings.font = print;
    for (int pair = 0; pair < kSettingsPairs; ++pair) {
        const auto& [x, y] = m_pairBoxes[size_t(pair)];
        if (x && y)
            settings.at[size_t(pair)] = boxesAt(pair);
    }
    m_sheet->setSettings(settings);
}

// ---- The blank under the values ----

void UpdateNastr::buildBlankPage(QTabWidget* tabs)
{
    auto* page = new QWidget(tabs);
    page->setObjectName(u"BlankPage"_s);
    tabs->addTab(page, u"Бланк под текстом"_s);
    auto* load = new QPushButton(u"Бланк..."_s, page);
    load->setObjectName(u"LoadBlank"_s);
    load->setToolTip(BlankPicture::readsPdf() ? u"Загрузить изображение пустого бланка (PNG, JPEG или PDF)"_s
                                              : u"Загрузить изображение пустого бланка (PNG или JPEG)"_s);
    connect(load, &QPushButton::clicked, this, &UpdateNastr::chooseBlank);
    m_alignButton = new QPushButton(u"Совместить..."_s, page);
    m_alignButton->setObjectName(u"AlignBlank"_s);
    m_alignButton->setToolTip(u"Совместить изображение с бумагой по двум меткам бланка"_s);
    connect(m_alignButton, &QPushButton::clicked, this, &UpdateNastr::beginAlignment);
    m_removeBlank = new QPushButton(u"Убрать бланк"_s, page);
    m_removeBlank->setObjectName(u"RemoveBlank"_s);
    m_removeBlank->setToolTip(u"Удалить изображение бланка этой настройки"_s);
    // Removing the blank clears the picture, any half-done alignment and both buttons. If the
    // removal fails, everything stays and the error shows in red.
    connect(m_removeBlank, &QPushButton::clicked, this, [this] {
        QString error;
        if (!m_blank.remove(&error)) {
            setBlankStatus(error, true);
            return;
        }
        m_firstMark.reset();
        m_sheet->setPickedMarks({});
        m_sheet->setPicture({}, {});
        m_alignButton->setEnabled(false);
        m_removeBlank->setEnabled(false);
        setBlankStatus(u"Изображение бланка удалено"_s);
    });
    m_zoom = new QComboBox(page);
    m_zoom->setObjectName(u"Zoom"_s);
    // Each item's data is the zoom factor, 0.5 to 2.0. Index 2 selects 100 %.
    for (int percent : {50, 75, 100, 150, 200})
        m_zoom->addItem(u"%1 %"_s.arg(percent), percent / 100.0);
    m_zoom->setCurrentIndex(2);
    m_zoom->setToolTip(u"Масштаб: 100 % — натуральная величина"_s);
    connect(m_zoom, &QComboBox::currentIndexChanged, this,
            [this] { m_sheet->setZoom(m_zoom->currentData().toDouble()); });
    auto* undo = new QPushButton(u"Вернуть"_s, page);
    undo->setObjectName(u"UndoMove"_s);
    undo->setToolTip(u"Отменить последнее перемещение (Ctrl+Z)"_s);

    m_selected = new QLabel(page);
    m_selected->setObjectName(u"SelectedValue"_s);
    m_blankStatus = new QLabel(page);
    m_blankStatus->setObjectName(u"BlankStatus"_s);
    m_blankStatus->setWordWrap(true);

    m_sheet = new BlankSheetView(page);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(u"SheetScroll"_s);
    scroll->setWidget(m_sheet);
    // The sheet keeps its own size rather than following the viewport. It is sized to its hint
    // once here.
    scroll->setWidgetResizable(false);
    scroll->setBackgroundRole(QPalette::Dark);
    m_sheet->resize(m_sheet->sizeHint());

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{load, m_alignButton, m_removeBlank, undo})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(new QLabel(u"Масштаб:"_s, page));
    buttons->addWidget(m_zoom);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(m_selected);
    layout->addWidget(m_blankStatus);
    layout->addWidget(scroll, 1);

    // Ctrl+Z takes back the last move anywhere on this page; a spin box keeps its own text undo.
    auto* shortcut = new QShortcut(QKeySequence::Undo, page);
    // The shortcut works only while the focus is on this page or one of its children.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, m_sheet, &BlankSheetView::undo);
    connect(undo, &QPushButton::clicked, m_sheet, &BlankSheetView::undo);

    for (int pair = 0; pair < kSettingsPairs; ++pair) {
        const auto& [x, y] = m_pairBoxes[size_t(pair)];
        if (!x || !y)
            continue;
        // The limits come from each pair's box ranges, clamped to ±99999 before the cast to
        // Tenths. The issuer pairs thus get 50 to 1000.
        const auto tenthsOf = [](const Decimal& d) { return Tenths(std::clamp<qint64>(d.scaled(), -99999, 99999)); };
        m_sheet->setLimits(pair, {tenthsOf(x->minimum()), tenthsOf(y->minimum())},
                           {tenthsOf(x->maximum()), tenthsOf(y->maximum())});
    }
    connect(m_sheet, &BlankSheetView::positionChanged, this, &UpdateNastr::sheetMoved);
    connect(m_sheet, &BlankSheetView::selectionChanged, this, [this](int pair) {
        if (pair < 0) {
            m_selected->setText(u"Перетащите значение мышью или выберите его и двигайте стрелками "
                                "(0,1 мм; с Shift — 1 мм)"_s);
            return;
        }
        const auto& [x, y] = m_pairBoxes[size_t(pair)];
        QString tip = x->toolTip();
        // The tooltip is cut after its last ']', so "[Субъект РФ]  X строка 1" gives "[Субъект
        // РФ]".
        tip = tip.left(tip.lastIndexOf(u']') + 1);
        m_selected->setText(u"%1  X %2  Y %3 мм"_s.arg(tip, TenthSpinBox::format(x->value().scaled()),
                                                       TenthSpinBox::format(y->value().scaled())));
    });
    // Emitted by hand so the label shows the dragging hint before anything is selected.
    emit m_sheet->selectionChanged(-1);
    connect(m_sheet, &BlankSheetView::markPicked, this, &UpdateNastr::askMarkPaper);
    connect(m_sheet, &BlankSheetView::markPickCancelled, this, &UpdateNastr::cancelAlignment);
    // Drawn with the issuer lines as they stand; an edit of one draws it again.
    m_sheet->setSampleTexts(sampleTexts());
}

void UpdateNastr::cancelAlignment()
{
    m_firstMark.reset();
    m_sheet->setPickedMarks({});
    setBlankStatus(u"Совмещение отменено"_s);
}

// Reads a pair's boxes as tenths. Both boxes of the pair must exist, and callers check this first.
SheetPoint UpdateNastr::boxesAt(int pair) const
{
    const auto& [x, y] = m_pairBoxes[size_t(pair)];
    return {Tenths(x->value().scaled()), Tenths(y->value().scaled())};
}

QHash<QString, QString> UpdateNastr::sampleTexts() const
{
    const Date today = clock::today();
    // The "valid until" sample is one year ahead, counted as 365 days. Years show only their last
    // two digits, as year % 100.
    const Date until(today.dayNumber() + 365);
    QHash<QString, QString> t{
        {u"FR3:DAY"_s, QString::number(today.day())},
        {u"FR3:MES"_s, genitiveMonth(today.month())},
        {u"FR3:GOD"_s, QString::number(today.year() % 100)},
        {u"FR3:S1"_s, u"0000001"_s},
        {u"FR3:S2"_s, u"ООО «Агрофирма Образцовая», Иванов Иван Иванович"_s},
        {u"FR3:S7"_s, u"Иванов Иван Иванович"_s},
        {u"FR3:S8"_s, u"с. Образцово, ул. Полевая, д. 1"_s},
        {u"FR3:S9"_s, u"выращивания"_s},
        {u"FR3:S10"_s, u"разведения, заготовки и хранения"_s},
        {u"FR3:S11"_s, u"скот здоров, хозяйство благополучно"_s},
        {u"FR3:S13"_s, u"по заразным болезням животных"_s},
        {u"FR3:S141"_s, u"мяса и мясопродуктов"_s},
        {u"FR3:S151"_s, u"сырья животного происхождения"_s},
        {u"FR3:S121"_s, u"без ограничений"_s},
        {u"FR3:S17"_s, u"в торговую сеть"_s},
        {u"FR3:S18"_s, u"и для дальнейшей переработки"_s},
        {u"FR3:S19"_s, u"по Российской Федерации"_s},
        {u"FR3:DAYDST"_s, QString::number(until.day())},
        {u"FR3:MESDST"_s, genitiveMonth(until.month())},
        {u"FR3:GODDST"_s, QString::number(until.year() % 100)},
        {u"FR3:P1"_s, u"Иванов И. И."_s},
        {u"FR3:P3"_s, u"Петров П. П."_s},
        {u"FR3:P4"_s, u"ветврач"_s},
        {u"FR3:P2"_s, u"Сидоров С. С."_s},
    };
    // The issuer lines as they stand, or what each line says, when empty.
    const char16_t* const issuerNames[] = {u"Субъект Российской Федерации", u"район, город",
                                           u"наименование Госветслужбы"};
    for (int i = 0; i < 3; ++i) {
        const QString line = m_z[size_t(i)] ? m_z[size_t(i)]->text().trimmed() : QString();
        // An empty issuer line shows what that line names, so the sample is never blank.
        t.insert(u"FR3:Z%1"_s.arg(i + 1), line.isEmpty() ? QString::fromUtf16(issuerNames[i]) : line);
    }
    const QString z5 = m_globals.Z5.toString().trimmed(), z6 = m_globals.Z6.toString().trimmed();
    t.insert(u"Z5"_s, z5.isEmpty() ? u"(должность)"_s : z5);
    t.insert(u"Z6"_s, z6.isEmpty() ? u"(учреждение)"_s : z6);
    return t;
}

void UpdateNastr::boxChanged(int pair)
{
    // Values set by code, which have m_syncing set, and changes made before the sheet exists are
    // not sheet moves.
    if (m_syncing || !m_sheet)
        return;
    // A move the operator makes in a box goes onto the sheet's undo list, so Ctrl+Z takes back box
    // edits as well as drags.
    m_sheet->setPosition(pair, boxesAt(pair), /*undoable*/ true);
    if (m_sheet->selectedPair() == pair)
        emit m_sheet->selectionChanged(pair);
}

void UpdateNastr::sheetMoved(int pair, SheetPoint at)
{
    const auto& [x, y] = m_pairBoxes[size_t(pair)];
    if (!x || !y)
        return;
    // m_syncing stops boxChanged() from pushing the dragged position back to the sheet as a
    // second, undoable move. Each Decimal starts from the box's own value, so its format is kept.
    // A drag to x = 253 tenths shows as 25,3.
    m_syncing = true;
    Decimal d = x->value();
    d.setScaled(at.x);
    x->setValue(d);
    d = y->value();
    d.setScaled(at.y);
    y->setValue(d);
    m_syncing = false;
    emit m_sheet->selectionChanged(pair);
}

void UpdateNastr::openBlank()
{
    // The blank picture belongs to the record's NFORM, in the store's directory.
    m_blank = BlankPicture(context().store().directory(), file().record<Last>().NFORM.integerPart());
    QString notice;
    const BlankPicture::Load load = m_blank.load(&notice);
    if (load == BlankPicture::Load::Loaded) {
        m_sheet->setPicture(m_blank.image(), m_blank.toSheet());
        setBlankStatus(m_blank.hasMarks()
                           ? u"Изображение бланка совмещено по двум меткам"_s
                           : u"Изображение бланка не совмещено: «Совместить...» уточнит его положение"_s);
    } else if (load == BlankPicture::Load::Failed) {
        setBlankStatus(notice, true);
        // Said in the status bar too: the page with the blank may not be open.
        QStatusTipEvent tip(notice);
        // The event goes up through the form's parents, where a main window shows it in its status
        // bar.
        QApplication::sendEvent(this, &tip);
    } else {
        setBlankStatus(u"Изображение бланка не загружено: «Бланк...» загрузит скан или фото пустого бланка"_s);
    }
    // Aligning needs a loaded picture. Removing is offered for a failed one too, so a file that
    // cannot be read can still be removed.
    m_alignButton->setEnabled(m_blank.isLoaded());
    m_removeBlank->setEnabled(load != BlankPicture::Load::None);
}

void UpdateNastr::setBlankStatus(const QString& text, bool warning)
{
    m_blankStatus->setText(text);
    QPalette p = m_blankStatus->palette();
    // Warnings are dark red; other texts use the form's own text colour.
    p.setColor(QPalette::WindowText, warning ? QColor(190, 0, 0) : palette().color(QPalette::WindowText));
    m_blankStatus->setPalette(p);
}

QString UpdateNastr::blankStatus() const
{
    return m_blankStatus->text();
}

void UpdateNastr::chooseBlank()
{
    const QString filter = BlankPicture::readsPdf() ? u"Изображения и PDF (*.png *.jpg *.jpeg *.pdf);;Все файлы (*)"_s
                                                    : u"Изображения (*.png *.jpg *.jpeg);;Все файлы (*)"_s;
    // The dialog accepts only an existing file and deletes itself on close. The chosen path goes
    // to loadBlank().
    auto* dialog = new QFileDialog(this, u"Изображение пустого бланка"_s, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { loadBlank(path); });
    dialog->open();
}

bool UpdateNastr::loadBlank(const QString& path)
{
    QString error;
    // If the import fails, the current picture and alignment stay as they were.
    if (!m_blank.import(path, &error)) {
        setBlankStatus(error, true);
        return false;
    }
    // A new picture drops any alignment in progress and any marks already picked.
    m_firstMark.reset();
    m_sheet->endMarkPick();
    m_sheet->setPickedMarks({});
    m_sheet->setPicture(m_blank.image(), m_blank.toSheet());
    m_alignButton->setEnabled(true);
    m_removeBlank->setEnabled(true);
    setBlankStatus(u"Изображение бланка загружено. «Совместить...» уточнит его положение по двум меткам"_s);
    return true;
}

void UpdateNastr::beginAlignment()
{
    if (!m_blank.isLoaded()) {
        setBlankStatus(u"Сначала загрузите изображение бланка"_s, true);
        return;
    }
    m_firstMark.reset();
    m_sheet->setPickedMarks({});
    m_sheet->beginMarkPick();
    setBlankStatus(u"Щёлкните на изображении первую метку бланка (угол рамки, перекрестие); Esc — отмена"_s);
}

// Asks where the picked mark lies on the paper. Both boxes allow up to 2970 tenths. OK passes the
// values in millimetres to takeMark(); Cancel ends the whole alignment, the first mark included.
void UpdateNastr::askMarkPaper(QPointF picture)
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"MarkPaperDialog"_s);
    dialog->setWindowTitle(m_firstMark ? u"Вторая метка"_s : u"Первая метка"_s);
    auto* form = new QFormLayout(dialog);
    form->addRow(new QLabel(u"Где эта метка на бумаге (по линейке от левого верхнего угла листа), мм:"_s, dialog));
    Decimal low(5, 1), high(5, 1);
    high.setScaled(2970);
    auto* x = new TenthSpinBox(dialog);
    x->setObjectName(u"MarkX"_s);
    x->setRange(low, high);
    auto* y = new TenthSpinBox(dialog);
    y->setObjectName(u"MarkY"_s);
    y->setRange(low, high);
    // Offered where the picture now puts the mark.
    const QPointF now = m_blank.toSheet().map(picture);
    Decimal d(5, 1);
    // The offer is the mark's current sheet position in tenths, rounded and clamped, so 105.26 mm
    // gives 1053.
    d.setScaled(std::clamp<qint64>(std::lround(now.x() * 10), 0, 2970));
    x->setValue(d);
    d.setScaled(std::clamp<qint64>(std::lround(now.y() * 10), 0, 2970));
    y->setValue(d);
    form->addRow(u"X (слева):"_s, x);
    form->addRow(u"Y (сверху):"_s, y);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, x, y] {
        // OK closes the dialog only when both values are in range. An out-of-range value keeps the
        // dialog open.
        if (x->commit() && y->commit())
            dialog->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(dialog, &QDialog::accepted, this, [this, picture, x, y] {
        takeMark(picture, QPointF(x->value().scaled() / 10.0, y->value().scaled() / 10.0));
    });
    connect(dialog, &QDialog::rejected, this, &UpdateNastr::cancelAlignment);
    dialog->open();
}

void UpdateNastr::takeMark(QPointF picture, QPointF paper)
{
    // The first mark is stored and drawn on the sheet, and picking starts again for the second
    // mark. Only the second call computes the alignment.
    if (!m_firstMark) {
        m_firstMark = BlankMark{picture, paper};
        m_sheet->setPickedMarks({m_blank.toSheet().map(picture)});
        m_sheet->beginMarkPick();
        setBlankStatus(u"Щёлкните вторую метку, подальше от первой; Esc — отмена"_s);
        return;
    }
    const BlankMark first = *m_firstMark, second{picture, paper};
    // The picking state is cleared before alignBlank() runs, so after a failure the alignment
    // starts again from the first mark.
    m_firstMark.reset();
    m_sheet->endMarkPick();
    m_sheet->setPickedMarks({});
    const BlankAlignment a = alignBlank(first, second, m_blank.toSheet());
    if (!a.ok()) {
        setBlankStatus(a.error, true);
        return;
    }
    QString error;
    if (!m_blank.setAlignment(a, first, second, &error)) {
        setBlankStatus(error, true);
        return;
    }
    m_sheet->setPicture(m_blank.image(), m_blank.toSheet());
    const QLocale ru(QLocale::Russian);
    setBlankStatus(
        u"Совмещено: сдвиг %1; %2 мм, %3 точек на дюйм, поворот %4°. Остаточная ошибка %5 мм "
        "(до совмещения %6 мм)%7"_s.arg(ru.toString(a.shift.x(), 'f', 1), ru.toString(a.shift.y(), 'f', 1),
                                        ru.toString(25.4 / a.mmPerPixel, 'f', 1), ru.toString(a.turnDegrees, 'f', 2),
                                        ru.toString(a.residual, 'f', 2), ru.toString(a.before, 'f', 1),
                                        a.swapped ? u". Метки были указаны в обратном порядке"_s : QString()));
}

} // namespace vetcert
