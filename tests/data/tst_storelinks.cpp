// SPDX-License-Identifier: GPL-3.0-or-later
// A certificate's link to its counterparty on every way a certificate is written, and the exact look-ups by
// a key, on SQLite files or (VETCERT_TEST_ENGINE=postgresql) on a database of the tests' private server.

#include "data/recordlayouts.h"
#include "support/storefixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

struct Run
{
    int code = -1;
    QString err;
};

// The built program on the fixture's files or database.
Run vetcertOn(const StoreFixture& fx, QStringList args)
{
    args =
        (fx.database.isEmpty() ? QStringList{u"--data"_s, fx.dir.path()} : QStringList{u"--database"_s, fx.database}) +
        args;
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString writeCsv(const StoreFixture& fx, const QString& name, const QString& text)
{
    const QString path = fx.path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    return path;
}

qint64 positionOf(Context& ctx, const QString& name)
{
    DataFile& kag = ctx.file(FileId::Kagent);
    return kag.findExact(kag.def().keyIndex(u"KAG:K2"), name) == Status::Ok ? kag.position() : 0;
}

} // namespace

class TestStoreLinks : public QObject
{
    Q_OBJECT

private slots:
    void newCertificateFollowsItsCounterparty_data();
    void newCertificateFollowsItsCounterparty();
    void exactLookUpReadsInKeyOrder_data();
    void exactLookUpReadsInKeyOrder();
    void importFindsCounterpartyAmongEqualKeys();
};

void TestStoreLinks::newCertificateFollowsItsCounterparty_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another workstation does while the form is open
    QTest::addColumn<QString>("saved");     // FR3:S2 of the certificate written, empty when none is
    QTest::addColumn<QString>("told");      // a part of the message the operator gets, empty for none
    QTest::newRow("nothing") << QString() << u"КФХ «Ёлочка» (3)"_s << QString();
    QTest::newRow("renamed") << u"rename"_s << u"КФХ «Сосенка»"_s << u"переименован"_s;
    QTest::newRow("renamed to a long name") << u"rename long"_s << QString(80, u'Д') << u"переименован"_s;
    QTest::newRow("deleted") << u"delete"_s << QString() << u"удалён"_s;
    // The recipient was changed on the form after the certificate was begun: it is written as it stands.
    QTest::newRow("recipient changed on the form") << u"form"_s << u"ИП Петров"_s << QString();
}

// A new certificate begun for a counterparty (tab "По контрагенту") while another workstation renames or
// deletes that counterparty: written with the name it has then, or refused with the reason; never left with a
// name that no counterparty has.
void TestStoreLinks::newCertificateFollowsItsCounterparty()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, saved);
    QFETCH(QString, told);
    StoreFixture fx;
    Context b(*fx.store, u"B"_s);
    QVERIFY(b.openGroup(FileId::Forma3));
    const QString name = u"КФХ «Ёлочка» (3)"_s;
    QVERIFY(addCounterparty(b, name));
    QVERIFY(addCounterparty(b, u"ИП Петров"_s));
    QVERIFY(addCertificate(b, 1, name)); // a rename carries it along, and a delete is then refused
    const qint64 agent = positionOf(b, name);
    QVERIFY(agent);

    DataFile& fr3 = b.file(FileId::Forma3);
    QCOMPARE(fr3.prime(), Status::Ok);
    fr3.record<Forma3>().S2.setCut(name);
    fr3.setRecipientCounterparty(agent);
    Forma3& r = fr3.record<Forma3>();
    r.NFORM.setInteger(2);
    r.DATAV = Date(77436);

    {
        Store other(fx.dir.path(), fx.reporter, fx.engine());
        Context a(other, u"A"_s);
        QVERIFY(a.openGroup(FileId::Kagent));
        DataFile& kag = a.file(FileId::Kagent);
        QCOMPARE(kag.read(agent), Status::Ok);
        if (meanwhile == u"rename"_s || meanwhile == u"rename long"_s) {
            kag.record<Kagent>().NAME.setCut(meanwhile == u"rename"_s ? u"КФХ «Сосенка»"_s : QString(85, u'Д'));
            QCOMPARE(kag.update(), Status::Ok);
        } else if (meanwhile == u"delete"_s) {
            DataFile& certs = a.file(FileId::Forma3);
            QCOMPARE(certs.setOrderStart(kStoredOrder), Status::Ok);
            QCOMPARE(certs.next(), Status::Ok);
            QCOMPARE(certs.remove(), Status::Ok);
            QCOMPARE(kag.read(agent), Status::Ok);
            QCOMPARE(kag.remove(), Status::Ok);
        }
    }
    if (meanwhile == u"form"_s)
        r.S2.setCut(u"ИП Петров"_s);
    QVERIFY(fx.reporter.messages().empty());

    const Status st = fr3.insert();
    QCOMPARE(st, saved.isEmpty() ? Status::Failed : Status::Ok);
    QCOMPARE(fx.reporter.messages().size(), size_t(told.isEmpty() ? 0 : 1));
    if (!told.isEmpty())
        QVERIFY2(fx.reporter.messages()[0].text.contains(told), qPrintable(fx.reporter.messages()[0].text));
    if (saved.isEmpty()) {
        QCOMPARE(readAll(b, FileId::Forma3, QString(), u"FR3:NFORM"_s).size(), 0);
        return;
    }
    // Written under the name it shows, and so found with its counterparty's other certificate.
    QCOMPARE(r.S2.toString(), saved);
    QCOMPARE(fr3.read(fr3.position()), Status::Ok);
    QCOMPARE(fr3.record<Forma3>().S2.toString(), saved);
    const QStringList names = readAll(b, FileId::Forma3, u"FR3:K4"_s, u"FR3:S2"_s);
    QCOMPARE(names.count(saved), meanwhile == u"form"_s ? 1 : 2);
}

void TestStoreLinks::exactLookUpReadsInKeyOrder_data()
{
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<int>("found"); // the counterparty number, 0 when none
    QTest::newRow("the second of two equal keys") << u"Альфа"_s << 3;
    QTest::newRow("the first of two equal keys") << u"альфа"_s << 1;
    QTest::newRow("trailing blanks ignored") << u"Альфа  "_s << 3;
    QTest::newRow("equal only as the key compares") << u"АЛЬФА"_s << 0;
    QTest::newRow("another key value") << u"Бета"_s << 2;
}

// Names that the key takes for equal, with another name between them in stored order.
void TestStoreLinks::exactLookUpReadsInKeyOrder()
{
    QFETCH(QString, wanted);
    QFETCH(int, found);
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    for (const QString& name : {u"альфа"_s, u"Бета"_s, u"Альфа"_s})
        QVERIFY(addCounterparty(ctx, name));
    DataFile& kag = ctx.file(FileId::Kagent);
    const int k2 = kag.def().keyIndex(u"KAG:K2");
    for (int order : {kStoredOrder, kag.def().keyIndex(u"KAG:K1")}) {
        QCOMPARE(kag.setOrderStart(order), Status::Ok);
        QCOMPARE(kag.findExact(k2, wanted), found ? Status::Ok : Status::End);
        if (found)
            QCOMPARE(kag.record<Kagent>().ID.integerPart(), qint64(found));
        qint64 position = -1;
        QCOMPARE(kag.findNamed(wanted, &position), found ? Status::Ok : Status::End);
        if (found) {
            QCOMPARE(kag.read(position), Status::Ok);
            QCOMPARE(kag.record<Kagent>().ID.integerPart(), qint64(found));
        } else {
            QCOMPARE(position, qint64(0));
        }
    }
    QVERIFY(fx.reporter.messages().empty());
}

// The import's check of recipients finds a counterparty whichever names the key takes for equal lie around it.
void TestStoreLinks::importFindsCounterpartyAmongEqualKeys()
{
    StoreFixture fx;
    const QString agents = writeCsv(fx, u"kagent.csv"_s, u"KAG:ID,KAG:NAME\r\n1,альфа\r\n2,Бета\r\n3,Альфа\r\n"_s);
    Run r = vetcertOn(fx, {u"import"_s, u"--file"_s, u"KAGENT"_s, agents});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString certs = writeCsv(fx, u"forma3.csv"_s, u"FR3:NFORM,FR3:S2\r\n10,Альфа\r\n11,альфа\r\n12,Бета\r\n"_s);
    r = vetcertOn(fx, {u"import"_s, u"--file"_s, u"FORMA3"_s, certs});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString wrong = writeCsv(fx, u"wrong.csv"_s, u"FR3:NFORM,FR3:S2\r\n13,Бета\r\n14,АЛЬФА\r\n"_s);
    r = vetcertOn(fx, {u"import"_s, u"--file"_s, u"FORMA3"_s, wrong});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(u"строка 3, поле FR3:S2: нет контрагента «АЛЬФА»"_s), qPrintable(r.err));

    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QCOMPARE(readAll(ctx, FileId::Forma3, QString(), u"FR3:NFORM"_s).size(), 3);
}

QTEST_GUILESS_MAIN(TestStoreLinks)
#include "tst_storelinks.moc"
