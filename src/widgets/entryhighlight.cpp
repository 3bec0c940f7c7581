// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/entryhighlight.h"

#include "report/fonts.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// Dynamic property on a control, set by setRequired and read by isRequired; it decides between the
// pink and the yellow highlight.
const char* const kRequiredProperty = "vetcertRequired";
// Dynamic property on a window that holds its EntryHighlight as a QObject pointer; forControl
// reads it while walking up from a control.
const char* const kHighlightProperty = "vetcertEntryHighlight";
// Set by keepOwnLook; forControl stops its walk at a window carrying it, so the highlight of an
// outer window leaves it alone.
const char* const kOwnLookProperty = "vetcertOwnLook";

// Check boxes and radio buttons paint their background from the Window role, and only with
// auto-fill on (see setBackgroundColor); every other control fills its input area from Base.
QPalette::ColorRole backgroundRole(const QWidget* w)
{
    const ControlKind k = controlKind(w);
    return k == ControlKind::CheckBox || k == ControlKind::RadioButton ? QPalette::Window : QPalette::Base;
}

// A line edit inside a combo or spin box stands for its owner.
QWidget* owningControl(QWidget* w)
{
    // Focus lands on the inner line edit of an editable combo or a spin box. Mapping it to the
    // parent makes the saved values and the highlight belong to the whole control, and controlKind
    // then sees a combo or spin box rather than an entry.
    if (qobject_cast<QLineEdit*>(w) && w->parentWidget() &&
        (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
        return w->parentWidget();
    return w;
}
} // namespace

ControlKind controlKind(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w))
        return ControlKind::Entry;
    if (qobject_cast<const QAbstractSpinBox*>(w))
        return ControlKind::SpinBox;
    if (qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w))
        return ControlKind::TextBox;
    if (qobject_cast<const QCheckBox*>(w))
        return ControlKind::CheckBox;
    if (qobject_cast<const QRadioButton*>(w))
        return ControlKind::RadioButton;
    if (qobject_cast<const QAbstractItemView*>(w))
        return ControlKind::ListBox;
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable() ? ControlKind::DropCombo : ControlKind::DropList;
    return ControlKind::Other;
}

// Rests on the enum order: Entry, SpinBox, TextBox, CheckBox and RadioButton come first, so any
// kind up to RadioButton is restyled.
bool isRestyledKind(ControlKind k)
{
    return k <= ControlKind::RadioButton;
}

bool isListKind(ControlKind k)
{
    // Only the three kinds ListBox, DropList and DropCombo lie in this range; Other lies after it.
    return k >= ControlKind::ListBox && k <= ControlKind::DropCombo;
}

int dropDownCount(const QWidget* w)
{
    // A combo gives its maxVisibleItems; any other widget, item views included, gives 0.
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->maxVisibleItems();
    return 0;
}

void setRequired(QWidget* control, bool required)
{
    control->setProperty(kRequiredProperty, required);
}

void keepOwnLook(QWidget* window)
{
    window->setProperty(kOwnLookProperty, true);
}

bool isRequired(const QWidget* control)
{
    return control->property(kRequiredProperty).toBool();
}

QColor backgroundColor(const QWidget* w)
{
    // Without WA_SetPalette the control shows an inherited palette. It is reported as an invalid
    // colour, so a later restore resets the palette instead of fixing the inherited colour in
    // place.
    if (!w->testAttribute(Qt::WA_SetPalette))
        return {};
    return w->palette().color(backgroundRole(w));
}

void setBackgroundColor(QWidget* w, const QColor& color)
{
    const QPalette::ColorRole role = backgroundRole(w);
    const bool fills = role == QPalette::Window;
    if (!color.isValid()) {
        // An invalid colour drops the control's own palette and turns auto-fill back off for
        // Window-role controls, undoing the valid branch below.
        w->setPalette(QPalette());
        if (fills)
            w->setAutoFillBackground(false);
        return;
    }
    QPalette p = w->palette();
    p.setColor(role, color);
    w->setPalette(p);
    // Window-role controls paint the colour only with auto-fill on.
    if (fills)
        w->setAutoFillBackground(true);
}

int fontStyle(const QWidget* w)
{
    const QFont& f = w->font();
    // The weight sits in the low part and the flags are ORed above it: bold italic gives 700 |
    // 4096 = 4796.
    int style = f.weight();
    if (f.italic())
        style |= FontStyleBits::kItalic;
    if (f.underline())
        style |= FontStyleBits::kUnderline;
    if (f.strikeOut())
        style |= FontStyleBits::kStrikeOut;
    return style;
}

void setFontStyle(QWidget* w, int style)
{
    QFont f = w->font();
    const int weight = style & FontStyleBits::kWeightMask;
    // Weight 0 stands for normal, so style 4096 (italic only) gives weight 400 and italic; any
    // weight is then clamped to 100..900.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight > 0 ? weight : 400, 100, 900)));
    f.setItalic(style & FontStyleBits::kItalic);
    f.setUnderline(style & FontStyleBits::kUnderline);
    f.setStrikeOut(style & FontStyleBits::kStrikeOut);
    w->setFont(f);
}

EntryHighlight::EntryHighlight(QWidget* window) : QObject(window), m_window(window)
{
    // Kept as a property so that forControl can find this highlight from any descendant control.
    window->setProperty(kHighlightProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Every highlight in the program receives every focus change. Only the one that forControl
    // names for the new control acts, so an inner window with a highlight of its own claims its
    // controls.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now)
            return;
        QWidget* control = owningControl(now);
        if (forControl(control) == this)
            controlFocused(control);
    });
}

EntryHighlight::~EntryHighlight()
{
    // Another highlight may have taken the property since; it is cleared only while it still
    // points here.
    if (m_window && m_window->property(kHighlightProperty).value<QObject*>() == this)
        m_window->setProperty(kHighlightProperty, QVariant());
}

EntryHighlight* EntryHighlight::forControl(const QWidget* control)
{
    // The nearest ancestor wins. The property is tested before the dialog check on the same
    // widget, so a dialog with a highlight of its own still gets it.
    for (const QWidget* w = control; w; w = w->parentWidget()) {
        if (auto* h = qobject_cast<EntryHighlight*>(w->property(kHighlightProperty).value<QObject*>()))
            return h;
        // The toolkit's own dialogs (choosing a file, a font, a colour; a question) keep their own look,
        // though the window they were opened from highlights its entries.
        if (w->inherits("QFileDialog") || w->inherits("QFontDialog") || w->inherits("QColorDialog") ||
            w->inherits("QMessageBox") || w->inherits("QInputDialog") || w->property(kOwnLookProperty).toBool())
            return nullptr;
    }
    return nullptr;
}

void EntryHighlight::controlFocused(QWidget* n)
{
    // Undo the previous highlight with the values saved when that control was taken over.
    if (m_field && !isListKind(m_fieldKind)) {
        // Lists were never restyled, so nothing is undone for them. m_field is a QPointer, so a
        // control deleted since it was taken over reads as null and is skipped. An invalid saved
        // colour resets the palette.
        setBackgroundColor(m_field, m_color);
        if (!m_ownFont) {
            // The highlight gave the control a font of its own. One that had none is handed
            // QFont() again, and the saved style is set on top only when the result differs from
            // it.
            m_field->setFont(QFont());
            if (fontStyle(m_field) != m_style)
                setFontStyle(m_field, m_style);
        } else {
            // A control with a font of its own keeps that font, with the saved weight and flags
            // put back over it.
            setFontStyle(m_field, m_style);
        }
    }
    const ControlKind kind = controlKind(n);
    // A hidden or disabled control is not taken over; with m_field null, the next focus change has
    // nothing to undo.
    if (!n->isVisible() || !n->isEnabled()) {
        m_field = nullptr;
    } else if ((isRestyledKind(kind) || isListKind(kind)) &&
               !((kind == ControlKind::ListBox || kind == ControlKind::DropList || kind == ControlKind::DropCombo) &&
                 dropDownCount(n) <= 0)) {
        // Lists and combos are taken over only when dropDownCount is positive. They are recorded
        // here but never restyled.
        m_field = n;
        m_fieldKind = kind;
        // Saved before any restyling; these are the values the next focus change puts back.
        m_style = fontStyle(n);
        m_color = backgroundColor(n);
        // Read now, because the setFontStyle call below gives every restyled control a font of its
        // own.
        m_ownFont = n->testAttribute(Qt::WA_SetFont);
        if (isRestyledKind(kind)) {
            setFontStyle(n, kHighlightStyle);
            setBackgroundColor(n, isRequired(n) ? kPink : kYellow);
        }
    }
    // Emitted for each focus change this highlight handles, whether or not the control was taken
    // over.
    emit focusEntered(n);
}

} // namespace vetcert
