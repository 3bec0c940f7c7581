// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/fontchooser.h"

#include "report/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// A display name paired with the integer stored for it. The combo boxes show the name and keep the
// value as item data, so findData can match a stored value back to its row.
struct Named
{
    const char16_t* name;
    qint32 value;
};

// Colours as stored: red in the low byte.
constexpr Named kColors[] = {{u"Чёрный", 0x000000},        {u"Тёмно-синий", 0x800000}, {u"Синий", 0xFF0000},
                             {u"Тёмно-красный", 0x000080}, {u"Красный", 0x0000FF},     {u"Зелёный", 0x008000},
                             {u"Серый", 0x808080}};
// Character sets by the numbers the font chooser of the platform reports.
constexpr Named kCharsets[] = {{u"Кириллица", 204}, {u"Западный", 0},   {u"Центральноевропейский", 238},
                               {u"Греческий", 161}, {u"Турецкий", 162}, {u"Балтийский", 186}};
// Weights in the order the combo lists them. Each value is the weight part of a stored style, the
// part that FontStyleBits::kWeightMask keeps.
constexpr Named kWeights[] = {
    {u"Обычный", 400}, {u"Полужирный", 700}, {u"Тонкий", 300}, {u"Средний", 500}, {u"Жирный", 800}};

// Returns the row whose item data equals the stored value, or -1 when no item carries it. On -1
// the callers append an item for that value, so an unlisted value survives a round trip through
// the chooser.
int indexOf(QComboBox* combo, qint32 value)
{
    return combo->findData(value);
}

} // namespace

// The constructor fills the three lists, then shows the preset. A stored weight, colour or
// character set that is not in the lists gets an item of its own, so font() returns it unchanged
// if the operator leaves it alone. The signals are connected last and the sample is drawn once at
// the end, so filling the controls does not redraw the sample many times.
FontChooser::FontChooser(const QString& title, const ReportFont& preset, QWidget* parent)
    : QDialog(parent), m_face(new QFontComboBox(this)), m_size(new QSpinBox(this)), m_weight(new QComboBox(this)),
      m_italic(new QCheckBox(u"Курсив"_s, this)), m_underline(new QCheckBox(u"Подчёркнутый"_s, this)),
      m_strikeOut(new QCheckBox(u"Зачёркнутый"_s, this)), m_color(new QComboBox(this)), m_charset(new QComboBox(this)),
      m_sample(new QLabel(u"АаБбВв AaBbYy 0123"_s, this))
{
    setObjectName(u"FontChooser"_s);
    setWindowTitle(title);
    m_face->setObjectName(u"Face"_s);
    m_size->setObjectName(u"Size"_s);
    m_weight->setObjectName(u"Weight"_s);
    m_italic->setObjectName(u"Italic"_s);
    m_underline->setObjectName(u"Underline"_s);
    m_strikeOut->setObjectName(u"StrikeOut"_s);
    m_color->setObjectName(u"Color"_s);
    m_charset->setObjectName(u"Charset"_s);
    m_sample->setObjectName(u"Sample"_s);
    // The spin box clamps values to this range. A preset of 100 points therefore shows as 72, and
    // font() then returns 72.
    m_size->setRange(1, 72);
    for (const Named& n : kWeights)
        m_weight->addItem(QString::fromUtf16(n.name), n.value);
    for (const Named& n : kColors)
        m_color->addItem(QString::fromUtf16(n.name), n.value);
    for (const Named& n : kCharsets)
        m_charset->addItem(QString::fromUtf16(n.name), n.value);

    // The preset: a face the screen does not list is kept as typed; zeros (before the first
    // answer) show the program's print font.
    if (!preset.face.isEmpty())
        m_face->setCurrentFont(fontFromStored(preset.face, 9, 400));
    // The edit text is set after setCurrentFont, so a face the font combo does not know stays in
    // the edit as typed. An empty preset reads Arial.
    m_face->setEditText(preset.face.isEmpty() ? u"Arial"_s : preset.face);
    // A zero or negative size shows as 9.
    m_size->setValue(preset.points > 0 ? int(preset.points) : 9);
    // The style holds the weight plus flag bits, and the mask keeps only the weight. A weight of
    // 0, from a zeroed preset, matches no item and adds none, so the combo keeps its first row,
    // Обычный (400).
    const int weight = preset.style & FontStyleBits::kWeightMask;
    const int w = indexOf(m_weight, weight);
    if (w >= 0)
        m_weight->setCurrentIndex(w);
    else if (weight > 0) {
        // An unlisted positive weight, such as 600, is appended as the item "600" with data 600
        // and selected.
        m_weight->addItem(QString::number(weight), weight);
        m_weight->setCurrentIndex(m_weight->count() - 1);
    }
    m_italic->setChecked(preset.style & FontStyleBits::kItalic);
    m_underline->setChecked(preset.style & FontStyleBits::kUnderline);
    m_strikeOut->setChecked(preset.style & FontStyleBits::kStrikeOut);
    setColor(preset.color);
    const int cs = indexOf(m_charset, preset.charset);
    if (cs >= 0)
        m_charset->setCurrentIndex(cs);
    else {
        // Unlike the weight, any unlisted character set is appended, a negative one included, so
        // font() always gives back the preset's number.
        m_charset->addItem(QString::number(preset.charset), preset.charset);
        m_charset->setCurrentIndex(m_charset->count() - 1);
    }

    auto* form = new QFormLayout;
    form->addRow(u"Шрифт:"_s, m_face);
    form->addRow(u"Размер:"_s, m_size);
    form->addRow(u"Начертание:"_s, m_weight);
    form->addRow(QString(), m_italic);
    form->addRow(QString(), m_underline);
    form->addRow(QString(), m_strikeOut);
    form->addRow(u"Цвет:"_s, m_color);
    form->addRow(u"Набор символов:"_s, m_charset);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    m_sample->setMinimumHeight(40);
    layout->addWidget(m_sample);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only the controls that change the sample's look redraw it. The character set is not drawn,
    // so it has no connection.
    connect(m_face, &QFontComboBox::currentFontChanged, this, &FontChooser::updateSample);
    connect(m_size, &QSpinBox::valueChanged, this, &FontChooser::updateSample);
    connect(m_weight, &QComboBox::currentIndexChanged, this, &FontChooser::updateSample);
    connect(m_color, &QComboBox::currentIndexChanged, this, &FontChooser::updateSample);
    for (QCheckBox* box : {m_italic, m_underline, m_strikeOut})
        connect(box, &QCheckBox::toggled, this, &FontChooser::updateSample);
    updateSample();
}

// Selects the item for a stored colour. An unlisted colour is appended first: a negative value
// reads "Системный", any other shows as six hex digits, so 0x123456 reads "#123456".
void FontChooser::setColor(qint32 stored)
{
    int i = indexOf(m_color, stored);
    if (i < 0) {
        // A colour of another program (or a system colour) stays choosable as it is.
        m_color->addItem(stored < 0 ? u"Системный"_s : u"#%1"_s.arg(stored, 6, 16, QChar(u'0')), stored);
        i = m_color->count() - 1;
    }
    m_color->setCurrentIndex(i);
}

ReportFont FontChooser::font() const
{
    ReportFont f;
    // The face is the trimmed edit text, not the combo's current font. A typed face that is not on
    // the screen is therefore returned as typed.
    f.face = m_face->currentText().trimmed();
    f.points = m_size->value();
    f.color = m_color->currentData().toInt();
    // The style is the weight's data plus each checked flag. For example, Полужирный with Курсив
    // gives 700 + kItalic.
    f.style = m_weight->currentData().toInt() + (m_italic->isChecked() ? FontStyleBits::kItalic : 0) +
              (m_underline->isChecked() ? FontStyleBits::kUnderline : 0) +
              (m_strikeOut->isChecked() ? FontStyleBits::kStrikeOut : 0);
    f.charset = m_charset->currentData().toInt();
    return f;
}

void FontChooser::updateSample()
{
    const ReportFont f = font();
    // The sample is built from font() itself, so it shows exactly what a confirmation would
    // return.
    m_sample->setFont(fontFromStored(f.face, f.points, f.style));
    QPalette p = m_sample->palette();
    p.setColor(QPalette::WindowText, colorFromStored(f.color));
    m_sample->setPalette(p);
}

FontChooser* FontChooser::choose(QWidget* parent, const QString& title, const ReportFont& preset,
                                 std::function<void(const ReportFont&)> chosen)
{
    // The dialog deletes itself when closed. The accepted handler reads the controls through
    // dialog->font() and passes the result to the callback it owns.
    auto* dialog = new FontChooser(title, preset, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, dialog, [dialog, chosen = std::move(chosen)] { chosen(dialog->font()); });
    // open() shows the dialog window-modal and returns at once. The returned pointer is good only
    // until the dialog closes.
    dialog->open();
    return dialog;
}

} // namespace vetcert
