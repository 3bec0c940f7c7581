// SPDX-License-Identifier: GPL-3.0-or-later
// Two copies of the program on one certificate, each in a process of its own: the second save finds the
// certificate changed by the first and keeps both operators' edits; a field both changed is asked. The
// same on SQLite files and on a database of the server (VETCERT_TEST_ENGINE=postgresql).
#include "data/recordlayouts.h"
#include "support/storefixture.h"
#include "widgets/globals.h"
#include "widgets/recordcopy.h"

#include <QProcess>
#include <QTest>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

/// One copy of the program with the certificate form open, typing `sets`, saving when told.
struct Operator
{
    QProcess process;
    // Every line the child has printed so far, trimmed and in order; ready(), save() and
    // messages() all read this one list, so lines from before "ready" stay in it.
    QStringList output;

    // Starts the child at once without waiting: the data folder, the certificate's position, one
    // --set pair per entry of sets, then --choose with choose as it stands (mine by default).
    Operator(const StoreFixture& f, qint64 position, const QStringList& sets, const QString& choose = u"mine"_s)
    {
        QStringList args{f.dir.path(), QString::number(position)};
        for (const QString& s : sets)
            args << u"--set"_s << s;
        args << u"--choose"_s << choose;
        // The database argument is added only when the fixture names one; otherwise the child gets
        // the folder alone.
        if (!f.database.isEmpty())
            args << u"--database"_s << f.database;
        // The child's error output goes straight to the test's own, so only its standard output
        // lines reach output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(VETCERT_FORM_OPERATOR), args);
    }
    bool ready() { return readUntil(u"ready"_s); }
    // Sends the one save command and ends the child's input, waits up to 30 seconds, and is true
    // only if the child exits with 0 and its last lines have been drained into output.
    bool save()
    {
        process.write("save\n");
        process.closeWriteChannel();
        return process.waitForFinished(30000) && process.exitCode() == 0 && readUntil({});
    }
    // Collects lines until one equals line and returns true. With an empty line it reads to the
    // child's end and returns true then. A wanted line that never came gives false once the child
    // ends, or after 30 seconds without output.
    bool readUntil(const QString& line)
    {
        for (;;) {
            while (process.canReadLine()) {
                output << QString::fromUtf8(process.readLine()).trimmed();
                if (!line.isEmpty() && output.last() == line)
                    return true;
            }
            if (process.state() == QProcess::NotRunning)
                return line.isEmpty();
            if (!process.waitForReadyRead(30000))
                return process.state() == QProcess::NotRunning && line.isEmpty();
        }
    }
    // Only lines holding "message: ", one per line, so a check can search the reports alone.
    QString messages() const { return output.filter(u"message: "_s).join(u'\n'); }
};

} // namespace

class TestTwoOperators : public QObject
{
    Q_OBJECT
    std::unique_ptr<StoreFixture> f;
    // The test's own connection to the store, used to create the certificate and to read back what
    // the children wrote.
    std::unique_ptr<Context> ctx;
    qint64 pos = 0;
    // The certificate as inserted, before either child saved; set in init and compared field by
    // field afterwards.
    std::optional<AnyRecord> original;

    AnyRecord stored()
    {
        DataFile& file = ctx->file(FileId::Forma3);
        if (file.read(pos) != Status::Ok)
            qFatal("no certificate");
        return snapshot(file.buffer());
    }

    /// Every field but `changed` as the certificate had it before either operator saved.
    void checkNothingElseWritten(const AnyRecord& now, const QStringList& changed)
    {
        const FileDef& def = Forma3::def();
        // Fields are matched against changed by full name, for example FR3:S13.
        for (int i = 0; i < static_cast<int>(def.fields.size()); ++i)
            if (!changed.contains(def.field(i).fullName))
                QVERIFY2(now.ref().sameValue(i, original->ref()), qPrintable(def.field(i).fullName));
    }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        ctx = std::make_unique<Context>(*f->store, u"test"_s);
        ctx->openGroup(FileId::Forma3);
        DataFile& file = ctx->file(FileId::Forma3);
        QCOMPARE(file.prime(), Status::Ok);
        Forma3& r = file.record<Forma3>();
        r.NFORM.setInteger(12345);
        r.DATAV = Date(77436);
        r.S2.setCut(u"ООО Ромашка"_s);
        r.S7.setCut(u"Иванов"_s);
        r.S8.setCut(u"ул. Садовая"_s);
        // The issuer lines and the date parts as the form fills them in, so that a save changes only what
        // was typed.
        const Globals defaults;
        r.Z1.assign(defaults.Z1);
        r.Z2.assign(defaults.Z2);
        r.Z3.assign(defaults.Z3);
        r.DAY.setInteger(1);
        r.MES.setCut(u"января"_s);
        r.GOD.setInteger(13);
        QCOMPARE(file.insert(), Status::Ok);
        // The position both children open and stored() rereads.
        pos = file.position();
        original = stored();
    }
    void cleanup()
    {
        // The context made over f's store goes first, before the fixture that holds that store.
        ctx.reset();
        f.reset();
    }

    void bothEditsAreKept()
    {
        Operator one(*f, pos, {u"FR3:S13=строка первого"_s});
        Operator two(*f, pos, {u"FR3:S151=строка второго"_s});
        // Both must be ready before the first save, so both forms start from the certificate as
        // inserted and the second save meets a record changed under it.
        QVERIFY(one.ready());
        QVERIFY(two.ready());
        QVERIFY(one.save());
        QVERIFY(one.output.contains(u"saved"_s));
        QVERIFY(two.save());
        QVERIFY2(two.output.contains(u"saved"_s), qPrintable(two.output.join(u'\n')));
        // The second operator was told which field came from the other save.
        QVERIFY2(two.messages().contains(u"Взято из записи другого пользователя: FR3:S13."_s),
                 qPrintable(two.messages()));
        QVERIFY2(two.messages().contains(u"Оставлены ваши изменения: FR3:S151."_s), qPrintable(two.messages()));
        const AnyRecord now = stored();
        QCOMPARE(now.as<Forma3>().S13.toString().trimmed(), u"строка первого"_s);
        QCOMPARE(now.as<Forma3>().S151.toString().trimmed(), u"строка второго"_s);
        checkNothingElseWritten(now, {u"FR3:S13"_s, u"FR3:S151"_s});
    }

    void aFieldBothChangedIsAskedAndTheChoiceKept_data()
    {
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("s7");
        QTest::newRow("ваше") << u"mine"_s << u"Сидоров"_s;
        QTest::newRow("записано другим") << u"theirs"_s << u"Петров"_s;
    }
    void aFieldBothChangedIsAskedAndTheChoiceKept()
    {
        QFETCH(QString, choose);
        QFETCH(QString, s7);
        // Both set S7: with mine the second operator's Сидоров is kept, with theirs the first's
        // Петров, as the data rows expect; S13 and S151 are each changed once and kept either way.
        Operator one(*f, pos, {u"FR3:S7=Петров"_s, u"FR3:S13=строка первого"_s});
        Operator two(*f, pos, {u"FR3:S7=Сидоров"_s, u"FR3:S151=строка второго"_s}, choose);
        QVERIFY(one.ready());
        QVERIFY(two.ready());
        QVERIFY(one.save());
        QVERIFY(two.save());
        QVERIFY2(two.output.contains(u"saved"_s), qPrintable(two.output.join(u'\n')));
        QVERIFY2(two.messages().contains(choose == u"mine"_s ? u"выбрано ваше: FR3:S7"_s
                                                             : u"выбрано записанное другим: FR3:S7"_s),
                 qPrintable(two.messages()));
        const AnyRecord now = stored();
        QCOMPARE(now.as<Forma3>().S7.toString().trimmed(), s7);
        QCOMPARE(now.as<Forma3>().S13.toString().trimmed(), u"строка первого"_s);
        QCOMPARE(now.as<Forma3>().S151.toString().trimmed(), u"строка второго"_s);
        checkNothingElseWritten(now, {u"FR3:S7"_s, u"FR3:S13"_s, u"FR3:S151"_s});
    }
};

// No window in this process: the forms run in the child programs.
QTEST_GUILESS_MAIN(TestTwoOperators)
#include "tst_twooperators.moc"
