// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots of the printing windows for the documentation, run by hand under a real display:
//   xvfb-run -s "-screen 0 1400x1000x24" build/tests/printing/printing_screenshots docs
// (printing-printerprofile-1024x768.png is the whole screen: take it from a run on a 1024x768x24 screen
// with a window manager, e.g. openbox, started first).
#include "certprint/calibrationsheet.h"
#include "data/store.h"
#include "printing/blanksheetview.h"
#include "printing/browsenastr.h"
#include "printing/printingwindows.h"
#include "printing/syntheticblank.h"
#include "printing/updatenastr.h"
#include "report/fonts.h"
#include "support/framefixture.h"
#include "widgets/pagedlistview.h"
#include "widgets/printerprofiledialog.h"
#include "widgets/reportpreview.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Twenty rounds of event processing with a 25 ms wait each, about half a second in all, so that
// windows shown or resized just before have been laid out and painted before a grab.
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(25);
    }
}

// Settles first, then returns the first visible top-level ReportPreview. When none shows it
// returns nullptr, and the caller skips the screenshots that need it.
ReportPreview* openPreview()
{
    settle();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

} // namespace

// Writes one sample certificate into the store and then drives the windows in order: the settings
// list and its editor, the editor over a synthetic blank scan, the form's print preview with and
// without the blank under it, and the calibration preview with the printer profile window. Each
// step saves its PNG into the output folder, and steps whose window does not appear are skipped.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installFontSubstitutions();
    // The output folder is the first argument, or the current folder when none is given.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_s;
    Fixture f;
    registerPrintingWindows(f.windows);
    Main& frame = f.open();
    frame.resize(1300, 950);
    {
        Context ctx(*f.store, u"screenshots"_s);
        ctx.openGroup(FileId::Forma3);
        DataFile& fr3 = ctx.file(FileId::Forma3);
        fr3.prime();
        // The values are set as text into the primed buffer, each field found by its name in the
        // record's definition, and then inserted as one Forma3 record.
        const RecordRef rec = fr3.buffer();
        const QList<std::pair<const char16_t*, QString>> values{
            {u"FR3:NFORM", u"5214"_s},
            {u"FR3:Z1", u"Тверская область"_s},
            {u"FR3:Z2", u"Калининский район"_s},
            {u"FR3:Z3", u"ГБУ «Калининская районная СББЖ»"_s},
            {u"FR3:DAY", u"12"_s},
            {u"FR3:MES", u"мая"_s},
            {u"FR3:GOD", u"21"_s},
            {u"FR3:S1", u"69 № 0012345"_s},
            {u"FR3:S2", u"СПК «Мясной двор»"_s},
            {u"FR3:S7", u"мёд натуральный, партия №5214"_s},
            {u"FR3:S8", u"в количестве 1447 кг, упаковано в 193 места"_s},
            {u"FR3:S10", u"выработанная КФХ «Нива»"_s},
            {u"FR3:S11", u"и направляется г. Калуга, ПК «Молочный двор»"_s},
            {u"FR3:DAYDST", u"20"_s},
            {u"FR3:MESDST", u"мая"_s},
            {u"FR3:GODDST", u"21"_s},
            {u"FR3:P1", u"Петров Н. С."_s},
            {u"FR3:P3", u"Семёнов Е. А."_s},
        };
        for (const auto& [field, value] : values)
            rec.setFromText(rec.def().fieldIndex(QString::fromUtf16(field)), value);
        fr3.insert();
        // The group is closed before any window is opened, so the windows that follow work from
        // the stored record.
        ctx.closeGroup(FileId::Forma3);
    }

    auto* list = qobject_cast<BrowseNastr*>(frame.startWindow(u"BrowseNastr"_s));
    list->list()->selectRow(0);
    // Opens the editor for the first row of the settings list; the editor is then looked up among
    // the frame's children.
    list->change();
    settle();
    if (auto* form = frame.findChild<UpdateNastr*>()) {
        form->parentWidget()->showMaximized();
        settle();
        frame.grab().save(out + u"/printing-editor.png"_s);
        // The blank under the values: a scan of our own synthetic blank, one value chosen.
        const QString scan = f.dir.filePath(u"scan.png"_s);
        // The blank screenshots are taken only when the synthetic blank is written and the editor
        // loads it.
        if (writeSyntheticBlankPng(scan, 300) && form->loadBlank(scan)) {
            // Switches to the second tab, which holds the sheet view used by the calls below.
            form->findChild<QTabWidget*>()->setCurrentIndex(1);
            form->sheet()->selectPair(settingsPairIndex(u"F2"));
            settle();
            if (auto* scroll = form->findChild<QScrollArea*>())
                scroll->ensureVisible(0, int(form->sheet()->pairRect(settingsPairIndex(u"F2")).bottom()) + 250);
            settle();
            frame.grab().save(out + u"/printing-blank.png"_s);
        }
        // Closes the editor without keeping changes before the print window is started.
        form->cancel();
    }
    settle();

    // The global form number is set to the NFORM of the record inserted above.
    f.globals.NFORM.setInteger(5214);
    f.globals.Z5.setCut(u"Ветеринарный врач"_s);
    frame.startWindow(u"Print_F3"_s);
    if (ReportPreview* p = openPreview()) {
        p->resize(1000, 950);
        settle();
        p->grab().save(out + u"/printing-preview.png"_s);
        // The blank underlay screenshot is taken only when the preview offers the action and it is
        // enabled.
        if (QAction* under = p->underlayAction(); under && under->isEnabled()) {
            under->setChecked(true);
            settle();
            p->grab().save(out + u"/printing-preview-blank.png"_s);
        }
        p->close();
    }
    list->printCalibration();
    if (ReportPreview* p = openPreview()) {
        p->resize(1000, 950);
        settle();
        p->grab().save(out + u"/printing-calibration.png"_s);
        // The printer's profile window over the preview, as the whole screen shows it.
        if (auto* d = qobject_cast<PrinterProfileDialog*>(p->editPrinterProfile(u"HP_LaserJet_1020"_s))) {
            settle();
            d->grab().save(out + u"/printing-printerprofile.png"_s);
            // grabWindow(0) takes the whole primary screen rather than one widget, so this image
            // depends on the size of the display the program runs on.
            QGuiApplication::primaryScreen()->grabWindow(0).save(out + u"/printing-printerprofile-1024x768.png"_s);
            d->reject();
        }
        p->close();
    }
    settle();
    // Returns 0 whichever screenshots were actually taken.
    return 0;
}
