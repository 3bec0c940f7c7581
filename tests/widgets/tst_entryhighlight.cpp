// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/entryhighlight.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;
using namespace vetcert;

// Each test function gets a fresh window. init builds it with one control of each kind the
// highlight is checked against, and cleanup drops it, so no focus or style carries from one test
// into the next.
class TestEntryHighlight : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Created last in init, after every control exists. It is parented to the window, so resetting
    // m_window in cleanup deletes it too.
    EntryHighlight* m_highlight = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QLineEdit* m_required = nullptr;
    QLineEdit* m_white = nullptr;
    QLineEdit* m_italic = nullptr;
    QSpinBox* m_spin = nullptr;
    QPushButton* m_button = nullptr;
    QComboBox* m_drop = nullptr;
    QListWidget* m_list = nullptr;

    // Creates a T as a child of the window, names it and appends it to the window's layout. The
    // window must already have a layout, which init sets before the first add.
    template <class T> T* add(const QString& name)
    {
        auto* w = new T(m_window.get());
        w->setObjectName(name);
        m_window->layout()->addWidget(w);
        return w;
    }

    // Focus moves with the Tab reason, then pending events run so the highlight can react before
    // styles are read. The QCOMPARE confirms focus really landed, because an inactive window would
    // leave it elsewhere. On failure it returns only from this helper, not from the calling test.
    void focus(QWidget* w)
    {
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), w);
    }

    // Only the exact Bold weight counts; any other weight reads as not bold.
    static bool isBold(const QWidget* w) { return w->font().weight() == QFont::Bold; }

private slots:
    // The window must be active before any test runs, since focus() compares
    // QApplication::focusWidget with the control it focused.
    void init()
    {
        m_window = std::make_unique<QWidget>();
        new QVBoxLayout(m_window.get());
        m_first = add<QLineEdit>(u"first"_s);
        m_second = add<QLineEdit>(u"second"_s);
        m_required = add<QLineEdit>(u"required"_s);
        setRequired(m_required, true);
        m_white = add<QLineEdit>(u"white"_s);
        setBackgroundColor(m_white, Qt::white);
        m_italic = add<QLineEdit>(u"italic"_s);
        // The test expects this whole combined value back after focus leaves the entry, not only
        // its first part.
        setFontStyle(m_italic, 400 | 4096);
        m_spin = add<QSpinBox>(u"spin"_s);
        m_button = add<QPushButton>(u"button"_s);
        m_drop = add<QComboBox>(u"drop"_s);
        m_drop->addItems({u"один"_s, u"два"_s});
        m_list = add<QListWidget>(u"list"_s);
        m_list->addItems({u"один"_s, u"два"_s});
        m_highlight = new EntryHighlight(m_window.get());
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup() { m_window.reset(); }

    // Leaving an entry must undo everything: the weight returns, no background colour is left set,
    // and the entry carries no explicit palette, so it again follows the application's own.
    void tabFromEntryToEntry()
    {
        focus(m_first);
        QVERIFY(isBold(m_first));
        QCOMPARE(m_first->palette().color(QPalette::Base), EntryHighlight::kYellow);
        QTest::keyClick(m_first, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_second);
        QVERIFY(!isBold(m_first));
        QVERIFY(!backgroundColor(m_first).isValid()); // its default look again
        // WA_SetPalette stays set while a palette is assigned to the widget, so its absence shows
        // the highlight reset the palette rather than reassigning the old one.
        QVERIFY(!m_first->testAttribute(Qt::WA_SetPalette));
        QVERIFY(isBold(m_second));
        QCOMPARE(fontStyle(m_second), 700);
        QCOMPARE(m_second->palette().color(QPalette::Base), EntryHighlight::kYellow);
        QCOMPARE(m_highlight->field(), m_second);
    }

    // An entry marked required shows pink instead of yellow while focused, and is bold as well.
    void requiredEntryTurnsPink()
    {
        focus(m_required);
        QCOMPARE(m_required->palette().color(QPalette::Base), EntryHighlight::kPink);
        QVERIFY(isBold(m_required));
    }

    // The highlight keeps the colour the entry had before focus and gives it back on leaving. Here
    // that colour is white, where m_first had none to give back.
    void whiteEntryReturnsToWhite()
    {
        focus(m_white);
        QCOMPARE(m_white->palette().color(QPalette::Base), EntryHighlight::kYellow);
        QCOMPARE(m_highlight->savedColor(), QColor(Qt::white));
        focus(m_first);
        QCOMPARE(backgroundColor(m_white), QColor(Qt::white));
    }

    // While the entry is focused, bold replaces the italic. On leaving, the full value set in init
    // comes back.
    void italicEntryBoldWithoutItalicAndBack()
    {
        focus(m_italic);
        QCOMPARE(fontStyle(m_italic), 700);
        QVERIFY(!m_italic->font().italic());
        focus(m_first);
        QCOMPARE(fontStyle(m_italic), 400 | 4096);
    }

    // A spin box counts as an entry and is styled the same way as a line edit.
    void spinBoxIsHighlighted()
    {
        focus(m_spin);
        QCOMPARE(m_highlight->field(), m_spin);
        QCOMPARE(fontStyle(m_spin), 700);
        QCOMPARE(m_spin->palette().color(QPalette::Base), EntryHighlight::kYellow);
    }

    // A push button is not styled, and focusing it still restores m_first.
    void buttonKeepsItsLook()
    {
        focus(m_first);
        focus(m_button);
        QVERIFY(!isBold(m_first));
        QVERIFY(!isBold(m_button));
        QVERIFY(!m_button->testAttribute(Qt::WA_SetPalette));
        QCOMPARE(m_highlight->field(), m_first); // ignored kinds leave the taken-over control as it is
    }

    // A drop-down is taken over as the field but never styled. Focusing it restores m_first, and
    // moving on from it changes nothing on the drop-down.
    void dropDownListTakenOverButNotRestyled()
    {
        focus(m_first);
        focus(m_drop);
        QVERIFY(!isBold(m_first));
        QVERIFY(!isBold(m_drop));
        QVERIFY(!m_drop->testAttribute(Qt::WA_SetPalette));
        QCOMPARE(m_highlight->field(), m_drop);
        // Leaving the list restores nothing on it.
        focus(m_second);
        QVERIFY(!m_drop->testAttribute(Qt::WA_SetPalette));
        QVERIFY(!isBold(m_drop));
    }

    // A list box is treated like a button: m_white is restored but stays the field. On the next
    // move m_white gets the values saved at its first focus. The green and 700 | 8192 set
    // meanwhile are overwritten, leaving white and a style of 400.
    void listBoxThenRestoreWithSavedValues()
    {
        focus(m_white);
        focus(m_list);
        QCOMPARE(backgroundColor(m_white), QColor(Qt::white));
        QVERIFY(!m_list->testAttribute(Qt::WA_SetPalette));
        QCOMPARE(m_highlight->field(), m_white);
        // Other code colours the entry in between; the next move restores the values saved before.
        setBackgroundColor(m_white, Qt::green);
        setFontStyle(m_white, 700 | 8192);
        focus(m_second);
        QCOMPARE(backgroundColor(m_white), QColor(Qt::white));
        QCOMPARE(fontStyle(m_white), 400);
        QCOMPARE(m_highlight->field(), m_second);
    }

    // controlFocused is called directly with a disabled control. The field becomes null, m_first
    // is restored, and the disabled control is left unstyled.
    void disabledControlClearsTheField()
    {
        focus(m_first);
        m_second->setEnabled(false);
        m_highlight->controlFocused(m_second);
        QCOMPARE(m_highlight->field(), nullptr);
        QVERIFY(!isBold(m_first));
        QVERIFY(!isBold(m_second));
    }

    // A second highlight on a child widget handles focus inside that child on its own. The outer
    // highlight keeps m_first bold as its field, so both entries are bold at once.
    void innerWindowKeepsItsOwnHighlight()
    {
        auto* inner = new QWidget(m_window.get());
        new QVBoxLayout(inner);
        auto* entry = new QLineEdit(inner);
        inner->layout()->addWidget(entry);
        m_window->layout()->addWidget(inner);
        auto* innerHighlight = new EntryHighlight(inner);
        focus(m_first);
        focus(entry);
        QCOMPARE(innerHighlight->field(), entry);
        QCOMPARE(m_highlight->field(), m_first); // the outer window saw nothing of it
        QVERIFY(isBold(m_first));
        QVERIFY(isBold(entry));
    }

    // The toolkit's own file dialog, opened from the window, keeps its look: its file name entry is
    // neither yellow nor bold, and the window's highlight stays where it was.
    void toolkitDialogKeepsItsLook()
    {
        focus(m_first);
        // DontUseNativeDialog makes the dialog build its controls from widgets, so findChild can
        // reach its file name entry.
        QFileDialog dialog(m_window.get());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The test relies on the toolkit giving the file name entry this object name. QVERIFY
        // stops the test if no such child is found.
        auto* name = dialog.findChild<QLineEdit*>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(!isBold(name));
        QVERIFY(name->palette().color(QPalette::Base) != EntryHighlight::kYellow);
        QCOMPARE(m_highlight->field(), m_first);
    }
};

// Creates the QApplication the widgets need and runs every private slot, with init before each one
// and cleanup after.
QTEST_MAIN(TestEntryHighlight)
#include "tst_entryhighlight.moc"
