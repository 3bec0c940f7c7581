// SPDX-License-Identifier: GPL-3.0-or-later
// The query source over a real store, read as a report run reads it: on a worker thread.
#include "data/recordlayouts.h"
#include "query/recordquery.h"
#include "report/fonts.h"
#include "report/querysource.h"
#include "report/reportproduction.h"
#include "support/certificatestore.h"

#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Turns a dd.mm.yyyy text into the day number that the filters compare with fr3:datav.
qint64 day(const char16_t* dmy)
{
    return Date::parse(QStringView(dmy))->dayNumber();
}

// A value with its type, so that a qint64 and a double of the same number differ.
QString typed(const QVariant& v)
{
    // A qint64 of 5 gives "qlonglong=5" and a double of 5 gives "double=5", so a column of the
    // wrong type fails the row comparison.
    return QString::fromLatin1(v.typeName()) + u'=' + v.toString();
}

// Passes everything through to the source and notes where it was opened, the rows and the progress
// after each row.
class Recorder : public RecordSource
{
public:
    // Holds only a reference: the wrapped source must outlive the recorder.
    explicit Recorder(RecordSource& inner) : m_inner(inner) {}
    QStringList columns() const override { return m_inner.columns(); }
    bool open() override
    {
        // Noted before delegating, so the test can tell which thread opened the source.
        openedOn = QThread::currentThread();
        return m_inner.open();
    }
    Read next(ReportRow& row) override
    {
        const Read r = m_inner.next(row);
        // Each record is logged as typed values joined by " | ", the same shape the tests build
        // their expected rows in; any other result ends reading, and its progress is kept apart.
        if (r == Read::Record) {
            QStringList values;
            for (int i = 0; i < row.columnCount(); ++i)
                values << typed(row.at(i));
            rows << values.join(u" | "_s);
            steps.push_back(m_inner.progress());
        } else {
            endProgress = m_inner.progress();
        }
        return r;
    }
    double progress() const override { return m_inner.progress(); }
    void close() override { m_inner.close(); }

    QThread* openedOn = nullptr;
    QStringList rows;
    std::vector<double> steps; // progress after each row
    // Stays -1 until next() returns something other than a record.
    double endProgress = -1;

private:
    RecordSource& m_inner;
};

// A detail that prints the certificate number: the run needs a layout, the test reads the rows.
ReportLayout numbersLayout()
{
    // One integer control over FR3:NFORM in a detail band 50 high; the tests take the rows from
    // the recorder, not from the printed output.
    ReportLayout l;
    l.detail.height = 50;
    l.detail.add(ReportControl::text(u"FR3:NFORM"_s, DisplayFormat::integer(9), {0, 0, 200, 40}, ReportFont{}));
    return l;
}

// A run of the report as a window's worker makes it: produceReport on a thread of its own.
RunResult runOnWorker(RecordSource& source, RunState& state, Reporter& reporter, QThread** worker)
{
    // The lambda captures by reference and wait() blocks until it has run, so result is set before
    // return. The thread object is destroyed on return, so *worker is only fit for comparing.
    RunResult result;
    std::unique_ptr<QThread> thread(
        QThread::create([&] { result = produceReport(numbersLayout(), source, state, reporter); }));
    *worker = thread.get();
    thread->start();
    thread->wait();
    return result;
}

// The same order in which sameRecordsAndOrderAsTheQuery builds its expected values.
const QStringList kColumns{u"FR3:NFORM"_s, u"FR3:S2"_s, u"FR3:DATAV"_s, u"FR3:CENA"_s};

} // namespace

class TestQuerySource : public QObject
{
    Q_OBJECT

    std::unique_ptr<CertificateStore> m_fx;

    // A period from 1 to 15 March 2013 as d1 and d2, and certificate number 101 as nform.
    expr::Variables variables() const
    {
        expr::Variables v;
        v.setInt(u"d1"_s, day(u"01.03.2013"));
        v.setInt(u"d2"_s, day(u"15.03.2013"));
        v.setInt(u"nform"_s, 101);
        return v;
    }

private slots:
    // Installed once for the whole case, before any report run lays out text.
    void initTestCase() { installFontSubstitutions(); }
    void init()
    {
        m_fx = std::make_unique<CertificateStore>();
        m_fx->addAll();
    }
    void cleanup() { m_fx.reset(); }

    void sameRecordsAndOrderAsTheQuery_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("includeBlankKeys");
        QTest::addColumn<int>("count");
        // Counts follow the store's data: the stored order reads all 16 records, one more than the
        // counterparty order without blank keys.
        QTest::newRow("period") << u"(d1<=fr3:datav) and (d2>=fr3:datav)"_s << u"+FR3:datav,+FR3:Nform"_s << false << 9;
        QTest::newRow("register by counterparty") << QString() << u"FR3:K4,+FR3:datav,+FR3:Nform"_s << false << 15;
        QTest::newRow("register with a query")
            << u"UPPER(FR3:S2) = 'ЗАРЯ' OR FR3:NFORM > 110"_s << u"FR3:K4,+FR3:datav,+FR3:Nform"_s << false << 6;
        // Only this row includes blank keys; nform=FR3:Nform picks the two certificates numbered
        // 101.
        QTest::newRow("certificate to print") << u"nform=FR3:Nform"_s << u"FR3:K1"_s << true << 2;
        QTest::newRow("stored order") << QString() << QString() << false << 16;
    }

    void sameRecordsAndOrderAsTheQuery()
    {
        QFETCH(QString, filter);
        QFETCH(QString, order);
        QFETCH(bool, includeBlankKeys);
        QFETCH(int, count);

        // What the record query itself reads, on this thread.
        QStringList expected;
        {
            // The reference: a RecordQuery with the same filter, order and variables, read on the
            // test thread, taking NFORM as integer, S2 as text, DATAV as day number and CENA as
            // double.
            RecordQuery q(*m_fx->ctx, FileId::Forma3);
            q.variables() = variables();
            QVERIFY(q.setFilter(filter));
            QVERIFY(q.setOrder(order));
            q.setIncludeBlankKeys(includeBlankKeys);
            QCOMPARE(q.open(), Status::Ok);
            while (q.next() == Status::Ok) {
                const Forma3& r = *static_cast<const Forma3*>(q.record().data());
                expected << QStringList{typed(r.NFORM.integerPart()), typed(r.S2.toString()),
                                        typed(r.DATAV.dayNumber()), typed(r.CENA.toDouble())}
                                .join(u" | "_s);
            }
        }
        QCOMPARE(expected.size(), count);

        // The same query described for the source, with kColumns as its fields; check() must pass
        // before the run.
        QueryDescription d;
        d.filter = filter;
        d.order = order;
        d.includeBlankKeys = includeBlankKeys;
        d.variables = variables();
        d.fields = kColumns;
        QVERIFY(d.check());
        QuerySource source(*m_fx->store, u"Rep_input1"_s, d);
        QCOMPARE(source.columns(), kColumns);
        Recorder recorder(source);
        RunState state;
        QThread* worker = nullptr;
        const RunResult result = runOnWorker(recorder, state, m_fx->reporter, &worker);
        QCOMPARE(result.outcome, RunOutcome::Done);
        // open() must have run on the worker thread, not on the test thread.
        QCOMPARE(recorder.openedOn, worker);
        QVERIFY(recorder.openedOn != QThread::currentThread());
        QCOMPARE(recorder.rows, expected);

        // Progress moves with every record from above 0 to 1.
        const std::vector<double>& p = recorder.steps;
        // Progress rises strictly, stays below 1 up to the last record and is exactly 1 on it; the
        // middle record must lie between a quarter and three quarters.
        QVERIFY(p.front() > 0);
        for (size_t i = 1; i < p.size(); ++i)
            QVERIFY2(p[i] > p[i - 1], qPrintable(QString::number(i)));
        for (size_t i = 0; i + 1 < p.size(); ++i)
            QVERIFY(p[i] < 1);
        const double midway = p[(p.size() - 1) / 2];
        QVERIFY2(midway > 0.25 && midway < 0.75, qPrintable(QString::number(midway)));
        QCOMPARE(p.back(), 1.0);
        QCOMPARE(recorder.endProgress, 1.0);
        // After a finished run the state's progress is 10000 and its record count equals the rows
        // read.
        QCOMPARE(state.progress.load(), 10000);
        QCOMPARE(state.records.load(), qint64(count));
        QVERIFY(m_fx->reporter.messages().empty());
    }

    void joinsTheCounterparty()
    {
        QVERIFY(m_fx->ctx->openGroup(FileId::Kagent));
        std::vector<qint64> ids(4);
        // The last name is the third in capitals with a trailing blank; ids receives the key of
        // each new counterparty.
        const QStringList names{u"ООО «Рассвет»"_s, u"ЗАО «Елочка»"_s, u"Заря"_s, u"ЗАРЯ "_s};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(addCounterparty(*m_fx->ctx, names[i], &ids[size_t(i)]));
        m_fx->ctx->closeGroup(FileId::Kagent);

        QueryDescription d;
        d.order = u"FR3:K4,+FR3:datav,+FR3:Nform"_s;
        d.join = QueryJoin::counterparty();
        d.fields = QStringList{u"FR3:NFORM"_s, u"KAG:NAME"_s, u"kag:id"_s};
        QVERIFY(d.check());
        QuerySource source(*m_fx->store, u"Rep_input11"_s, d);
        // Field names come back upper-cased: "kag:id" becomes "KAG:ID".
        QCOMPARE(source.columns(), (QStringList{u"FR3:NFORM"_s, u"KAG:NAME"_s, u"KAG:ID"_s}));
        Recorder recorder(source);
        RunState state;
        QThread* worker = nullptr;
        QCOMPARE(runOnWorker(recorder, state, m_fx->reporter, &worker).outcome, RunOutcome::Done);

        // Recipients in key order; those without a counterparty have a blank one, however they follow
        // one that has.
        auto row = [](qint64 nform, const QString& name, qint64 id) {
            return QStringList{typed(nform), typed(name), typed(id)}.join(u" | "_s);
        };
        const QString elochka = names[1];
        const QString zarya = names[2];
        const QString rassvet = names[0];
        QCOMPARE(recorder.rows,
                 (QStringList{row(116, {}, 0), row(123456789, {}, 0), row(115, {}, 0), row(101, {}, 0), // O'Brien & Co
                              row(108, {}, 0), row(0, {}, 0), row(103, elochka, ids[1]),                // Ё as Е
                              row(104, elochka, ids[1]), row(106, elochka, ids[1]),
                              row(113, zarya, ids[2]), // two equal names: the first
                              row(112, zarya, ids[2]), row(105, {}, 0), row(101, rassvet, ids[0]),
                              row(102, rassvet, ids[0]), // other letter case
                              row(111, {}, 0)}));
        QVERIFY(m_fx->reporter.messages().empty());
    }

    void descriptionsThatDoNotCheck_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("joinKey");
        QTest::addColumn<QString>("message");
        // The filter has 14 characters, so position 15 is just past its end, where the closing
        // parenthesis is missing; in "d3 = 1" the error is at the first character.
        QTest::newRow("filter") << u"(d1<=fr3:datav"_s << QString() << QStringList() << QString()
                                << u"Ошибка в условии отбора «(d1<=fr3:datav»: позиция 15"_s;
        QTest::newRow("unknown value") << u"d3 = 1"_s << QString() << QStringList() << QString()
                                       << u"Ошибка в условии отбора «d3 = 1»: позиция 1"_s;
        QTest::newRow("order") << QString() << u"+FR3:datav,+FR3:Nomer"_s << QStringList() << QString()
                               << u"Ошибка в порядке «+FR3:datav,+FR3:Nomer»"_s;
        QTest::newRow("field") << QString() << QString() << QStringList{u"FR3:NFORM"_s, u"FR3:NAME"_s} << QString()
                               << u"Неизвестное поле FR3:NAME"_s;
        QTest::newRow("joined field without the join")
            << QString() << QString() << QStringList{u"FR3:NFORM"_s, u"KAG:NAME"_s} << QString()
            << u"Неизвестное поле KAG:NAME"_s;
        QTest::newRow("join through a number key")
            << QString() << QString() << QStringList() << u"KAG:K1"_s << u"нет текстового ключа KAG:K1"_s;
    }

    void descriptionsThatDoNotCheck()
    {
        QFETCH(QString, filter);
        QFETCH(QString, order);
        QFETCH(QStringList, fields);
        QFETCH(QString, joinKey);
        QFETCH(QString, message);
        QueryDescription d;
        d.filter = filter;
        d.order = order;
        d.variables = variables();
        d.fields = fields;
        // A join key in the data row builds a Kagent join that matches FR3:S2 through that key.
        if (!joinKey.isEmpty())
            d.join = QueryJoin{FileId::Kagent, joinKey, u"FR3:S2"_s};
        QString error;
        // check() passes its error text out, and that text must contain the row's message.
        QVERIFY(!d.check(&error));
        QVERIFY2(error.contains(message), qPrintable(error));

        // Run regardless, it reads nothing and says why: no "No Records" as if the file were empty.
        QuerySource source(*m_fx->store, u"Rep_input1"_s, d);
        RunState state;
        QThread* worker = nullptr;
        QCOMPARE(runOnWorker(source, state, m_fx->reporter, &worker).outcome, RunOutcome::Failed);
        const auto messages = m_fx->reporter.messages();
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].level, Level::ProgramError);
        QVERIFY2(messages[0].text.contains(message), qPrintable(messages[0].text));
    }

    void emptySelection()
    {
        QueryDescription d;
        // d1 > d2 is false for the dates from variables(), so nothing matches: the run ends
        // NoRecords and the source's progress still reaches 1.0.
        d.filter = u"d1 > d2"_s;
        d.variables = variables();
        QuerySource source(*m_fx->store, u"Rep_input1"_s, d);
        RunState state;
        QThread* worker = nullptr;
        QCOMPARE(runOnWorker(source, state, m_fx->reporter, &worker).outcome, RunOutcome::NoRecords);
        QCOMPARE(source.progress(), 1.0);
    }
};

QTEST_MAIN(TestQuerySource)
#include "tst_querysource.moc"
