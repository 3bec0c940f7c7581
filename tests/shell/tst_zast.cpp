// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/framefixture.h"

#include "data/store.h"
#include "report/fonts.h"
#include "shell/zast.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {
// What a widget paints of its own, on a transparent ground.
QImage ownPainting(QWidget* w)
{
    // The image is the widget's size and starts fully transparent, so after rendering only the
    // pixels the widget itself painted have an alpha above zero.
    QImage image(w->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Empty render flags leave out both DrawWindowBackground and DrawChildren, so the image holds
    // neither the widget's background nor its children.
    w->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The rectangle of what a widget paints of its own.
QRect inkOf(QWidget* w)
{
    const QImage image = ownPainting(w);
    // The rectangle starts null and grows by the union with each painted 1×1 pixel; if nothing is
    // painted it stays empty, which contentsDoNotOverlap checks with isEmpty().
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The longest run of painted pixels in one row of a widget: the underline of a one-line label.
int longestInkRow(QWidget* w)
{
    const QImage image = ownPainting(w);
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            // A transparent pixel resets the run to zero. For example, a row painted as
            // 1,1,0,1,1,1 gives runs 1,2,0,1,2,3, so the longest is 3.
            run = qAlpha(image.pixel(x, y)) > 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}
} // namespace

// Each test gets a new Fixture in init() and drops it in cleanup(), so no window or setting
// carries over from one test to the next.
class TestZast : public QObject
{
    Q_OBJECT

    std::unique_ptr<Fixture> f;

    // Opens the main frame, waits until it is active, starts the window named "Zast" and waits
    // until its sub-window is the MDI area's active one. Returns null on any failure, so each
    // caller must QVERIFY the result.
    Zast* openAbout()
    {
        Main& frame = f->open();
        if (!QTest::qWaitForWindowActive(&frame))
            return nullptr;
        auto* z = qobject_cast<Zast*>(frame.startWindow(u"Zast"_s));
        // The short-circuit keeps a failed cast from being dereferenced. z->parentWidget() is the
        // QMdiSubWindow that wraps the widget.
        if (!z || !QTest::qWaitFor([&] { return frame.mdiArea()->activeSubWindow() == z->parentWidget(); }))
            return nullptr;
        return z;
    }

private slots:
    void initTestCase() { installFontSubstitutions(); }
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    void contents()
    {
        Zast* z = openAbout();
        QVERIFY(z);
        QCOMPARE(z->windowTitle(), u"О программе [Ветеринарное удостоверение]"_s);
        QCOMPARE(z->findChild<QLabel*>(u"STRING1"_s)->text(), u"Ветеринарное удостоверение"_s);
        QVERIFY(z->findChild<QLabel*>(u"STRING1"_s)->font().underline());
        QCOMPARE(z->findChild<QLabel*>(u"STRING2"_s)->text(), u"Рекомендации, заполнение и печать"_s);
        // The title's text colour is compared exactly as RGB (0, 128, 64).
        QCOMPARE(z->findChild<QLabel*>(u"STRING1"_s)->palette().color(QPalette::WindowText), QColor(0, 128, 64));
        QVERIFY(!z->findChild<QLabel*>(u"IMAGE2"_s)->pixmap().isNull());
        QCOMPARE(z->statusTip(), u"Продолжение работы с программой - левая кнопка мыши"_s);
    }

    // Every text and picture whole inside the framed region, no text over another item.
    void contentsDoNotOverlap()
    {
        Zast* z = openAbout();
        QVERIFY(z);
        // The frame's geometry is in the same coordinates as the other children, so each named
        // item's geometry can be tested against it with contains().
        const QRect region = z->findChild<QFrame*>(u"REGION"_s)->geometry();
        QVERIFY(z->rect().contains(region));
        const QStringList names = {u"STRING1"_s, u"STRING2"_s,    u"STRING3"_s,     u"IMAGE1"_s,
                                   u"IMAGE2"_s,  u"DATAFOLDER"_s, u"SETTINGSFILE"_s};
        for (const QString& name : names) {
            const QRect r = z->findChild<QWidget*>(name)->geometry();
            QVERIFY2(region.contains(r), qPrintable(name));
            // Pictures still have to lie inside the region, but only texts are checked against
            // every other item. A text overlapping a picture is still caught, from the text's
            // side.
            if (name.startsWith(u"IMAGE"_s))
                continue; // the icon's box touches the picture's corner by design; both are drawn smaller
            for (const QString& other : names)
                if (other != name)
                    QVERIFY2(!r.intersects(z->findChild<QWidget*>(other)->geometry()),
                             qPrintable(name + u" над "_s + other));
        }
        // Each line of text fits its label.
        for (const QString& name : {u"STRING1"_s, u"STRING2"_s}) {
            auto* label = z->findChild<QLabel*>(name);
            const QFontMetrics fm(label->font());
            // The label text is measured in the label's own font against its contents rectangle,
            // so any horizontal clipping of the single line fails the check.
            QVERIFY2(fm.horizontalAdvance(label->text()) <= label->contentsRect().width(), qPrintable(name));
            QVERIFY2(fm.height() <= label->contentsRect().height(), qPrintable(name));
        }
        // The underline is drawn inside the title's own box, so the line below it stays clear.
        auto* title = z->findChild<QLabel*>(u"STRING1"_s);
        // Rendering clips to the widget, so a long painted row exists only if the underline lies
        // inside the label. For example, an advance of 200 px needs a run of at least 200*9/10 =
        // 180 px.
        QVERIFY(longestInkRow(title) >= QFontMetrics(title->font()).horizontalAdvance(title->text()) * 9 / 10);
        // The vertical line is shown whole: its ink stops short of both ends of its label.
        QWidget* country = z->findChild<QWidget*>(u"STRING3"_s);
        const QRect ink = inkOf(country);
        QVERIFY(!ink.isEmpty());
        // The ink must leave at least one transparent row at each end. For example, with a height
        // of 40 it must stay within rows 1 to 38, which shows the line is not cut off by its box.
        QVERIFY2(ink.top() > 0 && ink.bottom() < country->height() - 1,
                 qPrintable(u"%1..%2 of %3"_s.arg(ink.top()).arg(ink.bottom()).arg(country->height())));
        QVERIFY(ink.left() > 0 && ink.right() < country->width() - 1);
    }

    // Where this run keeps its data and its settings, under the picture: a path is shown whole where it
    // fits (breaking after a slash), shortened in its middle where it does not, and never leaves its box.
    void placesOfDataAndSettings_data()
    {
        // An empty settingsFile stands for the fixture's own ini path, "-" for running with no
        // settings file (an empty path), and anything else is used as the path as given.
        QTest::addColumn<QString>("settingsFile");
        QTest::addColumn<bool>("whole");
        QTest::newRow("the fixture's") << QString() << true;
        // Six copies of the long folder segment make the path too long for its box, so the label
        // must shorten it.
        QTest::newRow("deep in folders") << u"/home/оператор/очень длинное имя папки/"_s.repeated(6) + u"Tesmar.INI"_s
                                         << false;
        QTest::newRow("none kept") << u"-"_s << true;
    }
    void placesOfDataAndSettings()
    {
        QFETCH(QString, settingsFile);
        QFETCH(bool, whole);
        const QString path = settingsFile.isEmpty() ? f->iniPath() : settingsFile == u"-"_s ? QString() : settingsFile;
        f->open();
        // Built directly with its own Context rather than through the frame, so it has no parent
        // and no sub-window. It is deleted by hand at the end.
        auto* z = new Zast(std::make_unique<Context>(*f->store, Zast::kProcedure), path);
        z->show();
        const auto shown = [&](const QString& name) {
            // Zero-width spaces are stripped before comparing, so break points placed in the label
            // text do not change the expected path.
            return z->findChild<QLabel*>(name)->text().remove(QChar(0x200B));
        };
        QCOMPARE(shown(u"DATAFOLDER"_s), u"Папка с данными:\n"_s + f->dir.path());
        const QString settingsText = shown(u"SETTINGSFILE"_s);
        if (path.isEmpty())
            QCOMPARE(settingsText, u"Файл настроек:\nне ведётся"_s);
        else if (whole)
            QCOMPARE(settingsText, u"Файл настроек:\n"_s + path);
        else
            QVERIFY2(settingsText.startsWith(u"Файл настроек:\n/home/оператор/"_s) && settingsText.contains(u'…') &&
                         settingsText.endsWith(u"/Tesmar.INI"_s),
                     qPrintable(settingsText));
        for (const QString& name : {u"DATAFOLDER"_s, u"SETTINGSFILE"_s}) {
            auto* label = z->findChild<QLabel*>(name);
            const QRect box = label->contentsRect();
            // The text is laid out with word wrap inside the label's contents rectangle, and both
            // its width and height must fit. This covers the whole, wrapped and shortened forms
            // alike.
            const QRect needed = QFontMetrics(label->font()).boundingRect(box, Qt::TextWordWrap, label->text());
            QVERIFY2(needed.height() <= box.height() && needed.width() <= box.width(), qPrintable(name));
        }
        delete z;
    }

    // A fixed window: title and close button only, its size its own, never maximised or minimised.
    void fixedWindow()
    {
        Zast* z = openAbout();
        QVERIFY(z);
        auto* sub = qobject_cast<QMdiSubWindow*>(z->parentWidget());
        const Qt::WindowFlags flags = sub->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes make the sub-window a fixed size.
        QCOMPARE(sub->minimumSize(), sub->maximumSize());
        // The sub-window's contents area must be exactly the about window's size, with no extra
        // margin.
        QCOMPARE(sub->contentsRect().size(), z->size());
        // Even when asked to maximise, the sub-window must end up unmaximised and still at its
        // fixed size.
        sub->showMaximized();
        QTRY_VERIFY(!sub->isMaximized());
        QCOMPARE(sub->size(), sub->minimumSize());
    }

    void neverOpensMaximized_data()
    {
        QTest::addColumn<QString>("maximize");
        QTest::addColumn<QString>("minimize");
        QTest::addColumn<bool>("overMaximizedWindow");
        QTest::newRow("stored maximised") << u"Yes"_s << u"No"_s << false;
        QTest::newRow("stored minimised") << u"No"_s << u"Yes"_s << false;
        QTest::newRow("over a maximised window") << QString() << QString() << true;
    }
    void neverOpensMaximized()
    {
        QFETCH(QString, maximize);
        QFETCH(QString, minimize);
        QFETCH(bool, overMaximizedWindow);
        // Only the first two rows write stored window states. The third row leaves the settings
        // untouched.
        if (!maximize.isEmpty()) {
            // As an earlier version left it.
            f->settings->setValue(u"Zast"_s, u"Maximize"_s, maximize);
            f->settings->setValue(u"Zast"_s, u"Minimize"_s, minimize);
        }
        Main& frame = f->open();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QMdiSubWindow* list = nullptr;
        if (overMaximizedWindow) {
            list = qobject_cast<QMdiSubWindow*>(frame.startWindow(u"Browselicenziy"_s)->parentWidget());
            list->showMaximized();
            QTRY_VERIFY(list->isMaximized());
        }
        QPointer<Zast> z = qobject_cast<Zast*>(frame.startWindow(u"Zast"_s));
        QVERIFY(z);
        auto* sub = qobject_cast<QMdiSubWindow*>(z->parentWidget());
        QTRY_COMPARE(frame.mdiArea()->activeSubWindow(), sub);
        // The short wait gives any queued window-state change time to happen before the state is
        // checked.
        QTest::qWait(20);
        QVERIFY(!sub->isMaximized());
        QVERIFY(!sub->isMinimized());
        QCOMPARE(sub->size(), sub->minimumSize());
        // Opening the about window must not restore the maximised list under it.
        if (list)
            QVERIFY(list->isMaximized());
        // A left click closes the window, and the QPointer goes null once the widget is deleted.
        QTest::mouseClick(z, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTRY_VERIFY(!z);
        // Closing writes "No" for both stored states, which replaces the "Yes" left by the first
        // two rows, and also stores a position.
        QCOMPARE(f->settings->value(u"Zast"_s, u"Maximize"_s).toString(), u"No"_s);
        QCOMPARE(f->settings->value(u"Zast"_s, u"Minimize"_s).toString(), u"No"_s);
        QVERIFY(f->settings->value(u"Zast"_s, u"XPos"_s).isValid());
    }

    void keysCloseOnlyIt_data()
    {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Esc") << QKeyCombination(Qt::Key_Escape);
        QTest::newRow("Ctrl+F4") << QKeyCombination(Qt::ControlModifier, Qt::Key_F4);
        QTest::newRow("Alt+F4") << QKeyCombination(Qt::AltModifier, Qt::Key_F4);
    }
    void keysCloseOnlyIt()
    {
        QFETCH(QKeyCombination, key);
        QPointer<Zast> z = openAbout();
        QVERIFY(z);
        // Typed where the keyboard is: somewhere in the about window.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        QVERIFY(focus == z->parentWidget() || z->parentWidget()->isAncestorOf(focus));
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
        QTRY_VERIFY(!z);
        QVERIFY(f->frame->isVisible());
        // Only the about window's sub-window is gone and the frame stays visible, so Alt+F4 must
        // not close the main window.
        QVERIFY(f->frame->mdiArea()->subWindowList().isEmpty());
    }

    void closesOnMouse_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left click") << false << Qt::LeftButton;
        QTest::newRow("left double click") << true << Qt::LeftButton;
        QTest::newRow("right click") << false << Qt::RightButton;
    }
    void closesOnMouse()
    {
        QFETCH(bool, doubleClick);
        QFETCH(Qt::MouseButton, button);
        QPointer<Zast> z = openAbout();
        QVERIFY(z);
        // Over the picture, which passes the click on to the window.
        QWidget* picture = z->findChild<QLabel*>(u"IMAGE2"_s);
        // This is the centre of the picture in the about window's coordinates, because the picture
        // is its child. The click event itself is sent to the about window.
        const QPoint at = picture->geometry().center();
        if (doubleClick)
            QTest::mouseDClick(z, button, Qt::NoModifier, at);
        else
            QTest::mouseClick(z, button, Qt::NoModifier, at);
        QTRY_VERIFY(!z);
        QVERIFY(f->frame->mdiArea()->subWindowList().isEmpty());
        // Closing by mouse stores the same "No" maximise state as closing by click in
        // neverOpensMaximized.
        QCOMPARE(f->settings->value(u"Zast"_s, u"Maximize"_s).toString(), u"No"_s);
    }

    void staysOpenUntilAsked()
    {
        QPointer<Zast> z = openAbout();
        QVERIFY(z);
        // A middle click must not close the window. After 50 ms the QPointer must still be set.
        QTest::mouseClick(z, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
        QTest::qWait(50);
        QVERIFY(z);
    }

    void closesWhenAnotherWindowIsActivated()
    {
        QPointer<Zast> z = openAbout();
        QVERIFY(z);
        // Starting another window makes the about window close by itself, so exactly one
        // sub-window is left.
        QWidget* other = f->frame->startWindow(u"Browselicenziy"_s);
        QVERIFY(other);
        QTRY_VERIFY(!z);
        QCOMPARE(f->frame->mdiArea()->subWindowList().size(), 1);
    }

    void choosingAboutAgainLeavesOne()
    {
        QPointer<Zast> first = openAbout();
        QVERIFY(first);
        // Choosing the about window again closes the first one and leaves only the new one.
        f->frame->startWindow(u"Zast"_s);
        QTRY_VERIFY(!first);
        QCOMPARE(f->frame->mdiArea()->subWindowList().size(), 1);
    }
};

QTEST_MAIN(TestZast)
#include "tst_zast.moc"
