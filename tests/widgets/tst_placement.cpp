// SPDX-License-Identifier: GPL-3.0-or-later
// Window placement: a stored placement is brought back into sight; fixed windows stay at their own size.
#include "core/settingsfile.h"
#include "report/fonts.h"
#include "widgets/dialogunits.h"
#include "widgets/fixedwindow.h"
#include "widgets/placement.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/windowregistry.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {
const QString kSection = u"Test"_s;

void store(SettingsFile& settings, const QRect& r, const QString& maximize = u"No"_s, const QString& minimize = u"No"_s)
{
    settings.setValue(kSection, inikey::Maximize, maximize);
    settings.setValue(kSection, inikey::Minimize, minimize);
    settings.setValue(kSection, inikey::XPos, r.x());
    settings.setValue(kSection, inikey::YPos, r.y());
    settings.setValue(kSection, inikey::Width, r.width());
    settings.setValue(kSection, inikey::Height, r.height());
}

// A window that refuses to close while it is told to, as a form with unsaved changes does.
class Reluctant : public QLabel
{
public:
    using QLabel::QLabel;
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent* event) override { refuse ? event->ignore() : event->accept(); }
};

// A window that asks for a size of its own.
class Sized : public QWidget
{
public:
    explicit Sized(QSize hint) : m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}
} // namespace

class TestPlacement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsFile> m_settings;

private slots:
    void initTestCase() { installFontSubstitutions(); }
    void init() { m_settings = std::make_unique<SettingsFile>(m_dir.filePath(u"Tesmar.INI"_s)); }
    void cleanup()
    {
        m_settings.reset();
        QFile::remove(m_dir.filePath(u"Tesmar.INI"_s));
    }

    // A top-level window (the frame, a preview) restored from a placement kept on another screen.
    void topLevel_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("resizable");
        const QRect a = available();
        const QSize size(400, 300);
        const QSize huge = a.size() + QSize(700, 500);
        QTest::newRow("visible already") << QRect(a.topLeft() + QPoint(50, 60), size) << true;
        QTest::newRow("far right and bottom") << QRect(a.bottomRight() + QPoint(900, 700), size) << true;
        QTest::newRow("far right only") << QRect(QPoint(a.right() + 900, a.top() + 70), size) << true;
        QTest::newRow("partly below") << QRect(QPoint(a.left() + 30, a.bottom() - 100), size) << true;
        QTest::newRow("negative") << QRect(QPoint(-3000, -2000), size) << true;
        QTest::newRow("left of the screen only") << QRect(QPoint(-3000, a.top() + 70), size) << true;
        QTest::newRow("larger than the screen") << QRect(a.topLeft() + QPoint(20, 20), huge) << true;
        QTest::newRow("larger than the screen, fixed size") << QRect(a.topLeft() + QPoint(20, 20), huge) << false;
    }
    void topLevel()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, resizable);
        const QRect a = available();
        QWidget w;
        if (resizable)
            w.resize(200, 150);
        else
            w.setFixedSize(stored.size());
        store(*m_settings, stored);
        // Restored before it is shown, as the frame does.
        placement::restore(&w, *m_settings, kSection, resizable);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect frame = w.frameGeometry();
        if (!resizable) {
            // Too big to fit: its title bar at least is in sight.
            QCOMPARE(frame.topLeft(), a.topLeft());
            return;
        }
        QVERIFY2(a.contains(frame),
                 qPrintable(u"%1,%2 %3x%4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        if (stored.width() > a.width()) {
            // Shrunk to the screen, and no further.
            QVERIFY(w.width() > a.width() - 60 && w.height() > a.height() - 60);
            return;
        }
        QCOMPARE(w.size(), stored.size());
        // Along each axis: kept where it was in sight, else moved only as far as the nearer edge.
        const auto axis = [](int storedPos, int pos, int frameStart, int frameEnd, int roomStart, int roomEnd) {
            if (storedPos < roomStart)
                return frameStart == roomStart;
            if (storedPos + (frameEnd - frameStart) > roomEnd)
                return roomEnd - frameEnd < 40;
            return pos == storedPos;
        };
        QVERIFY(axis(stored.x(), w.x(), frame.left(), frame.right(), a.left(), a.right()));
        QVERIFY(axis(stored.y(), w.y(), frame.top(), frame.bottom(), a.top(), a.bottom()));
    }

    // A window inside the frame restored from a placement kept in a larger frame: the area's viewport
    // is the room, without the scroll bars a window out of sight would call up.
    void subWindow_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("expected");
        const QSize room(600, 400);
        QTest::newRow("visible already") << QRect(40, 30, 300, 200) << QRect(40, 30, 300, 200);
        QTest::newRow("touching the edges") << QRect(300, 200, 300, 200) << QRect(300, 200, 300, 200);
        QTest::newRow("far right and bottom") << QRect(5000, 4000, 300, 200) << QRect(300, 200, 300, 200);
        QTest::newRow("partly off the right") << QRect(450, 50, 300, 200) << QRect(300, 50, 300, 200);
        QTest::newRow("negative") << QRect(-700, -20, 300, 200) << QRect(0, 0, 300, 200);
        QTest::newRow("larger than the area") << QRect(100, 80, 900, 700) << QRect(QPoint(0, 0), room);
        QTest::newRow("wider only") << QRect(100, 80, 900, 150) << QRect(0, 80, 600, 150);
    }
    void subWindow()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        std::unique_ptr<QMdiArea> area = areaOfSize(QSize(600, 400));
        QVERIFY(area);
        store(*m_settings, stored);
        auto* content = new QLabel(u"окно"_s);
        content->resize(250, 150);
        QMdiSubWindow* sub = openInArea(area.get(), *m_settings, content, kSection, true);
        QCOMPARE(sub->geometry(), expected);
        // Nothing out of sight, so the area shows no scroll bars.
        QCOMPARE(area->viewport()->size(), QSize(600, 400));
    }

    // A window larger than the frame's area makes the frame larger, as far as the screen allows; what
    // still does not fit is shrunk to the area, never below the window's own minimum.
    void windowMakesRoomInItsFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::newRow("fits once the frame is larger") << QSize(500, 350) << QSize(450, 320);
        QTest::newRow("larger than the screen") << QSize(3000, 2000) << QSize(300, 200);
        QTest::newRow("minimum larger than the screen") << QSize(3000, 2000) << QSize(1500, 200);
    }

    void windowMakesRoomInItsFrame()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QMainWindow frame;
        auto* area = new QMdiArea;
        frame.setCentralWidget(area);
        frame.resize(400, 300);
        frame.move(available().topLeft());
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* content = new Sized(size);
        content->setMinimumSize(minimum);
        QMdiSubWindow* sub = openInArea(area, *m_settings, content, kSection, true);
        QCoreApplication::processEvents();
        QVERIFY(available().contains(frame.frameGeometry()));
        QVERIFY(frame.width() > 400 && frame.height() > 300);
        QVERIFY(content->width() >= minimum.width() && content->height() >= minimum.height());
        if (minimum.width() < available().width())
            QVERIFY(QRect(QPoint(0, 0), area->viewport()->size()).contains(sub->geometry()));
        if (size.width() < available().width())
            QCOMPARE(content->size(), size);
    }

    // The placement kept is where the window was when it really closed, not at a refused close.
    void placementOfTheCloseThatHappened()
    {
        std::unique_ptr<QMdiArea> area = areaOfSize(QSize(600, 400));
        QVERIFY(area);
        auto* content = new Reluctant(u"окно"_s);
        content->resize(200, 100);
        QPointer<QMdiSubWindow> sub = openInArea(area.get(), *m_settings, content, kSection, true);
        sub->move(10, 20);
        sub->close();
        QVERIFY(sub && sub->isVisible());
        sub->move(70, 90);
        content->refuse = false;
        sub->close();
        QTRY_VERIFY(!sub);
        QCOMPARE(m_settings->value(kSection, inikey::XPos).toInt(), 70);
        QCOMPARE(m_settings->value(kSection, inikey::YPos).toInt(), 90);
    }

    // A sub-window that cannot be resized keeps its size and shows whole where it can.
    void fixedSubWindowKeepsItsSize()
    {
        std::unique_ptr<QMdiArea> area = areaOfSize(QSize(600, 400));
        QVERIFY(area);
        store(*m_settings, QRect(100, 900, 999, 999));
        auto* content = new QLabel(u"окно"_s);
        content->setFixedSize(250, 150);
        QMdiSubWindow* sub = openInArea(area.get(), *m_settings, content, kSection, false);
        QCOMPARE(sub->widget()->size(), QSize(250, 150));
        QCOMPARE(sub->x(), 100);
        QCOMPARE(sub->geometry().bottom(), 399);
    }

    // Fixed windows never open maximised or minimised, whatever was stored for them; an ordinary
    // window does as it was stored.
    void fixedWindowStaysNormal_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QString>("maximize");
        QTest::addColumn<QString>("minimize");
        QTest::newRow("fixed, stored maximised") << true << u"Yes"_s << u"No"_s;
        QTest::newRow("fixed, stored minimised") << true << u"No"_s << u"Yes"_s;
        QTest::newRow("ordinary, stored maximised") << false << u"Yes"_s << u"No"_s;
        QTest::newRow("ordinary, stored minimised") << false << u"No"_s << u"Yes"_s;
    }
    void fixedWindowStaysNormal()
    {
        QFETCH(bool, fixed);
        QFETCH(QString, maximize);
        QFETCH(QString, minimize);
        QWidget w;
        w.setWindowTitle(u"Окно"_s);
        w.resize(200, 100);
        if (fixed)
            fixedwindow::apply(&w, &w);
        m_settings->setValue(kSection, inikey::Maximize, maximize);
        m_settings->setValue(kSection, inikey::Minimize, minimize);
        w.show();
        placement::restore(&w, *m_settings, kSection, !fixed);
        QCOMPARE(w.isMaximized(), !fixed && maximize == u"Yes"_s);
        QCOMPARE(w.isMinimized(), !fixed && minimize == u"Yes"_s);
        placement::save(&w, *m_settings, kSection, !fixed);
        QCOMPARE(m_settings->value(kSection, inikey::Maximize).toString(), fixed ? u"No"_s : maximize);
    }

    // The progress window of a run: title and close button only, its own size, the title not cut.
    void progressWindowIsFixed()
    {
        ReportProgressWindow w(u"Rep_input1"_s, *m_settings);
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        const DialogUnits du(fontFromStored(u"Arial CYR"_s, 7, 400));
        QCOMPARE(w.height(), du.y(59));
        QVERIFY(w.width() >= du.x(142));
        QVERIFY(w.width() >= fixedwindow::titleWidth(&w));
        // Widened or not, its controls stay in the middle.
        for (const char16_t* name : {u"cancel", u"progress"}) {
            const QRect r = w.findChild<QWidget*>(QString::fromUtf16(name))->geometry();
            QVERIFY(std::abs(r.center().x() - w.rect().center().x()) <= 2);
        }
        // A window made fixed by this version after an earlier one stored it maximised.
        m_settings->setValue(u"Rep_input1"_s, inikey::Maximize, u"Yes"_s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!w.isMaximized());
        w.finish();
    }

private:
    // An MDI area whose viewport is `size` when no scroll bar shows, as in the frame.
    static std::unique_ptr<QMdiArea> areaOfSize(QSize size)
    {
        auto area = std::make_unique<QMdiArea>();
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->resize(size);
        area->show();
        if (!QTest::qWaitForWindowExposed(area.get()) || area->viewport()->size() != size)
            return nullptr;
        return area;
    }
};

QTEST_MAIN(TestPlacement)
#include "tst_placement.moc"
