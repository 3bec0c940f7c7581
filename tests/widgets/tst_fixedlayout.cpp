// SPDX-License-Identifier: GPL-3.0-or-later
// A form from its table: controls where the table puts them in dialog units, following a resized
// window as the table says; and the fit checks finding what the operator would see cut or covered.
#include "widgets/dialogunits.h"
#include "widgets/fittedtext.h"
#include "widgets/fixedlayout.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vetcert;
using namespace Qt::StringLiterals;

namespace {

using Kind = FixedItem::Kind;

// x, y, w and h are dialog units, not pixels. CAPTION has no w or h and takes its size from its
// text. The follow flags apply the window's growth past its design size: Widens adds the width
// gained, Heightens the height gained, and MovesRight and MovesDown shift the item by it.
const FixedItem kTable[] = {
    {.name = u"GROUP", .kind = Kind::Group, .x = 4, .y = 4, .w = 150, .h = 40, .text = u"Группа"},
    {.name = u"CAPTION", .kind = Kind::Label, .x = 8, .y = 14, .text = u"Наименование:"},
    {.name = u"NAME",
     .kind = Kind::Entry,
     .x = 70,
     .y = 13,
     .w = 80,
     .h = 10,
     .tip = u"Имя",
     .follow = FixedItem::Widens},
    {.name = u"LIST",
     .kind = Kind::Other,
     .x = 4,
     .y = 50,
     .w = 150,
     .h = 60,
     .follow = FixedItem::Widens | FixedItem::Heightens},
    {.name = u"OK",
     .kind = Kind::Button,
     .x = 110,
     .y = 114,
     .w = 44,
     .h = 12,
     .text = u"Сохранить",
     .follow = FixedItem::MovesRight | FixedItem::MovesDown},
    {.name = u"SAVE",
     .kind = Kind::Tool,
     .x = 90,
     .y = 114,
     .w = 16,
     .h = 12,
     .tip = u"Сохранить форму",
     .icon = u"document-save",
     .follow = FixedItem::MovesDown},
};

// A fixed family and an 8-point size keep the unit sizes, and with them every expected rectangle,
// apart from the desktop's font.
QFont windowFont()
{
    QFont f(u"Liberation Sans"_s);
    f.setPointSize(8);
    return f;
}

} // namespace

class TestFixedLayout : public QObject
{
    Q_OBJECT

private slots:
    void placesAndFollows()
    {
        QWidget w;
        w.setFont(windowFont());
        const DialogUnits du(w.font());
        // build creates the items the layout makes itself. LIST, of kind Other, is supplied here
        // through place, which names the widget after the item and returns it.
        FixedLayout layout(&w, du, kTable);
        layout.setDesignSize(160, 130);
        layout.build();
        auto* list = layout.place(new QWidget(&w), u"LIST");
        // Starting at the design size means the 50 and 30 pixels added later are exactly the
        // growth the follow flags pass on.
        w.resize(layout.designSize());
        w.show();
        QCoreApplication::processEvents();

        QCOMPARE(layout.widget(u"NAME")->geometry(), du.rect(70, 13, 80, 10));
        QCOMPARE(layout.widget(u"NAME")->toolTip(), u"Имя"_s);
        QCOMPARE(layout.widget<QPushButton>(u"OK")->text(), u"Сохранить"_s);
        QCOMPARE(list->objectName(), u"LIST"_s);
        // A label without a size is as large as its text.
        QCOMPARE(layout.widget(u"CAPTION")->size(), layout.widget(u"CAPTION")->sizeHint());
        // The program's own picture where the desktop has none.
        QVERIFY(!layout.widget<QToolButton>(u"SAVE")->icon().isNull());

        // Growth of 50 by 30: NAME widens by 50, LIST grows in both directions, OK moves by both
        // amounts, SAVE only moves down 30, and CAPTION has no flag and keeps its unit position.
        w.resize(w.width() + 50, w.height() + 30);
        QCoreApplication::processEvents();
        QCOMPARE(layout.widget(u"NAME")->geometry(), du.rect(70, 13, 80, 10).adjusted(0, 0, 50, 0));
        QCOMPARE(list->geometry(), du.rect(4, 50, 150, 60).adjusted(0, 0, 50, 30));
        QCOMPARE(layout.widget(u"OK")->geometry(), du.rect(110, 114, 44, 12).translated(50, 30));
        QCOMPARE(layout.widget(u"SAVE")->geometry(), du.rect(90, 114, 16, 12).translated(0, 30));
        QCOMPARE(layout.widget(u"CAPTION")->pos(), QPoint(du.x(8), du.y(14)));
    }

    // Raised so that a line of the larger font fits whole in its units, never lowered.
    void unitsFitALine()
    {
        QWidget w;
        w.setFont(windowFont());
        QFont line = windowFont();
        line.setPointSize(10);
        line.setBold(true);
        // Resolving against the window fills any property the line font leaves unset from the
        // window's font.
        const QFont resolved(line, &w);
        const DialogUnits plain(w.font());
        // Given a line font and a unit count, the vertical unit is raised until 8 units hold a
        // full line of the 10-point bold font. The horizontal unit stays that of the window font.
        const DialogUnits fitted(w.font(), resolved, 8);
        QVERIFY(fitted.y(8) >= DialogUnits::lineHeight(resolved));
        QVERIFY(plain.y(8) < DialogUnits::lineHeight(resolved));
        QCOMPARE(fitted.x(100), plain.x(100));
        // When the line font is no larger than the window font nothing needs raising, so the
        // vertical units equal the plain ones.
        const DialogUnits small(w.font(), QFont(windowFont(), &w), 8);
        QCOMPARE(small.y(100), plain.y(100));
    }

    // Each row names one fault to plant in an otherwise sound form, with the counts expected from
    // the three checks: cut texts, covered texts and entries too low for their line.
    void findsWhatDoesNotShow_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("covered");
        QTest::addColumn<int>("low");
        QTest::newRow("nothing") << u""_s << 0 << 0 << 0;
        QTest::newRow("label narrower than its text") << u"narrow label"_s << 1 << 0 << 0;
        QTest::newRow("entry over a caption") << u"covered caption"_s << 0 << 1 << 0;
        QTest::newRow("picture button without picture") << u"no icon"_s << 1 << 0 << 0;
        QTest::newRow("button narrower than its text") << u"narrow button"_s << 1 << 0 << 0;
        QTest::newRow("10-point line in a low entry") << u"low entry"_s << 0 << 0 << 1;
    }

    void findsWhatDoesNotShow()
    {
        QFETCH(QString, fault);
        QFETCH(int, cut);
        QFETCH(int, covered);
        QFETCH(int, low);
        QWidget w;
        w.setFont(windowFont());
        w.resize(400, 200);
        // The caption is sized exactly to its text, so any shrink cuts it. The entry starts 4
        // pixels to the right of it.
        auto* caption = new QLabel(u"[Всего контрагентов]"_s, &w);
        caption->setGeometry(QRect(QPoint(4, 4), caption->sizeHint()));
        auto* entry = new QLineEdit(&w);
        entry->setGeometry(caption->geometry().right() + 4, 4, 60, 24);
        auto* tool = new QToolButton(&w);
        tool->setIcon(QIcon(u":/icons/document-save.ico"_s));
        tool->setText(u"Сохранить форму"_s);
        tool->setGeometry(4, 40, 30, 24);
        auto* button = new QPushButton(u"Найти"_s, &w);
        button->setGeometry(40, 40, 80, 24);
        // Each row plants one fault: the label 10 pixels short, the entry moved over the caption's
        // end, the tool button stripped of its icon, the button cut to 20 pixels, or an unframed
        // bold 10-point entry 2 pixels lower than its line height. The missing icon is counted
        // among the cut texts.
        if (fault == u"narrow label"_s)
            caption->resize(caption->width() - 10, caption->height());
        else if (fault == u"covered caption"_s)
            entry->move(caption->geometry().right() - 5, 4);
        else if (fault == u"no icon"_s)
            tool->setIcon(QIcon());
        else if (fault == u"narrow button"_s)
            button->resize(20, 24);
        else if (fault == u"low entry"_s) {
            QFont f = windowFont();
            f.setPointSize(10);
            f.setBold(true);
            entry->setFont(f);
            entry->setFrame(false);
            entry->resize(entry->width(), DialogUnits::lineHeight(entry->font()) - 2);
        }
        // Showing the widget and running events first lets geometry and fonts settle before the
        // checks walk the child widgets.
        w.show();
        QCoreApplication::processEvents();
        QCOMPARE(fittedtext::cutTexts(&w).size(), cut);
        QCOMPARE(fittedtext::coveredTexts(&w).size(), covered);
        QCOMPARE(fittedtext::shortEntries(&w).size(), low);
    }
};

// Creates the application and runs the private slots, each data function feeding the test of the
// same name.
QTEST_MAIN(TestFixedLayout)
#include "tst_fixedlayout.moc"
