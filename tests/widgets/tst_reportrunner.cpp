// SPDX-License-Identifier: GPL-3.0-or-later
// Runs from the windows: the progress window, "Отмена", the "No Records" notice and the preview.
#include "core/settingsfile.h"
#include "data/recordlayouts.h"
#include "data/reporter.h"
#include "data/store.h"
#include "report/fonts.h"
#include "report/pagestore.h"
#include "report/querysource.h"
#include "report/recordsource.h"
#include "report/reportdocument.h"
#include "widgets/dialogunits.h"
#include "widgets/fixedwindow.h"
#include "widgets/pageview.h"
#include "widgets/reportpreview.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/reportrunner.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

// A single text control bound to the column "tag". The page counts asserted below (130 rows make
// 10 pages, 30 make 3, 14 make 2) fit 13 detail rows of height 190 on a page.
ReportLayout simpleLayout()
{
    ReportLayout l;
    l.title = u"test"_s;
    l.body = {100, 300, 1900, 2600};
    l.detail.height = 190;
    l.detail.add(ReportControl::text(u"tag"_s, DisplayFormat::text(20), {0, 0, 400, 40},
                                     ReportFont{u"Arial CYR"_s, 8, 0, 400, 204}));
    return l;
}

// One column "tag" holding "строка 1" to "строка n"; n of 0 gives a source with no records at all.
std::unique_ptr<RecordSource> rows(int n)
{
    std::vector<std::vector<QVariant>> r;
    for (int i = 0; i < n; ++i)
        r.push_back({u"строка %1"_s.arg(i + 1)});
    return std::make_unique<VectorSource>(QStringList{u"tag"_s}, std::move(r));
}

// Yields records without end, slowly; at half way it waits at a gate until the test opens it.
class EndlessSource : public RecordSource
{
public:
    // Without a gate the source never waits, and it ends only when the run is cancelled.
    explicit EndlessSource(std::atomic<bool>* gate = nullptr) : m_gate(gate) {}
    QStringList columns() const override { return {u"tag"_s}; }
    Read next(ReportRow& row) override
    {
        // While the gate reads false the reader sleeps in 1 ms steps, which keeps the worker busy
        // inside next().
        if (m_gate)
            while (!m_gate->load())
                QThread::msleep(1);
        QThread::msleep(1);
        row.set(0, u"x"_s);
        ++m_read;
        return Read::Record;
    }
    // A constant half, so a progress window polling it settles at "50% Complete".
    double progress() const override { return 0.5; }

private:
    std::atomic<bool>* m_gate;
    qint64 m_read = 0;
};

// The program's source over a data file, noting the thread that opens it (it ends with the run).
class OpenedOn : public QuerySource
{
public:
    OpenedOn(Store& store, QueryDescription d, std::atomic<QThread*>* openedOn)
        : QuerySource(store, u"Rep_input1"_s, std::move(d)), m_openedOn(openedOn)
    {
    }
    bool open() override
    {
        // The thread is recorded before the base open runs, so it is noted whatever that open
        // returns.
        m_openedOn->store(QThread::currentThread());
        return QuerySource::open();
    }

private:
    std::atomic<QThread*>* m_openedOn;
};

// What the finished signal delivered; done stays false and the outcome stays Failed until the
// signal arrives.
struct Finished
{
    bool done = false;
    RunOutcome outcome = RunOutcome::Failed;
    std::shared_ptr<const PageStore> pages;
    // A QPointer, so it turns null once the preview is deleted, which lets tests wait for a closed
    // preview.
    QPointer<ReportPreview> preview;
};

void watch(ReportRunner* runner, Finished& f)
{
    // The runner is the connection's context, so the lambda is dropped when the runner is
    // destroyed; f must outlive any emission that happens before that.
    QObject::connect(runner, &ReportRunner::finished, runner,
                     [&f](RunOutcome o, std::shared_ptr<const PageStore> d, ReportPreview* p) {
                         f = {true, o, std::move(d), p};
                     });
}

// Only visible windows count, so ones that are closed but not yet deleted are left out.
template <class T> QList<T*> topLevel()
{
    QList<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            found << t;
    return found;
}

} // namespace

class TestReportRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated by init() for each test, over the same file name.
    std::unique_ptr<SettingsFile> m_settings;
    RecordingReporter m_reporter;

private slots:
    // Lets stored face names such as "Arial CYR" resolve to an installed font; progressWindowLooks
    // expects Liberation Sans.
    void initTestCase() { installFontSubstitutions(); }

    void init()
    {
        m_settings = std::make_unique<SettingsFile>(m_dir.filePath(u"Tesmar.INI"_s));
        m_reporter.clear();
    }

    // Closing every window and flushing deferred deletes keeps one test's windows out of the next
    // test's topLevel() lookups. Removing the INI afterwards means each test starts with no stored
    // placement.
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_settings.reset();
        QFile::remove(m_dir.filePath(u"Tesmar.INI"_s));
    }

    void progressWindowLooks()
    {
        ReportProgressWindow w(u"Rep_input1"_s, *m_settings);
        QCOMPARE(w.windowTitle(), u"Готовность..."_s);
        QCOMPARE(w.font().pointSizeF(), 7.0);
        QCOMPARE(QFontInfo(w.font()).family(), u"Liberation Sans"_s);
        // Its designed size, widened where the desktop would cut its title.
        const DialogUnits du(fontFromStored(u"Arial CYR"_s, 7, 400));
        // The width is the larger of the designed width and the width its title needs; the height
        // is always the designed one.
        QCOMPARE(w.size(), QSize(std::max(du.x(142), fixedwindow::titleWidth(&w)), du.y(59)));
        QCOMPARE(w.findChild<QPushButton*>(u"cancel"_s)->text(), u"Отмена"_s);
        QCOMPARE(w.findChild<QLabel*>(u"status"_s)->text(), QString());
        QCOMPARE(w.findChild<QLabel*>(u"percent"_s)->text(), u"0% Complete"_s);
        // The picture is tiled behind the controls: a corner shows its own pixel.
        const QImage picture(u":/pictures/fon_nnn.jpg"_s);
        // The picture is 14 pixels square, so window pixel (15, 2) falls at (1, 2) of the second
        // tile across.
        QCOMPARE(picture.size(), QSize(14, 14));
        const QImage shown = w.grab().toImage();
        QCOMPARE(QColor(shown.pixel(1, 1)), QColor(picture.pixel(1, 1)));
        QCOMPARE(QColor(shown.pixel(15, 2)), QColor(picture.pixel(1, 2)));
    }

    void percentage_data()
    {
        // Progress comes in ten-thousandths; the shown percent is truncated, so 4599 reads as 45,
        // and only 10000 reads as 100.
        QTest::addColumn<int>("tenThousandths");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bar");
        QTest::newRow("start") << 0 << u"0% Complete"_s << 0;
        QTest::newRow("whole percent, never rounded up") << 4599 << u"45% Complete"_s << 45;
        QTest::newRow("just short of the end") << 9999 << u"99% Complete"_s << 99;
        QTest::newRow("end") << 10000 << u"100% Complete"_s << 100;
    }

    void percentage()
    {
        QFETCH(int, tenThousandths);
        QFETCH(QString, text);
        QFETCH(int, bar);
        ReportProgressWindow w(u"Rep_input1"_s, *m_settings);
        w.setProgress(tenThousandths);
        QCOMPARE(w.findChild<QLabel*>(u"percent"_s)->text(), text);
        QCOMPARE(w.findChild<QProgressBar*>(u"progress"_s)->value(), bar);
    }

    void progressIsPolledWhileTheWorkerReads()
    {
        // An open gate: the source never blocks, and the window's polling of progress() is what is
        // tested.
        std::atomic<bool> gate{true};
        auto source = std::make_unique<EndlessSource>(&gate);
        Finished f;
        ReportRunner* runner =
            ReportRunner::start(simpleLayout(), std::move(source), {u"Rep_input11"_s}, m_reporter, *m_settings);
        watch(runner, f);
        auto* percent = runner->progressWindow()->findChild<QLabel*>(u"percent"_s);
        // The text changes only if the window polls the source while the worker is reading, within
        // two seconds.
        QTRY_COMPARE_WITH_TIMEOUT(percent->text(), u"50% Complete"_s, 2000);
        // The source never ends, so Отмена is the only way to finish the run.
        QTest::mouseClick(runner->progressWindow()->findChild<QPushButton*>(u"cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(f.done);
    }

    void cancelledRunShowsNothing_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("Отмена") << false;
        QTest::newRow("window closed") << true;
    }

    void cancelledRunShowsNothing()
    {
        QFETCH(bool, byClosing);
        Finished f;
        // An ungated endless source, so only cancelling or closing the window can end the run.
        ReportRunner* runner = ReportRunner::start(simpleLayout(), std::make_unique<EndlessSource>(), {u"Rep_input1"_s},
                                                   m_reporter, *m_settings);
        watch(runner, f);
        QPointer<ReportProgressWindow> progress = runner->progressWindow();
        QVERIFY(progress->isVisible());
        // Gives the worker time to start reading before the run is stopped.
        QTest::qWait(150);
        if (byClosing)
            progress->close();
        else
            QTest::mouseClick(progress->findChild<QPushButton*>(u"cancel"_s), Qt::LeftButton);
        QTRY_VERIFY(f.done);
        QCOMPARE(f.outcome, RunOutcome::Cancelled);
        // A cancelled run delivers no pages and opens no preview.
        QVERIFY(!f.pages);
        QVERIFY(!f.preview);
        QVERIFY(topLevel<ReportPreview>().isEmpty());
        // The progress window is deleted once the run ends, which clears the QPointer.
        QTRY_VERIFY(!progress);
        QVERIFY(m_reporter.messages().empty());
        // The progress window's placement is kept under the run's name.
        QCOMPARE(m_settings->value(u"Rep_input1"_s, inikey::Maximize).toString(), u"No"_s);
    }

    // Zero rows give the NoRecords outcome, a single notice and no preview.
    void emptyRunShowsNoRecords()
    {
        Finished f;
        watch(ReportRunner::start(simpleLayout(), rows(0), {u"Rep_input1"_s}, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        QCOMPARE(f.outcome, RunOutcome::NoRecords);
        QVERIFY(!f.preview);
        QVERIFY(topLevel<ReportPreview>().isEmpty());
        QCOMPARE(m_reporter.messages().size(), size_t(1));
        const Message m = m_reporter.messages()[0];
        QCOMPARE(m.level, Level::Notice);
        QCOMPARE(m.title, u"No Records"_s);
        QCOMPARE(m.text, u"There are no records available to process."_s);
    }

    // The preview moves straight to the last page and back, drawing the page it shows, and says where it is.
    void previewMovesToTheLastPageAndBack()
    {
        Finished f;
        // 130 rows make 10 pages with the simple layout.
        watch(ReportRunner::start(simpleLayout(), rows(130), {u"Rep_input1"_s}, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        QVERIFY(f.preview);
        QVERIFY(QTest::qWaitForWindowExposed(f.preview));
        PageView* view = f.preview->view();
        QCOMPARE(view->pageCount(), 10);
        // Fitting the whole page in view makes the rows of two different pages show up as
        // different pixels.
        view->fitInView();
        auto* label = f.preview->findChild<QLabel*>(u"page"_s);
        QCOMPARE(label->text().simplified(), u"1 / 10"_s);
        // Lets pending paints happen before the grab.
        QCoreApplication::processEvents();
        const QImage first = view->grab().toImage();
        f.preview->findChild<QAction*>(u"lastPage"_s)->trigger();
        QCOMPARE(view->currentPage(), 10);
        QCOMPARE(label->text().simplified(), u"10 / 10"_s);
        QCoreApplication::processEvents();
        const QImage last = view->grab().toImage();
        // The last page's rows differ from the first page's, so the two images must differ.
        QVERIFY(last != first);
        f.preview->findChild<QAction*>(u"firstPage"_s)->trigger();
        QCOMPARE(view->currentPage(), 1);
        QCoreApplication::processEvents();
        // Back on page 1, the picture is exactly the first one again.
        QCOMPARE(view->grab().toImage(), first);
        f.preview->close();
    }

    void previewOpensAtFullSize_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("maximised") << true;
        QTest::newRow("not maximised") << false;
    }

    void previewOpensAtFullSize()
    {
        QFETCH(bool, maximized);
        Finished f;
        // The second option asks for a maximised preview.
        watch(ReportRunner::start(simpleLayout(), rows(30), {u"Print_F3"_s, maximized}, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        QCOMPARE(f.outcome, RunOutcome::Done);
        QVERIFY(f.preview);
        // 30 rows make 3 pages.
        QCOMPARE(f.pages->pageCount(), 3);
        QCOMPARE(topLevel<ReportPreview>().size(), 1);
        QVERIFY(topLevel<ReportProgressWindow>().isEmpty());
        PageView* view = f.preview->view();
        // The preview opens at a fixed 100% zoom, not fitted to the window.
        QCOMPARE(view->zoomMode(), PageView::CustomZoom);
        QCOMPARE(view->zoomFactor(), 1.0);
        QTRY_COMPARE(f.preview->isMaximized(), maximized);
        QTRY_COMPARE(view->pageCount(), 3);
        // The operator zooms; closing keeps the placement.
        view->zoomIn();
        QVERIFY(view->zoomFactor() > 1.0);
        f.preview->close();
        const QString section = ReportPreview::sectionFor(u"Print_F3"_s);
        // Closing stores the placement under the preview's own section; the width is stored only
        // for a window that was not maximised.
        QCOMPARE(m_settings->value(section, inikey::Maximize).toString(), maximized ? u"Yes"_s : u"No"_s);
        QCOMPARE(m_settings->value(section, inikey::Width).isValid(), !maximized);
    }

    // The progress window stays until the preview is on the screen, and sits in the middle of its owner.
    void progressStaysUntilThePreviewShows()
    {
        QWidget owner;
        owner.setGeometry(60, 40, 700, 500);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        // When the preview receives its Show event, notes whether the progress window is still
        // visible at that moment. Returning false lets every event through.
        struct ShowWatcher : QObject
        {
            bool progressShownWithPreview = false;
            bool previewShown = false;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<ReportPreview*>(o)) {
                    previewShown = true;
                    progressShownWithPreview = !topLevel<ReportProgressWindow>().isEmpty();
                }
                return false;
            }
        } watcher;
        qApp->installEventFilter(&watcher);
        ReportRunOptions options{u"Rep_input1"_s};
        options.owner = &owner;
        options.previewTitle = u"Отчёт о документах за 01.01.2013–31.12.2013"_s;
        options.pdfName = u"Отчёт 01.01.2013–31.12.2013.pdf"_s;
        Finished f;
        ReportRunner* runner = ReportRunner::start(simpleLayout(), rows(30), options, m_reporter, *m_settings);
        watch(runner, f);
        ReportProgressWindow* progress = runner->progressWindow();
        // The progress window is centred on its owner to within 4 pixels, counted as Manhattan
        // distance.
        const QPoint off = progress->frameGeometry().center() - owner.frameGeometry().center();
        QVERIFY2(off.manhattanLength() <= 4, qPrintable(u"%1, %2"_s.arg(off.x()).arg(off.y())));
        QTRY_VERIFY(f.done);
        qApp->removeEventFilter(&watcher);
        QVERIFY(watcher.previewShown);
        QVERIFY(watcher.progressShownWithPreview);
        // Once the preview is up, the progress window goes.
        QTRY_VERIFY(topLevel<ReportProgressWindow>().isEmpty());
        // Its title in words, and the file name "Сохранить в PDF" suggests.
        QCOMPARE(f.preview->windowTitle(), u"Предварительный просмотр — Отчёт о документах за 01.01.2013–31.12.2013"_s);
        f.preview->saveAsPdf();
        // Saving as PDF opens a file dialog as a child of the preview; its suggested file is
        // waited for and then checked.
        auto* dialog = f.preview->findChild<QFileDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->selectedFiles().isEmpty());
        QCOMPARE(QFileInfo(dialog->selectedFiles().first()).fileName(), u"Отчёт 01.01.2013–31.12.2013.pdf"_s);
        // Rejecting writes nothing.
        dialog->reject();
        f.preview->close();
    }

    // Every preview opens by one rule while nothing is stored for it: the toolbar whole, inside the screen.
    void previewsOpenByOneRule()
    {
        Finished f;
        watch(ReportRunner::start(simpleLayout(), rows(30), {u"Rep_input11"_s}, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        QVERIFY(f.preview);
        QVERIFY(QTest::qWaitForWindowExposed(f.preview));
        // With nothing stored for it, the preview opens at its designed geometry.
        QCOMPARE(f.preview->geometry(), f.preview->designedGeometry());
        // The whole toolbar where the screen has room for it (the test's screen is 800 pixels wide).
        const QRect room = f.preview->screen()->availableGeometry();
        // 12 pixels are allowed off the screen width when the toolbar is wider than the screen.
        QVERIFY(f.preview->width() >=
                std::min(f.preview->findChild<QToolBar*>()->sizeHint().width(), room.width() - 12));
        QVERIFY(room.contains(f.preview->geometry()));
        // Esc closes it, and it opens next time as it was left.
        f.preview->resize(f.preview->width(), f.preview->height() - 50);
        const QSize left = f.preview->size();
        QTest::keyClick(f.preview->view(), Qt::Key_Escape);
        // Esc on the page view closes the preview and deletes it.
        QTRY_VERIFY(!f.preview);
        Finished again;
        watch(ReportRunner::start(simpleLayout(), rows(30), {u"Rep_input11"_s}, m_reporter, *m_settings), again);
        QTRY_VERIFY(again.done);
        QCOMPARE(again.preview->size(), left);
        again.preview->close();
    }

    void previewRestoresItsPlacement()
    {
        const QString section = ReportPreview::sectionFor(u"Rep_input1"_s);
        // A stored placement of 640 by 480 at (40, 30), not maximised.
        m_settings->setValue(section, inikey::Maximize, u"No"_s);
        m_settings->setValue(section, inikey::Minimize, u"No"_s);
        m_settings->setValue(section, inikey::XPos, 40);
        m_settings->setValue(section, inikey::YPos, 30);
        m_settings->setValue(section, inikey::Width, 640);
        m_settings->setValue(section, inikey::Height, 480);
        Finished f;
        watch(ReportRunner::start(simpleLayout(), rows(1), {u"Rep_input1"_s}, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        QVERIFY(f.preview);
        // Never so narrow that the toolbar is cut, and inside the screen.
        QCOMPARE(f.preview->size(), QSize(std::max(640, f.preview->minimumWidth()), 480));
        QCOMPARE(f.preview->y(), 30);
        // The x position is asserted only when the stored width was kept.
        if (f.preview->width() == 640)
            QCOMPARE(f.preview->x(), 40);
        QVERIFY(f.preview->screen()->availableGeometry().contains(f.preview->geometry()));
    }

    void sourceReadsADataFileOnTheWorker()
    {
        QTemporaryDir data;
        Store store(data.path(), m_reporter);
        {
            Context ctx(store, u"test"_s);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            DataFile& f = ctx.file(FileId::Forma3);
            // Inserted as 30, 10, 20; the page below lists them as 10, 20, 30, so the order comes
            // from the query's FR3:K2, not from insertion.
            for (int n : {30, 10, 20}) {
                QCOMPARE(f.prime(), Status::Ok);
                f.record<Forma3>().NFORM.setInteger(n);
                f.record<Forma3>().S2.setCut(u"ООО «Нива» %1"_s.arg(n));
                // Date(77446), for n of 10, prints as 11.01.2013, as the expected texts show.
                f.record<Forma3>().DATAV = Date(77436 + n);
                QCOMPARE(f.insert(), Status::Ok);
            }
            ctx.closeGroup(FileId::Forma3);
        }
        ReportLayout l;
        l.detail.height = 100;
        ReportFont font{u"Arial CYR"_s, 8, 0, 400, 204};
        // The lower-case tag "fr3:s2" still shows the S2 text, as the expected texts prove.
        l.detail.add(ReportControl::text(u"FR3:NFORM"_s, DisplayFormat::integer(9), {0, 0, 200, 40}, font))
            .add(ReportControl::text(u"fr3:s2"_s, DisplayFormat::text(80), {300, 0, 990, 40}, font))
            .add(ReportControl::text(u"FR3:DATAV"_s, DisplayFormat::date(), {1300, 0, 200, 40}, font));
        std::atomic<QThread*> openedOn{nullptr};
        QueryDescription d;
        d.order = u"FR3:K2"_s;
        d.fields = QStringList{u"FR3:NFORM"_s, u"FR3:S2"_s, u"FR3:DATAV"_s};
        auto source = std::make_unique<OpenedOn>(store, d, &openedOn);
        Finished f;
        ReportRunOptions options{u"Rep_input1"_s};
        // The run ends with its pages and opens no preview.
        options.openPreview = false;
        ReportRunner* runner = ReportRunner::start(l, std::move(source), options, m_reporter, *m_settings);
        watch(runner, f);
        QTRY_VERIFY(f.done);
        QCOMPARE(f.outcome, RunOutcome::Done);
        QVERIFY(openedOn.load());
        // The source was opened on a thread other than the GUI thread.
        QVERIFY(openedOn.load() != QThread::currentThread());
        QVERIFY(!f.preview);
        QStringList texts = f.pages->texts(0);
        for (QString& t : texts)
            t = t.trimmed();
        // Each record gives its three fields in control order: number, text, date.
        QCOMPARE(texts, (QStringList{u"10"_s, u"ООО «Нива» 10"_s, u"11.01.2013"_s, u"20"_s, u"ООО «Нива» 20"_s,
                                     u"21.01.2013"_s, u"30"_s, u"ООО «Нива» 30"_s, u"31.01.2013"_s}));
        QVERIFY(m_reporter.messages().empty());
    }

    void previewSavesPdf()
    {
        Finished f;
        // 14 rows make 2 pages.
        watch(ReportRunner::start(simpleLayout(), rows(14), {u"Rep_input1"_s}, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        const QString pdf = m_dir.filePath(u"preview.pdf"_s);
        QVERIFY(f.preview->savePdf(pdf));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(f.pages->pageCount(), 2);
        // "/Type /Page" followed by a newline, a return or a space counts page objects and skips
        // "/Type /Pages".
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
        // A file that cannot be written is told to the operator.
        QVERIFY(!f.preview->savePdf(m_dir.filePath(u"no/such/dir/x.pdf"_s)));
        QCOMPARE(m_reporter.messages().size(), size_t(1));
    }

    // The underlay is read once, when the switch is first turned on, on a thread other than the GUI's;
    // the preview keeps answering while it is read and shows it when it comes. One that cannot be read
    // turns the switch off for good and tells the operator why.
    void underlayReadOnWorkerWhenSwitchedOn()
    {
        std::atomic<int> reads = 0;
        std::atomic<QThread*> readOn = nullptr;
        std::atomic<bool> gate = false;
        ReportRunOptions options{u"Print_F3"_s};
        options.offerUnderlay = true;
        // The callback notes how often and on which thread it is called, then blocks until the
        // gate opens; the underlay it returns paints the page black.
        options.underlay = [&](QString*) -> PageUnderlay {
            readOn = QThread::currentThread();
            ++reads;
            while (!gate.load())
                QThread::msleep(1);
            return [](QPainter& p) { p.fillRect(QRect(0, 0, 10000, 10000), Qt::black); };
        };
        Finished f;
        watch(ReportRunner::start(simpleLayout(), rows(3), options, m_reporter, *m_settings), f);
        QTRY_VERIFY(f.done);
        QVERIFY(f.preview);
        QAction* under = f.preview->underlayAction();
        QVERIFY(under && under->isEnabled());
        // Nothing is read before the switch is first turned on.
        QCOMPARE(reads.load(), 0);
        QVERIFY(QTest::qWaitForWindowExposed(f.preview));
        f.preview->view()->fitInView();
        QCoreApplication::processEvents();
        // The page without its underlay, to compare against.
        const QImage bare = f.preview->view()->grab().toImage();

        under->setChecked(true);
        QTRY_COMPARE(reads.load(), 1);
        QVERIFY(readOn.load() != QThread::currentThread());
        // Held at the gate: the GUI thread goes on painting the pages without it.
        f.preview->view()->updatePreview();
        QCoreApplication::processEvents();
        QCOMPARE(f.preview->view()->grab().toImage(), bare);
        gate = true;
        // Once the read finishes, the black underlay appears.
        QTRY_VERIFY(f.preview->view()->grab().toImage() != bare);
        under->setChecked(false);
        QTRY_COMPARE(f.preview->view()->grab().toImage(), bare);
        under->setChecked(true);
        QTRY_VERIFY(f.preview->view()->grab().toImage() != bare);
        // Switching off and on again reuses the underlay already read; the callback ran only once.
        QCOMPARE(reads.load(), 1);
        QVERIFY(m_reporter.messages().empty());

        // This callback fails: it gives a reason and returns an empty underlay.
        options.underlay = [](QString* why) -> PageUnderlay {
            *why = u"Не удалось прочитать изображение бланка «BLANK7.PNG»: испорчено"_s;
            return {};
        };
        Finished failed;
        watch(ReportRunner::start(simpleLayout(), rows(3), options, m_reporter, *m_settings), failed);
        QTRY_VERIFY(failed.done);
        under = failed.preview->underlayAction();
        under->setChecked(true);
        // A failed read disables the switch and unchecks it, and puts the reason in its tooltip.
        QTRY_VERIFY(!under->isEnabled());
        QVERIFY(!under->isChecked());
        QVERIFY(under->toolTip().contains(u"BLANK7.PNG"_s));
        // The operator is told the same text once through the reporter.
        QCOMPARE(m_reporter.texts(), QStringList{under->toolTip()});
    }
};

QTEST_MAIN(TestReportRunner)
#include "tst_reportrunner.moc"
