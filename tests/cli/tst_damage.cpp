// SPDX-License-Identifier: GPL-3.0-or-later
// Byte-level damage at known pages of a register, as a failing disk leaves it: every read either gives the
// whole right answer or fails naming the file and the way out, and `check` recovers what can be recovered.

#include "data/reporter.h"
#include "data/sqlite.h"
#include "data/store.h"
#include "query/expression.h"
#include "query/recordpager.h"
#include "support/pagedamage.h"
#include "support/popplertool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out; // standard output, or the text of the PDF written
    QString err;
};

Run runVetcert(const QString& dir, const QStringList& args, const QString& pdf = {})
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--data"_s, dir} + args);
    p.waitForFinished(120000);
    Run r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
          QString::fromUtf8(p.readAllStandardError())};
    if (!pdf.isEmpty() && QFile::exists(pdf)) {
        QString error;
        r.out = test::popplerOutput(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s}, &error);
    }
    return r;
}

void copyDir(const QString& from, const QString& to)
{
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
}

} // namespace

// How many records of `table` SQLite's own recovery finds in a copy of a damaged file: those it places in the
// table and those it can place only in lost_and_found with as many fields as the table has columns.
qint64 recoveredBySqlite(const QString& path, const QString& table)
{
#ifndef VETCERT_RECOVER_TOOL
    // Built without SQLite's source: nothing to compare with.
    Q_UNUSED(path);
    Q_UNUSED(table);
    return 0;
#else
    QTemporaryDir work;
    const QString copy = work.filePath(u"in.db"_s);
    const QString out = work.filePath(u"out.db"_s);
    QProcess p;
    if (!QFile::copy(path, copy))
        return -1;
    p.start(QStringLiteral(VETCERT_RECOVER_TOOL), {copy, out});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return -1;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(out).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const qint64 columns = sql::queryInt(db, u"SELECT count(*) FROM pragma_table_info('%1')"_s.arg(table), 0);
    const qint64 placed = sql::queryInt(db, u"SELECT count(*) FROM "_s + table, 0);
    const qint64 lost = sql::queryInt(
        db, u"SELECT count(*) FROM lost_and_found WHERE id IS NOT NULL AND nfield = %1"_s.arg(columns), 0);
    sqlite3_close_v2(db);
    return placed + lost;
#endif
}

class TestDamage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_base; // the register as it was made, never damaged
    QString m_number;     // a certificate among the last ones, and its day of issue
    QString m_day;

    // The read paths, each as arguments of the command line; "PDF" stands for the file it writes.
    QList<std::pair<QString, QStringList>> paths() const
    {
        return {
            {u"export plain"_s, {u"export"_s, u"--file"_s, u"FORMA3"_s}},
            {u"export ordered"_s, {u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, u"+FR3:datav,-FR3:nform"_s}},
            {u"export by key"_s, {u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, u"FR3:K4"_s}},
            {u"export filtered"_s,
             {u"export"_s, u"--file"_s, u"FORMA3"_s, u"--filter"_s, u"FR3:NFORM = "_s + m_number}},
            {u"export counterparties"_s, {u"export"_s, u"--file"_s, u"KAGENT"_s}},
            {u"report-period"_s, {u"report-period"_s, u"--from"_s, m_day, u"--to"_s, m_day, u"--pdf"_s, u"PDF"_s}},
            {u"report-query"_s,
             {u"report-query"_s, u"--filter"_s, u"FR3:NFORM >= "_s + m_number + u" - 300"_s, u"--pdf"_s, u"PDF"_s}},
            {u"print-certificate"_s, {u"print-certificate"_s, u"--number"_s, m_number, u"--pdf"_s, u"PDF"_s}},
        };
    }

    Run runPath(const QString& dir, QStringList args) const
    {
        const QString pdf = QDir(dir).filePath(u"out.pdf"_s);
        QFile::remove(pdf);
        args.replaceInStrings(u"PDF"_s, pdf);
        return runVetcert(dir, args, args.contains(pdf) ? pdf : QString());
    }

    // The register window's reads in-process: its first page by counterparty and the text search's order.
    struct WindowReads
    {
        QStringList firstPage;
        std::optional<std::vector<qint64>> searched;
        QStringList told;
    };
    static WindowReads windowReads(const QString& dir)
    {
        RecordingReporter reporter;
        Store store(dir, reporter);
        Context ctx(store, u"test"_s);
        WindowReads w;
        if (ctx.openGroup(FileId::Forma3)) {
            RecordPager pager(ctx, FileId::Forma3);
            pager.setKeyOrder(fileDef(FileId::Forma3).keyIndex(u"FR3:K4"));
            for (const RecordPager::Row& row : pager.fetch(RecordPager::From::Start, nullptr, 30))
                w.firstPage << QString::number(row.pos);
            RecordPager search(ctx, FileId::Forma3);
            expr::Variables vars;
            vars.setText(u"FuzzyQuery4"_s, u"ООО"_s);
            QString error;
            w.searched = search.computeOrder(u"200-FuzzyMatch(FuzzyQuery4,FR3:s2)"_s, vars, &error);
        }
        w.told = reporter.texts();
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_base.isValid());
        const Run made =
            runVetcert(m_base.path(), {u"demo-data"_s, u"--certificates"_s, u"5000"_s, u"--seed"_s, u"7"_s});
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // The certificate with the highest number: its record and its key entries sit on the last pages.
        const Run all =
            runVetcert(m_base.path(), {u"export"_s, u"--file"_s, u"FORMA3"_s, u"--order"_s, u"-FR3:nform"_s});
        QVERIFY(all.exitCode == 0);
        const QStringList lines = QString::fromUtf8(all.out).split(u"\r\n"_s, Qt::SkipEmptyParts);
        QVERIFY(lines.size() == 5001);
        const QStringList header = lines[0].split(u',');
        const QStringList first = lines[1].split(u',');
        m_number = first.value(header.indexOf(u"FR3:NFORM"_s));
        m_day = first.value(header.indexOf(u"FR3:DATAV"_s));
        QVERIFY2(!m_number.isEmpty() && m_day.size() == 10, qPrintable(lines[1]));
    }

    void damageNeverPassesUnseen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("damage");
        QTest::newRow("certificates: a leaf's cell count lowered") << u"FORMA3"_s << u"lower"_s;
        QTest::newRow("counterparties: a leaf's cell count lowered") << u"KAGENT"_s << u"lower"_s;
        QTest::newRow("number key: a byte of an entry") << u"FORMA3"_s << u"key_k2"_s;
        QTest::newRow("date key: a byte of an entry") << u"FORMA3"_s << u"key_k3"_s;
        QTest::newRow("certificates: a cell pointer duplicated") << u"FORMA3"_s << u"pointer"_s;
        QTest::newRow("certificates: the table's root zeroed") << u"FORMA3"_s << u"root"_s;
        QTest::newRow("certificates: an interior page zeroed") << u"FORMA3"_s << u"interior"_s;
        QTest::newRow("certificates: cut short of the last page") << u"FORMA3"_s << u"cut"_s;
        QTest::newRow("certificates: a record's number flipped") << u"FORMA3"_s << u"value"_s;
    }

    void damageNeverPassesUnseen()
    {
        QFETCH(QString, file);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        copyDir(m_base.path(), dir.path());
        QList<Run> expected;
        for (const auto& [name, args] : paths()) {
            expected << runPath(dir.path(), args);
            QVERIFY2(expected.last().exitCode == 0, qPrintable(name + u": "_s + expected.last().err));
        }
        const WindowReads window = windowReads(dir.path());
        QVERIFY(window.told.isEmpty() && window.firstPage.size() == 30 && window.searched);

        const QString path = QDir(dir.path()).filePath(file + u".DAT"_s);
        const QString table = file.toLower();
        const QList<qint64> leaves = test::tableLeafPages(path, table);
        QVERIFY(leaves.size() > 4);
        bool done = false;
        if (damage == u"lower"_s)
            done = test::lowerCellCount(path, leaves[leaves.size() / 2], test::Checksum::Broken);
        else if (damage.startsWith(u"key_"_s))
            done = test::flipByte(path, test::indexLeafPage(path, table + u'_' + damage), -1, 0x01,
                                  test::Checksum::Broken);
        else if (damage == u"pointer"_s)
            done = test::duplicateCellPointer(path, leaves.last());
        else if (damage == u"root"_s)
            done = test::zeroPage(path, test::rootPage(path, table));
        else if (damage == u"interior"_s)
            done = !test::tableInteriorPages(path, table).isEmpty() &&
                   test::zeroPage(path, test::tableInteriorPages(path, table).first());
        else if (damage == u"cut"_s)
            done = test::cutLastPage(path);
        else if (damage == u"value"_s)
            done = test::flipByte(path, leaves.last(), -40, 0x01, test::Checksum::Broken);
        QVERIFY(done);

        // Every read path: the whole right answer, or a failure that names the file and says what to do.
        const auto all = paths();
        for (int i = 0; i < all.size(); ++i) {
            const Run r = runPath(dir.path(), all[i].second);
            if (r.exitCode == 0) {
                QVERIFY2(r.out == expected[i].out, qPrintable(all[i].first + u": a different answer with exit 0"_s));
                continue;
            }
            QVERIFY2(r.exitCode == 1, qPrintable(all[i].first + u": exit "_s + QString::number(r.exitCode)));
            QVERIFY2(r.err.contains(file, Qt::CaseInsensitive) && r.err.contains(u"check"_s),
                     qPrintable(all[i].first + u": "_s + r.err));
        }
        const WindowReads damaged = windowReads(dir.path());
        if (damaged.told.isEmpty()) {
            QCOMPARE(damaged.firstPage, window.firstPage);
            QVERIFY(damaged.searched && *damaged.searched == *window.searched);
        } else {
            QVERIFY2(damaged.told.join(u'\n').contains(u"check"_s), qPrintable(damaged.told.join(u'\n')));
        }

        // A backup reads every page: it never copies damage as if it were data.
        QTemporaryDir backups;
        const Run backup = runVetcert(dir.path(), {u"backup"_s, u"--to"_s, backups.path()});
        QVERIFY2(backup.exitCode != 0 && backup.err.contains(file, Qt::CaseInsensitive), qPrintable(backup.err));

        // What SQLite's own recovery reads out of the damaged file, as the judge of what the check saves.
        const qint64 bySqlite = recoveredBySqlite(path, table);
        QVERIFY(bySqlite >= 0);

        // The check: either every record back and the exports as before, or exit 1 with what was lost.
        const Run checked = runVetcert(dir.path(), {u"check"_s});
        const QString log = QString::fromUtf8(checked.out);
        QVERIFY2(checked.exitCode == 0 || checked.exitCode == 1, qPrintable(log + checked.err));
        QVERIFY2(log.contains(u"найдены повреждения"_s), qPrintable(log));
        // The damage of one file stops the check of none of the others.
        QVERIFY2(log.contains(u"LICENZIY.DAT: исправен"_s), qPrintable(log));
        const Run after = runVetcert(dir.path(), {u"export"_s, u"--file"_s, file});
        QCOMPARE(after.exitCode, 0);
        const qint64 saved = QString::fromUtf8(after.out).count(u"\r\n"_s) - 1;
        QVERIFY2(saved >= bySqlite, qPrintable(u"saved %1, SQLite's recovery %2"_s.arg(saved).arg(bySqlite)));
        if (checked.exitCode == 0) {
            for (int i = 0; i < all.size(); ++i) {
                const Run r = runPath(dir.path(), all[i].second);
                QVERIFY2(r.exitCode == 0 && r.out == expected[i].out, qPrintable(all[i].first + u": "_s + r.err));
            }
        } else {
            QVERIFY2(log.contains(u"не удалось сохранить записей"_s) || log.contains(u"расходится"_s) ||
                         log.contains(u"сверьте их"_s) || log.contains(u"восстановить не удалось"_s),
                     qPrintable(log));
        }
    }
};

QTEST_GUILESS_MAIN(TestDamage)
#include "tst_damage.moc"
