// SPDX-License-Identifier: GPL-3.0-or-later
// The settings list, the layout editor and the printing run, driven headless through the frame.
#include "printing/browsenastr.h"
#include "printing/fontchooser.h"
#include "printing/printingfixture.h"
#include "printing/printingwindows.h"
#include "printing/updatenastr.h"
#include "report/pagestore.h"
#include "report/reportdocument.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/reportpreview.h"
#include "widgets/tenthspinbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Sends each character as its own key click with Qt::Key_unknown and the character as the event
// text. The widget therefore handles the text keystroke by keystroke, as typing would, unlike
// setText. issuerLineEditOutlivesCancel relies on this to see the global follow each key.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Wraps a count of tenths in a Decimal built as (7, 1) through setScaled, for setting position
// boxes. Its scaled() then returns the same count: tenths(505) is read back after saving as
// AXF2.scaled() == 505.
Decimal tenths(qint64 t)
{
    Decimal d(7, 1);
    d.setScaled(t);
    return d;
}

} // namespace

// A fresh PrintingFixture is built before each test function and destroyed after it. Records added
// to the store and windows opened in one test therefore do not reach the next.
class TestPrintingWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrintingFixture> f;

    // Returns false without closing anything when the Last group cannot be opened. Otherwise it
    // inserts one record with the given NFORM and NAME and returns true only when the insert
    // reports Status::Ok.
    bool addSettingsRecord(qint64 nform, const QString& name)
    {
        Context ctx(*f->store, u"test"_s);
        if (!ctx.openGroup(FileId::Last))
            return false;
        DataFile& last = ctx.file(FileId::Last);
        last.prime();
        last.record<Last>().NFORM.setInteger(nform);
        last.record<Last>().NAME.setCut(name);
        // The insert status is taken before closeGroup, so the group is closed on a failed insert
        // as well.
        const bool ok = last.insert() == Status::Ok;
        ctx.closeGroup(FileId::Last);
        return ok;
    }

private slots:
    // Qt Test calls init before and cleanup after every test function, including once per data row
    // of the data-driven tests.
    void init() { f = std::make_unique<PrintingFixture>(); }
    void cleanup() { f.reset(); }

    // Opens the settings list twice, first by toolbar button TOOL3016 and then by menu action
    // ItemLayout. processEvents lets both windows be created before they are counted.
    void listOpensFromMenuAndToolbar()
    {
        Main& frame = f->open();
        frame.findChild<QAbstractButton*>(u"TOOL3016"_s)->click();
        frame.findChild<QAction*>(u"ItemLayout"_s)->trigger();
        QCoreApplication::processEvents();
        const auto lists = frame.findChildren<BrowseNastr*>();
        // Two windows, not one: the second opening creates its own list instead of bringing the
        // first forward.
        QCOMPARE(lists.size(), 2);
        BrowseNastr* list = lists.front();
        QCOMPARE(list->windowTitle(), u"Содержание настройки"_s);
        // The texts as the window gives them, brackets and all; both headers centred.
        for (int column : {0, 1})
            QCOMPARE(list->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                     Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"[Наименование настройки]"_s);
        QCOMPARE(list->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 u"[№ последней редакт. формы]"_s);
        QCOMPARE(list->findChild<QTabWidget*>()->tabText(0), u"[Настройка по умолчанию]"_s);
        QCOMPARE(list->findChild<QPushButton*>(u"Change"_s)->text(), u"[Изменить]"_s);
        QStringList labels;
        for (const QLabel* l : list->findChildren<QLabel*>())
            labels << l->text();
        QVERIFY(labels.contains(u"[Настройка на стандартный лазерный принтер][практически на все]"_s));
        QVERIFY(labels.contains(u"[Можно настроить струйный, матричный. Шаг настройки 0.1 мм]"_s));
        // The installed record, the only one.
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), u"Настройка по умолчанию"_s);
        QCOMPARE(list->model()->index(0, 1).data().toString(), u"1"_s);
        QCOMPARE(list->list()->toolTip(), u"Просмотр и редактирования настройки печати"_s);

        // The calibration sheet is printed on blanks' printers too: through the printer's profile, with its marks.
        list->printCalibration();
        ReportPreview* sheet = nullptr;
        QTRY_VERIFY((sheet = PrintingFixture::shownPreview()));
        QVERIFY(sheet->usesPrinterProfiles());
        QVERIFY(sheet->pages().texts(0).contains(u"М2"_s));
        sheet->close();
    }

    void listAnswersTheToolbarAndEsc()
    {
        // A second record (NFORM 7, "Вторая") gives the list two rows, so the movement buttons and
        // keys have somewhere to go.
        QVERIFY(addSettingsRecord(7, u"Вторая"_s));
        BrowseNastr* list = f->openList();
        QVERIFY(list);
        Main& frame = *f->frame;
        // The list's subwindow is made active because the frame's toolbar state is checked against
        // the active window.
        frame.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(list->parentWidget()));
        QCoreApplication::processEvents();
        // A list window: moving and changing, no insert, delete, select or locate.
        for (ToolButton b : {ToolButton::Change, ToolButton::Top, ToolButton::Bottom, ToolButton::PageUp,
                             ToolButton::PageDown, ToolButton::Up, ToolButton::Down})
            QVERIFY2(frame.isButtonEnabled(b), qPrintable(QString::number(int(b))));
        for (ToolButton b : {ToolButton::Insert, ToolButton::Delete, ToolButton::Select, ToolButton::Locate})
            QVERIFY(!frame.isButtonEnabled(b));
        // After TOOL3005 the current record is "Вторая"; after TOOL3010 the current row is 0. The
        // name is trimmed because the stored text field may carry trailing blanks.
        frame.findChild<QAbstractButton*>(u"TOOL3005"_s)->click();
        QCOMPARE(list->model()->currentRecord()->ref().displayText(fileDef(FileId::Last).fieldIndex(u"NAME")).trimmed(),
                 u"Вторая"_s);
        frame.findChild<QAbstractButton*>(u"TOOL3010"_s)->click();
        QCOMPARE(list->model()->currentRow(), 0);
        // The keys of the register's lists, and Esc closes the window.
        list->list()->setFocus();
        // End reaches row 1, the last of the two rows.
        QTest::keyClick(list->list(), Qt::Key_End);
        QCOMPARE(list->model()->currentRow(), 1);
        QTest::keyClick(list->list(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        // Flushing DeferredDelete events lets a window closed through deleteLater actually
        // disappear before findChildren counts what is left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame.findChildren<BrowseNastr*>().isEmpty());
    }

    // Focus in the list sets the help topic to BrowseNastr. The lamp must switch it to the
    // instruction page on mouse press alone and again on receiving focus.
    void lampOpensInstruction()
    {
        BrowseNastr* list = f->openList();
        QVERIFY(list);
        auto* lamp = list->findChild<QToolButton*>(u"Lamp"_s);
        QCOMPARE(lamp->toolTip(), u"Инструкция по точной настройке"_s);
        list->list()->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(f->help.currentTopic(), u"BrowseNastr"_s);
        // Pressing it, and also moving the focus onto it, shows the instruction.
        QTest::mousePress(lamp, Qt::LeftButton);
        QCOMPARE(f->help.currentTopic(), u"Точная настройка печати.htm"_s);
        QTest::mouseRelease(lamp, Qt::LeftButton);
        // The topic is reset before the focus check, so only the focus path can bring the
        // instruction page back.
        f->help.setCurrentTopic(u"BrowseNastr"_s);
        lamp->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(f->help.currentTopic(), u"Точная настройка печати.htm"_s);
    }

    // The six Z position fields accept 5.0 to 100.0 inclusive, so 4.9 and 100.1 are refused at the
    // edges. The last three rows show that AXF2, AYP3 and AXGODDST take values outside that range:
    // negatives, and 350.0.
    void positionLimits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        for (const char* z : {"LAS:AXZ1", "LAS:AYZ1", "LAS:AXZ2", "LAS:AYZ2", "LAS:AXZ3", "LAS:AYZ3"}) {
            const QString field = QString::fromLatin1(z);
            QTest::addRow("%s 4.9", z) << field << u"4.9"_s << false;
            QTest::addRow("%s 5.0", z) << field << u"5.0"_s << true;
            QTest::addRow("%s 100.0", z) << field << u"100.0"_s << true;
            QTest::addRow("%s 100.1", z) << field << u"100.1"_s << false;
        }
        QTest::newRow("AXF2 negative") << u"LAS:AXF2"_s << u"-3.5"_s << true;
        QTest::newRow("AYP3 negative") << u"LAS:AYP3"_s << u"-0.1"_s << true;
        QTest::newRow("AXGODDST large") << u"LAS:AXGODDST"_s << u"350.0"_s << true;
    }
    // Types straight into the spin box's line edit and calls commit, which returns whether the
    // text was taken. A refused text must leave the value the box had before.
    void positionLimits()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        UpdateNastr* form = f->openEditor(f->openList());
        QVERIFY(form);
        TenthSpinBox* box = form->positionBox(field);
        QVERIFY(box);
        const Decimal before = box->value();
        box->findChild<QLineEdit*>()->setText(typed);
        QCOMPARE(box->commit(), taken);
        // A taken value must print back exactly as typed. The data rows therefore write "5.0", not
        // "5".
        QCOMPARE(box->value().toString(), taken ? typed : before.toString());
    }

    // The tooltips are compared as the form builds them, unbalanced brackets included. The X box
    // of a pair must be wider than its Y box.
    void tipsWidthsAndTabOrder()
    {
        UpdateNastr* form = f->openEditor(f->openList());
        QCOMPARE(form->windowTitle(), u"Изменить настройку"_s);
        QCOMPARE(form->positionBox(u"LAS:AYF11"_s)->toolTip(),
                 u"[ветеринарно-санитарные характеристики]]  Y строка 1"_s);
        QCOMPARE(form->positionBox(u"LAS:AYDAYDST"_s)->toolTip(), u"[дата (день) действительно]  ]  Y"_s);
        QVERIFY(form->positionBox(u"LAS:AXP3"_s)->width() > form->positionBox(u"LAS:AYP3"_s)->width());
        const QList<QWidget*> order = form->tabOrder();
        // 7 + 52 + 2 = 61 widgets in tab order. Index 7 is the first Z field, index 10 the
        // typeface entry and the last entry AYP4.
        QCOMPARE(order.size(), 7 + 52 + 2);
        QCOMPARE(order[7]->objectName(), u"LAS:AXZ1"_s);
        QCOMPARE(order[10]->objectName(), u"LAS:TYPEFACE"_s);
        QCOMPARE(order.last()->objectName(), u"LAS:AYP4"_s);
        // Tab moves along the list.
        order.first()->setFocus();
        QCoreApplication::processEvents();
        // Each Tab press must land on the next widget in order, or inside it. Composite widgets
        // such as spin boxes hand focus to an inner child, which isAncestorOf accepts.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            QWidget* now = QApplication::focusWidget();
            QVERIFY2(now == order[i] || order[i]->isAncestorOf(now), qPrintable(order[i]->objectName()));
        }
    }

    // "Arial" is stored as "Arial Cyr", and a name ending in " Cyr" is kept. "Arial CYR" still
    // gets " Cyr" added, so the ending is matched case-sensitively. The 32-character Liberation
    // name ends up as its first 31 characters, with no " Cyr".
    void cyrRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Arial") << u"Arial"_s << u"Arial Cyr"_s;
        QTest::newRow("Arial Cyr") << u"Arial Cyr"_s << u"Arial Cyr"_s;
        QTest::newRow("Arial CYR") << u"Arial CYR"_s << u"Arial CYR Cyr"_s;
        QTest::newRow("cut to 31") << u"Liberation Sans Narrow Condensed"_s
                                   << u"Liberation Sans Narrow Condensed"_s.left(31);
    }
    void cyrRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        UpdateNastr* form = f->openEditor(f->openList());
        // The font comes as if from the chooser. Only the face name varies between rows; the other
        // values are fixed.
        form->takeChosenFont(ReportFont{chosen, 10, 0, 400, 204});
        QCOMPARE(form->typefaceEntry()->text(), stored);
        // The chooser's answer is remembered as given.
        QCOMPARE(f->globals.TYPEFACE.toString().trimmed(), chosen.left(31));
        form->findChild<QPushButton*>(u"Save"_s)->click();
        QCoreApplication::processEvents();
        QCOMPARE(f->storedInForce().TYPEFACE.toString().trimmed(), stored);
    }

    // The installed record opens the editor on Arial Cyr size 9. Changing the size box must update
    // the group title and the point size of all three issuer entries and the typeface entry, which
    // stays bold.
    void sizeBoxRefreshesSample()
    {
        UpdateNastr* form = f->openEditor(f->openList());
        QCOMPARE(form->textGroup()->title(), u"Шрифт: [Arial Cyr Размер: 9]"_s);
        QCOMPARE(form->issuerEntry(0)->font().pointSize(), 9);
        form->sizeBox()->setValue(12);
        QCOMPARE(form->textGroup()->title(), u"Шрифт: [Arial Cyr Размер: 12]"_s);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(form->issuerEntry(i)->font().pointSize(), 12);
        QCOMPARE(form->typefaceEntry()->font().pointSize(), 12);
        QVERIFY(form->typefaceEntry()->font().bold());
    }

    void issuerLineEditOutlivesCancel()
    {
        UpdateNastr* form = f->openEditor(f->openList());
        QLineEdit* z1 = form->issuerEntry(0);
        z1->setFocus();
        // Selecting all first makes the typed text replace the entry's content rather than add to
        // it.
        z1->selectAll();
        typeText(z1, u"Тверская обл."_s);
        // The global is written as the keys arrive, before any save. Cancel then closes the form
        // without putting the old text back.
        QCOMPARE(f->globals.Z1.toString().trimmed(), u"Тверская обл."_s);
        form->findChild<QPushButton*>(u"Cancel"_s)->click();
        QCoreApplication::processEvents();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());
        QCOMPARE(f->globals.Z1.toString().trimmed(), u"Тверская обл."_s);
    }

    void editsAndSavesRecordInForce()
    {
        QVERIFY(addSettingsRecord(7, u"Вторая"_s));
        // Fields no window edits, set by another program.
        {
            Context ctx(*f->store, u"test"_s);
            ctx.openGroup(FileId::Last);
            DataFile& last = ctx.file(FileId::Last);
            last.setOrderStart(0);
            last.next();
            last.record<Last>().AZF1.setScaled(123);
            last.record<Last>().AXF201.setScaled(-45);
            last.record<Last>().AXF12.setScaled(777);
            last.record<Last>().CENA.setScaled(1250);
            QCOMPARE(last.update(), Status::Ok);
            ctx.closeGroup(FileId::Last);
        }
        BrowseNastr* list = f->openList();
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->model()->index(1, 0).data().toString(), u"Вторая"_s);
        // The second row highlighted: the editor still shows and saves the first.
        UpdateNastr* form = f->openEditor(list, 1);
        QVERIFY(form);
        auto* name = form->findChild<QLineEdit*>(u"LAS:NAME"_s);
        QCOMPARE(name->text(), u"Настройка по умолчанию"_s);
        QCOMPARE(form->positionBox(u"LAS:AXF2"_s)->value().toString(), u"41.0"_s);
        form->positionBox(u"LAS:AXF2"_s)->setValue(tenths(505));
        form->positionBox(u"LAS:AYP3"_s)->setValue(tenths(-12));
        form->findChild<QPushButton*>(u"Save"_s)->click();
        QCoreApplication::processEvents();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());
        const Last saved = f->storedInForce();
        // NFORM stays 1, the record in force's number, not the 7 of the highlighted row.
        QCOMPARE(saved.NFORM.integerPart(), 1);
        QCOMPARE(saved.AXF2.scaled(), 505);
        QCOMPARE(saved.AYP3.scaled(), -12);
        QCOMPARE(saved.AZF1.scaled(), 123);
        QCOMPARE(saved.AXF201.scaled(), -45);
        QCOMPARE(saved.AXF12.scaled(), 777);
        QCOMPARE(saved.CENA.scaled(), 1250);
        // The style reads 700 although the test never touches the font.
        QCOMPARE(saved.FONTSTYLE, 700);
        // The other record is untouched.
        Context ctx(*f->store, u"test"_s);
        ctx.openGroup(FileId::Last);
        DataFile& last = ctx.file(FileId::Last);
        // setOrderEnd(0) followed by previous() reads the last record in order 0, here "Вторая".
        // Its AXF2 of 0 shows that the save wrote only the record in force.
        last.setOrderEnd(0);
        QCOMPARE(last.previous(), Status::Ok);
        QCOMPARE(last.record<Last>().NAME.toString().trimmed(), u"Вторая"_s);
        QCOMPARE(last.record<Last>().AXF2.scaled(), 0);
        ctx.closeGroup(FileId::Last);
    }

    void cancelAsksWhenChanged()
    {
        UpdateNastr* form = f->openEditor(f->openList());
        form->positionBox(u"LAS:AXF7"_s)->setValue(tenths(300));
        // The reply is queued before the click, because the question is asked while Cancel is
        // being handled. No keeps the form open.
        f->reporter.answerNext(Button::No);
        form->findChild<QPushButton*>(u"Cancel"_s)->click();
        QCoreApplication::processEvents();
        QVERIFY(f->frame->findChild<UpdateNastr*>());
        QCOMPARE(f->reporter.messages().back().text, u"Не сохранять изменения?"_s);
        f->reporter.answerNext(Button::Yes);
        form->findChild<QPushButton*>(u"Cancel"_s)->click();
        QCoreApplication::processEvents();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());
        // After Yes the form closes unsaved, so AXF7 keeps its stored scaled 220 rather than the
        // 300 set in the box.
        QCOMPARE(f->storedInForce().AXF7.scaled(), 220);
    }

    // Fills every chooser control and accepts. The globals must then hold colour 0xFF0000, charset
    // 0, size 11 and style 400 + 4096, with Italic ticked and weight Обычный. The title still
    // reads "Arial Cyr", since the Cyr rule applies to chooser answers too.
    void fontChooserReturnsColourAndCharset()
    {
        UpdateNastr* form = f->openEditor(f->openList());
        form->findChild<QPushButton*>(u"Font"_s)->click();
        QCoreApplication::processEvents();
        auto* chooser = form->findChild<FontChooser*>();
        QVERIFY(chooser);
        QCOMPARE(chooser->windowTitle(), u"Выбрать шрифт для печати"_s);
        chooser->findChild<QFontComboBox*>(u"Face"_s)->setEditText(u"Arial"_s);
        chooser->findChild<QSpinBox*>(u"Size"_s)->setValue(11);
        auto* color = chooser->findChild<QComboBox*>(u"Color"_s);
        color->setCurrentIndex(color->findText(u"Синий"_s));
        auto* charset = chooser->findChild<QComboBox*>(u"Charset"_s);
        charset->setCurrentIndex(charset->findText(u"Западный"_s));
        auto* weight = chooser->findChild<QComboBox*>(u"Weight"_s);
        weight->setCurrentIndex(weight->findText(u"Обычный"_s));
        chooser->findChild<QCheckBox*>(u"Italic"_s)->setChecked(true);
        chooser->accept();
        QCoreApplication::processEvents();
        QCOMPARE(f->globals.FONTCOLOR, 0xFF0000);
        QCOMPARE(f->globals.CHARSET, 0);
        QCOMPARE(f->globals.FONTSTYLE, 400 + 4096);
        QCOMPARE(f->globals.FONTSIZE, 11);
        QCOMPARE(form->textGroup()->title(), u"Шрифт: [Arial Cyr Размер: 11]"_s);
        QVERIFY(form->issuerEntry(0)->font().italic());

        // The next chooser opens on the remembered answer; cancelled, it changes nothing.
        form->findChild<QPushButton*>(u"Font"_s)->click();
        QCoreApplication::processEvents();
        chooser = form->findChild<FontChooser*>();
        QVERIFY(chooser);
        // The second chooser starts from the remembered colour, charset and style. The size of 20
        // set before reject must not reach the size box.
        QCOMPARE(chooser->font().color, 0xFF0000);
        QCOMPARE(chooser->font().charset, 0);
        QCOMPARE(chooser->font().style, 400 + 4096);
        chooser->findChild<QSpinBox*>(u"Size"_s)->setValue(20);
        chooser->reject();
        QCoreApplication::processEvents();
        QCOMPARE(form->sizeBox()->value(), 11);

        form->findChild<QPushButton*>(u"Save"_s)->click();
        QCoreApplication::processEvents();
        const Last saved = f->storedInForce();
        QCOMPARE(saved.TYPEFACE.toString().trimmed(), u"Arial Cyr"_s);
        QCOMPARE(saved.FONTSIZE, 11);
        QCOMPARE(saved.FONTCOLOR, 0xFF0000);
        QCOMPARE(saved.FONTSTYLE, 400 + 4096);
        QCOMPARE(saved.CHARSET, 0);
    }

    void editorHelpTopic()
    {
        UpdateNastr* form = f->openEditor(f->openList());
        // The topic is preset to BrowseNastr, so only focusing an editor field can make it
        // UpdateNastr.
        f->help.setCurrentTopic(u"BrowseNastr"_s);
        form->positionBox(u"LAS:AXF2"_s)->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(f->help.currentTopic(), u"UpdateNastr"_s);
    }

    // The same list opens the editor twice. Ctrl+H in the name entry brings back "Лазерный", the
    // last saved value, in place of the unsaved "Другой".
    void historyRestoresLastSavedValue()
    {
        BrowseNastr* list = f->openList();
        UpdateNastr* form = f->openEditor(list);
        auto* name = form->findChild<QLineEdit*>(u"LAS:NAME"_s);
        name->setText(u"Лазерный"_s);
        form->findChild<QPushButton*>(u"Save"_s)->click();
        QTRY_VERIFY(!f->frame->findChild<UpdateNastr*>());
        form = f->openEditor(list);
        name = form->findChild<QLineEdit*>(u"LAS:NAME"_s);
        name->setText(u"Другой"_s);
        name->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(name, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(name->text(), u"Лазерный"_s);
    }

    void emptySettingsFile()
    {
        // No settings record: an empty list whose "[Изменить]" opens nothing, and printing says it
        // uses the built-in positions.
        {
            Context ctx(*f->store, u"test"_s);
            QVERIFY(ctx.openGroup(FileId::Last));
            DataFile& last = ctx.file(FileId::Last);
            // Removes the only settings record, found as the first record in kStoredOrder. A
            // certificate numbered 321 is added, so printing has something to print without
            // settings.
            QCOMPARE(last.setOrderStart(kStoredOrder), Status::Ok);
            QCOMPARE(last.next(), Status::Ok);
            QCOMPARE(last.remove(), Status::Ok);
            ctx.closeGroup(FileId::Last);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            QVERIFY(addCertificate(ctx, 321, u"ООО Заря"_s));
            ctx.closeGroup(FileId::Forma3);
        }
        BrowseNastr* list = f->openList();
        QCOMPARE(list->model()->rowCount(), 0);
        list->findChild<QPushButton*>(u"Change"_s)->click();
        QCoreApplication::processEvents();
        QVERIFY(!f->frame->findChild<UpdateNastr*>());

        // The global NFORM selects which certificate Print_F3 prints.
        f->globals.NFORM.setInteger(321);
        f->frame->startWindow(u"Print_F3"_s);
        QLabel* status = nullptr;
        // The progress window is top-level rather than a child of the frame, so it is looked up
        // among QApplication's top-level widgets by object name.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"ReportProgress"_s)
                status = w->findChild<QLabel*>(u"status"_s);
        QVERIFY(status);
        QCOMPARE(status->text(), u"Нет записи настройки печати: позиции и шрифт встроенные"_s);
    }

    void printRunOpensPreview()
    {
        Main& frame = f->open();
        Context ctx(*f->store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCertificate(ctx, 321, u"ООО Заря"_s));
        ctx.closeGroup(FileId::Forma3);
        f->globals.NFORM.setInteger(321);
        QVERIFY(!frame.startWindow(u"Print_F3"_s));
        ReportPreview* preview = nullptr;
        QTRY_VERIFY((preview = PrintingFixture::shownPreview()));
        // The preview must hold one page that contains the certificate's issuer name, and it must
        // open maximised.
        QCOMPARE(preview->document().title, u"forma3 Report"_s);
        QCOMPARE(preview->pages().pageCount(), 1);
        QVERIFY(preview->pages().texts(0).contains(u"ООО Заря"_s));
        QVERIFY(preview->isMaximized());
        // A blank: printed through the printer's profile, which the preview offers to edit.
        QVERIFY(preview->usesPrinterProfiles());
        QVERIFY(preview->findChild<QAction*>(u"printerProfile"_s));

        // No certificate of the number: the report engine's notice and no preview.
        preview->close();
        // No certificate has the number 999. The report engine's notice must reach the reporter,
        // and no preview is expected.
        f->globals.NFORM.setInteger(999);
        frame.startWindow(u"Print_F3"_s);
        QTRY_VERIFY(f->reporter.texts().contains(u"There are no records available to process."_s));
    }
};

// QTEST_MAIN creates a QApplication, which the widget tests need.
QTEST_MAIN(TestPrintingWindows)
#include "tst_printingwindows.moc"
