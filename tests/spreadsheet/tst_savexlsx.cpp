// SPDX-License-Identifier: GPL-3.0-or-later
// "Сохранить в Excel…" from the windows: the register's certificate list as it is filtered and ordered,
// and the two report previews, each workbook written on a worker and read back by openpyxl.
#include "spreadsheet/xlsxread.h"

#include "register/registerfixture.h"
#include "report/recordsource.h"
#include "reports/rep_input1.h"
#include "reports/reportwindows.h"
#include "widgets/reportpreview.h"
#include "widgets/sheetrunner.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Looks for the path, with native separators, in any recorded message. The tests poll this with
// QTRY_VERIFY because the workbook is written on a worker.
bool toldSaved(const RecordingReporter& reporter, const QString& path)
{
    for (const Message& m : reporter.messages())
        if (m.text.contains(QDir::toNativeSeparators(path)))
            return true;
    return false;
}

// The first column of the data rows (after the title and the header).
QStringList firstColumn(const QJsonArray& cells)
{
    // Rows 0 and 1 are the title and the header, so data starts at index 2. Any rows after the
    // data are included too.
    QStringList out;
    for (qsizetype r = 2; r < cells.size(); ++r)
        out << cellText(cells[r].toArray()[0]);
    return out;
}

ReportPreview* visiblePreview()
{
    // Returns the first visible ReportPreview among the top-level widgets, or null while none is
    // shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// Holds its first record back until it is let go: the run is under way meanwhile.
class HeldSource : public VectorSource
{
public:
    HeldSource(std::shared_ptr<QSemaphore> gate, std::vector<std::vector<QVariant>> rows)
        : VectorSource({u"N"_s}, std::move(rows)), m_gate(std::move(gate))
    {
    }
    Read next(ReportRow& row) override
    {
        // Only the first call blocks, taking one permit from the shared semaphore. m_held lets
        // later records be read without waiting.
        if (!m_held) {
            m_gate->acquire();
            m_held = true;
        }
        return VectorSource::next(row);
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
    bool m_held = false;
};

} // namespace

class TestSaveXlsx : public QObject
{
    Q_OBJECT

    std::unique_ptr<RegisterFixture> f;

private slots:
    // Certificates are added in the order 3, 1, 2, 4. Number 1 belongs to "Восход" and the rest to
    // "Заря", so any ordering by number or by name shows in the list.
    void init()
    {
        f = std::make_unique<RegisterFixture>();
        registerReportWindows(f->windows);
        QVERIFY(f->counterparty(u"Заря"_s));
        QVERIFY(f->counterparty(u"Восход"_s));
        QVERIFY(f->certificate(3, u"Заря"_s, *Date::parse(u"03.03.2013")));
        QVERIFY(f->certificate(1, u"Восход"_s, *Date::parse(u"01.03.2013")));
        QVERIFY(f->certificate(2, u"Заря"_s, *Date::parse(u"02.03.2013")));
        QVERIFY(f->certificate(4, u"Заря"_s, *Date::parse(u"04.03.2013")));
    }

    // The frame is closed and pending events processed before the fixture is destroyed.
    void cleanup()
    {
        if (f->frame)
            f->frame->close();
        settle();
        f.reset();
    }

    // The list as the operator sees it: the tab's order, the query's filter, the text search's order.
    void registerList_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("allFields");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("numbers");
        // The filter NFORM <> 4 leaves certificates 1, 2 and 3.
        QTest::newRow("by number, filtered")
            << 1 << u"FR3:NFORM <> 4"_s << QString() << false
            << u"Ветеринарные удостоверения: все, по № удостоверения, фильтр: FR3:NFORM <> 4"_s
            << QStringList{u"1"_s, u"2"_s, u"3"_s};
        QTest::newRow("by name, every field")
            << 2 << QString() << QString() << true << u"Ветеринарные удостоверения: все, по наименованию"_s
            << QStringList{u"1"_s, u"3"_s, u"2"_s, u"4"_s};
        // The filter NFORM > 1 leaves 2, 3 and 4. The order after a text search is not given by
        // the data, so only this set is compared.
        QTest::newRow("text search") << 1 << u"FR3:NFORM > 1"_s << u"Заря 2"_s << false
                                     << u"Ветеринарные удостоверения: поиск «Заря 2», фильтр: FR3:NFORM > 1"_s
                                     << QStringList{u"2"_s, u"3"_s, u"4"_s};
    }

    void registerList()
    {
        QFETCH(int, tab);
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(bool, allFields);
        QFETCH(QString, title);
        QFETCH(QStringList, numbers);
        Browselicenziy* w = f->openRegister();
        QVERIFY(w);
        w->findChild<QTabWidget*>(u"CURRENTTAB1"_s)->setCurrentIndex(tab);
        settle();
        if (!filter.isEmpty())
            w->applyQuery(filter);
        if (!search.isEmpty()) {
            w->findChild<QLineEdit*>(u"FUZZYQUERY"_s)->setText(search);
            w->findText();
            QTRY_VERIFY(!w->isSearching());
            QCOMPARE(w->sortOrder(), Browselicenziy::SortOrder::Fuzzy);
        }
        // The sheet's rows are the list's, in the list's order.
        QStringList listed;
        for (int r = 0; r < w->certificates().rowCount(); ++r)
            listed << QString::number(w->certificates().recordAt(r).as<Forma3>().NFORM.integerPart());
        // Comparing sorted copies checks the set of numbers. The exact order is checked only when
        // no text search was made.
        QStringList sorted = listed;
        sorted.sort();
        QStringList expected = numbers;
        expected.sort();
        QCOMPARE(sorted, expected);
        if (search.isEmpty())
            QCOMPARE(listed, numbers);
        const QString path = f->path(u"список.xlsx"_s);
        w->saveList(allFields, path);
        QTRY_VERIFY(toldSaved(f->reporter, path));
        const QJsonObject sheet = readXlsx(path)[u"sheets"_s].toArray()[0].toObject();
        const QJsonArray cells = sheet[u"cells"_s].toArray();
        // In cellText's encoding, "s:" marks a string cell.
        QCOMPARE(cellText(cells[0].toArray()[0]), u"s:"_s + title);
        QCOMPARE(firstColumn(cells), listed);
        // Only the first 62 characters of the header row's text are compared.
        QCOMPARE(rowText(cells, 1).left(62),
                 u"s:[№ удостоверения] | s:[Дата выдачи] | s:Действительно до | s:[Кому]"_s.left(62));
        QCOMPARE(sheet[u"columns"_s].toInt(), allFields ? int(fileDef(FileId::Forma3).fields.size()) : 4);
        // Freezing at A3 keeps the title and the header in view. The autofilter starts on the
        // header row, row 2.
        QCOMPARE(sheet[u"freeze"_s].toString(), u"A3"_s);
        QCOMPARE(sheet[u"filter"_s].toString().left(3), u"A2:"_s);
        // The fourth column of the first data row holds the counterparty: "Восход" when
        // certificate 1 comes first, "Заря" otherwise.
        QCOMPARE(cellText(cells[2].toArray()[3]), listed.front() == u"1"_s ? u"s:Восход"_s : u"s:Заря"_s);
    }

    // "Отмена" in the progress window: the run stops and no file is left, a file of that name as it was.
    void cancelLeavesNoFile()
    {
        f->open();
        const QString path = f->path(u"отменено.xlsx"_s);
        // An existing file with the content "old" must come through the cancelled run unchanged.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        auto gate = std::make_shared<QSemaphore>();
        SheetLayout layout;
        layout.columns = {SheetColumn::number(u"№"_s, u"N"_s)};
        SheetExport what{
            layout,
            [gate] {
                // Each source the factory makes shares the test's gate, so the run blocks at its
                // first record until the test releases it.
                return std::make_unique<HeldSource>(gate, std::vector<std::vector<QVariant>>{{qint64(1)}, {qint64(2)}});
            },
            u"отменено.xlsx"_s, u"Test_Excel"_s};
        SheetRunner* runner = SheetRunner::start(what, path, f->reporter, *f->settings, f->frame.get());
        QSignalSpy done(runner, &SheetRunner::finished);
        QVERIFY(runner->progressWindow()->isVisible());
        // Cancel is clicked while the worker is held at its first record, and only then is the
        // gate released. Releasing first could let the run finish before the cancel.
        QTest::mouseClick(runner->progressWindow()->findChild<QPushButton*>(u"cancel"_s), Qt::LeftButton);
        gate->release();
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(done[0][0].value<RunOutcome>(), RunOutcome::Cancelled);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Listing hidden files as well shows that no temporary file is left beside the original.
        QCOMPARE(QDir(f->dir.path()).entryList({u"*отменено*"_s}, QDir::Files | QDir::Hidden),
                 QStringList{u"отменено.xlsx"_s});
        QVERIFY(!toldSaved(f->reporter, path));
    }

    // The preview's button: the same rows as the report, into the file chosen in the save dialog.
    void fromThePreview_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QStringList>("firstColumn");
        QTest::newRow("period") << u"Rep_input1"_s << QStringList{u"2"_s, u"3"_s, QString()};
        QTest::newRow("by counterparty") << u"Rep_input11"_s << QStringList{QString(), u"1"_s, QString(), QString(),
                                                                            u"2"_s,    u"3"_s, u"4"_s,    QString()};
    }

    void fromThePreview()
    {
        QFETCH(QString, procedure);
        QFETCH(QStringList, firstColumn);
        f->open();
        // This period, 02.03.2013 to 03.03.2013, takes in certificates 2 and 3 from init().
        f->globals.D1 = *Date::parse(u"02.03.2013");
        f->globals.D2 = *Date::parse(u"03.03.2013");
        f->frame->env().startWindow(procedure);
        QTRY_VERIFY(visiblePreview());
        ReportPreview* preview = visiblePreview();
        auto* save = preview->findChild<QAction*>(u"saveXlsx"_s);
        QVERIFY(save);
        QCOMPARE(save->text(), u"Сохранить в Excel…"_s);
        save->trigger();
        auto* dialog = preview->findChild<QFileDialog*>(u"saveXlsxDialog"_s);
        QVERIFY(dialog);
        // The file the dialog suggests already ends in ".xlsx".
        QVERIFY(dialog->selectedFiles().value(0).endsWith(u".xlsx"_s));
        const QString path = f->path(u"отчёт.xlsx"_s);
        dialog->selectFile(path);
        // QFileDialog declares accept() protected, so it is called through QDialog's public slot,
        // which still runs the file dialog's override.
        static_cast<QDialog*>(dialog)->accept();
        QTRY_VERIFY(toldSaved(f->reporter, path));
        const QJsonArray cells = sheetCells(readXlsx(path));
        QStringList first;
        for (qsizetype r = 2; r < cells.size(); ++r)
            first << cellText(cells[r].toArray()[procedure == u"Rep_input1"_s ? 0 : 1]);
        QCOMPARE(first, firstColumn);
        preview->close();
    }
};

QTEST_MAIN(TestSaveXlsx)
#include "tst_savexlsx.moc"
