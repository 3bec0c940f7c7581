// SPDX-License-Identifier: GPL-3.0-or-later
// The preview and the progress window of a run from the frame: opened and closed again and again
// they come back where they were (also under a real window manager, see CMakeLists.txt), stay
// above the frame, show their whole title, and go with the frame.
#include "support/framefixture.h"

#include "core/settingsfile.h"
#include "data/reporter.h"
#include "report/pagestore.h"
#include "report/recordsource.h"
#include "widgets/fixedwindow.h"
#include "widgets/reportpreview.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/reportrunner.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QVariant>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

ReportLayout smallLayout()
{
    ReportLayout l;
    l.title = u"Rep_input1"_s;
    l.detail.height = 100;
    l.detail.add(ReportControl::text(u"text"_s, DisplayFormat::text(20), {100, 100, 600, 50}, ReportFont{}));
    return l;
}

std::unique_ptr<RecordSource> smallSource()
{
    return std::make_unique<VectorSource>(QStringList{u"text"_s}, std::vector<std::vector<QVariant>>{{u"строка"_s}});
}

} // namespace

class TestReportWindowsPlacement : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> m_fx;

    // Runs a small report from the frame and returns its preview once shown.
    ReportPreview* runToPreview()
    {
        ReportPreview* preview = nullptr;
        ReportRunner* runner =
            startRun(m_fx->frame->env(), smallLayout(), smallSource(), ReportRunOptions{u"Rep_input1"_s});
        connect(runner, &ReportRunner::finished, this,
                [&preview](RunOutcome, std::shared_ptr<const PageStore>, ReportPreview* p) { preview = p; });
        if (!QTest::qWaitFor([&] { return preview != nullptr; }, 20000))
            return nullptr;
        if (!QTest::qWaitForWindowExposed(preview))
            return nullptr;
        // A window manager frames the window after it is shown.
        QTest::qWait(150);
        return preview;
    }

private slots:
    void init()
    {
        m_fx = std::make_unique<Fixture>();
        m_fx->open();
        QVERIFY(QTest::qWaitForWindowExposed(m_fx->frame.get()));
    }

    void cleanup() { m_fx.reset(); }

    void previewComesBackWhereItWas()
    {
        // Stored away from the screen's edges, where a creeping window would be held back.
        const QString section = ReportPreview::sectionFor(u"Rep_input1"_s);
        m_fx->settings->setValue(section, inikey::Maximize, u"No"_s);
        m_fx->settings->setValue(section, inikey::Minimize, u"No"_s);
        m_fx->settings->setValue(section, inikey::XPos, 120);
        m_fx->settings->setValue(section, inikey::YPos, 150);
        m_fx->settings->setValue(section, inikey::Width, 500);
        m_fx->settings->setValue(section, inikey::Height, 400);
        for (const auto& [key, value] : {std::pair{inikey::Maximize, QVariant(u"No"_s)},
                                         {inikey::Minimize, u"No"_s},
                                         {inikey::XPos, 300},
                                         {inikey::YPos, 200}})
            m_fx->settings->setValue(u"Rep_input1"_s, key, value);
        QList<QPoint> places;
        for (int i = 0; i < 5; ++i) {
            ReportPreview* p = runToPreview();
            QVERIFY(p);
            places << p->pos();
            p->close();
            QTRY_VERIFY(!p->isVisible());
            QCoreApplication::processEvents();
            // The progress window of the same run, stored when it closed.
            QCOMPARE(m_fx->settings->value(u"Rep_input1"_s, inikey::XPos).toInt(), 300);
            QCOMPARE(m_fx->settings->value(u"Rep_input1"_s, inikey::YPos).toInt(), 200);
        }
        const QPoint stored(m_fx->settings->value(section, inikey::XPos).toInt(),
                            m_fx->settings->value(section, inikey::YPos).toInt());
        // Across, the preview is kept on the screen, which is narrow here (800 pixels) for a preview never
        // narrower than its toolbar; down, it is where it was stored.
        QCOMPARE(places[0].y(), 150);
        for (int i = 1; i < places.size(); ++i)
            QCOMPARE(places[i], places[0]);
        QCOMPARE(stored, places.back());
    }

    // Opened the first time (nothing stored), the preview lies wholly on the screen, its frame included,
    // and its toolbar shows whole: on a 1024 x 768 screen too.
    void firstOpenFitsTheScreen()
    {
        ReportPreview* p = runToPreview();
        QVERIFY(p);
        const QRect room = p->screen()->availableGeometry();
        QVERIFY2(room.contains(p->frameGeometry()), qPrintable(u"%1,%2 %3x%4 on %5x%6"_s.arg(p->frameGeometry().x())
                                                                   .arg(p->frameGeometry().y())
                                                                   .arg(p->frameGeometry().width())
                                                                   .arg(p->frameGeometry().height())
                                                                   .arg(room.width())
                                                                   .arg(room.height())));
        // The screens the program is made for are 1024 pixels wide or more (the offscreen one is 800).
        if (room.width() >= 1000)
            for (const QToolBar* bar : p->findChildren<QToolBar*>())
                QVERIFY2(bar->width() >= bar->sizeHint().width(), qPrintable(bar->objectName()));
        p->close();
    }

    void placementOffTheScreenIsBroughtBack()
    {
        const QString section = ReportPreview::sectionFor(u"Rep_input1"_s);
        m_fx->settings->setValue(section, inikey::Maximize, u"No"_s);
        m_fx->settings->setValue(section, inikey::XPos, 5000);
        m_fx->settings->setValue(section, inikey::YPos, -3000);
        ReportPreview* p = runToPreview();
        QVERIFY(p);
        const QRect room = p->screen()->availableGeometry();
        QVERIFY2(room.contains(p->frameGeometry()), qPrintable(u"%1,%2 %3x%4"_s.arg(p->frameGeometry().x())
                                                                   .arg(p->frameGeometry().y())
                                                                   .arg(p->frameGeometry().width())
                                                                   .arg(p->frameGeometry().height())));
        p->close();
    }

    void narrowPreviewKeepsItsTitle()
    {
        const QString section = ReportPreview::sectionFor(u"Rep_input1"_s);
        m_fx->settings->setValue(section, inikey::Maximize, u"No"_s);
        m_fx->settings->setValue(section, inikey::XPos, 50);
        m_fx->settings->setValue(section, inikey::YPos, 50);
        m_fx->settings->setValue(section, inikey::Width, 120);
        m_fx->settings->setValue(section, inikey::Height, 300);
        ReportPreview* p = runToPreview();
        QVERIFY(p);
        QVERIFY(p->windowTitle().endsWith(u"Rep_input1"_s));
        QVERIFY(p->width() >= fixedwindow::titleWidth(p));
        p->close();
    }

    void previewAndProgressBelongToTheFrame()
    {
        ReportPreview* p = runToPreview();
        QVERIFY(p);
        // Owned by the frame: kept above it by the window manager and gone when it goes.
        QCOMPARE(p->window()->parentWidget(), m_fx->frame.get());
        QVERIFY(p->isWindow());
        const QPointer<ReportPreview> guard(p);
        m_fx->frame->close();
        QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    }

    void progressBelongsToTheFrame()
    {
        const QPointer<ReportRunner> runner =
            startRun(m_fx->frame->env(), smallLayout(), smallSource(), ReportRunOptions{u"Rep_input1"_s, false, false});
        ReportProgressWindow* w = runner->progressWindow();
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), m_fx->frame.get());
        QVERIFY(w->isWindow());
        QTRY_VERIFY(runner.isNull());
    }
};

QTEST_MAIN(TestReportWindowsPlacement)
#include "tst_reportwindowsplacement.moc"
