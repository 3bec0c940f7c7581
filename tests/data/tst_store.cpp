// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/backup.h"
#include "data/compressedfile.h"
#include "data/issuers.h"
#include "data/sqliteengine.h"
#include "data/storecheck.h"
#include "data/storeschema.h"
#include "support/keyreads.h"
#include "support/pagedamage.h"
#include "support/storefixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// The register of many tests: one certificate, number 1, to Заря.
bool holdOneCertificate(StoreFixture& fx)
{
    Context ctx(*fx.store, u"test"_s);
    return ctx.openGroup(FileId::Forma3) && addCertificate(ctx, 1, u"Заря"_s);
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void missingFilesAreCreatedSilently();
    void primingSetsStatusText();
    void keyOrderIgnoresCaseAndKeepsDuplicates();
    void blankKeyValuesHaveNoEntry();
    void navigationAcrossReadAhead();
    void setOrderPositionsAtValue();
    void counterpartyNumbering();
    void renameCascadesToCertificates();
    void renameFailingMidwayChangesNothing();
    void renameWaitsAtMostTwoSeconds();
    void renameRetriedAfterFailedCommit();
    void writeFailuresAskOrTell();
    void deleteRestrictedWhileNamed();
    void deletingPermitLeavesCertificates();
    void updateRefusedAfterAnotherContextChangedRecord();
    void fileUsedBeforeOpenIsProgramError();
    void notADataFileIsFatalAndUntouched();
    void damagedKeysAreRebuilt();
    void damagedKeysFoundWhileReadingAreRebuilt();
    void fileReplacedWhileOpenIsNotADataFile();
    void damagedPageIsMended_data();
    void damagedPageIsMended();
    void damagedTableKeepsWhatItCan_data();
    void damagedTableKeepsWhatItCan();
    void healthyStoreUnchangedByCheck();
    void foreignFileUntouched_data();
    void foreignFileUntouched();
    void renameRefusedWhileFileHeldInWal_data();
    void renameRefusedWhileFileHeldInWal();
    void counterpartyNumbersDoNotWrap();
    void checkTellsCertificatesNamingNoCounterparty();
    void checkRemovesStaleSuperJournals();
    void dailyBackupKeepsTheLastTen();
    void rotationGoesByTheTimeWrittenInside();
    void backupRemovesFoldersCutShort();
    void restoreRefusesAnIncompleteOrForeignBackup_data();
    void restoreRefusesAnIncompleteOrForeignBackup();
    void backupIsCompressedAndBothFormsRestore();
    void restoreCutShortEndsOldOrNew_data();
    void restoreCutShortEndsOldOrNew();
    void checkTellsWhyAMendFailed();
    void issuerLines();
    void contextsHaveOwnBuffers();
    void findComparesAsTheKey_data();
    void findComparesAsTheKey();
    void storeOfTheFirstReleaseReadsAlike();
    void aLongWaitIsToldAndItsEnd();
    void findLeavesOrderAndBuffer();
};

void TestStore::missingFilesAreCreatedSilently()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QCOMPARE(ctx.file(FileId::Forma3).count(), 0);
    QCOMPARE(ctx.file(FileId::Kagent).count(), 0);
    QCOMPARE(ctx.file(FileId::Licenziy).count(), 0);
    QVERIFY(ctx.openGroup(FileId::Last));
    // LAST is created with the settings record installed with the program.
    QCOMPARE(ctx.file(FileId::Last).count(), 1);
    QVERIFY2(fx.reporter.messages().empty(), qPrintable(fx.reporter.texts().join(u'\n')));
    if (onServer())
        return;
    for (const char16_t* name : {u"FORMA3.DAT", u"KAGENT.DAT", u"LICENZIY.DAT", u"LAST.DAT"})
        QVERIFY2(QFile::exists(fx.path(QString::fromUtf16(name))), qPrintable(QString::fromUtf16(name)));
    // Deferred opening: a member of a group is not touched until used.
    QVERIFY(!QFile::exists(fx.path(u"ISSUERS.DAT"_s)));
}

void TestStore::primingSetsStatusText()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    DataFile& fr3 = ctx.file(FileId::Forma3);
    fr3.record<Forma3>().S7.setCut(u"остаток прежней записи"_s);
    QCOMPARE(fr3.prime(), Status::Ok);
    const Forma3& f = fr3.record<Forma3>();
    QCOMPARE(QByteArray(f.COMMENT.bytes.data(), 9), cp1251::encodeLossy(u"Выдано   "_s));
    QVERIFY(f.S7.isBlank());
    QVERIFY(f.NFORM.isZero());
    QCOMPARE(fr3.insert(), Status::Ok);
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:COMMENT"_s), QStringList{u"Выдано"_s});
}

void TestStore::keyOrderIgnoresCaseAndKeepsDuplicates()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    const QStringList names{u"бета"_s,  u"Альфа"_s, u"ёжик"_s,   u"Zeta"_s,  u"АЛЬФА"_s,
                            u"alpha"_s, u"Ель"_s,   u"яблоко"_s, u"Альфа"_s, u"ЕЖ"_s};
    for (const QString& n : names)
        QVERIFY(addCounterparty(ctx, n));
    // Latin before Cyrillic; letter case ignored; Ё sorted with Е; equal values in the order stored.
    const QStringList expected{u"alpha"_s, u"Zeta"_s, u"Альфа"_s, u"АЛЬФА"_s, u"Альфа"_s,
                               u"бета"_s,  u"ЕЖ"_s,   u"ёжик"_s,  u"Ель"_s,   u"яблоко"_s};
    QCOMPARE(readAll(ctx, FileId::Kagent, u"KAG:K2"_s, u"KAG:NAME"_s), expected);
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s), names);
}

void TestStore::blankKeyValuesHaveNoEntry()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCertificate(ctx, 7, u"ООО «Заря»"_s));
    QVERIFY(addCertificate(ctx, 8, QString()));               // no counterparty
    QVERIFY(addCertificate(ctx, 0, u"ИП Петров"_s));          // no number
    QVERIFY(addCertificate(ctx, 9, u"СПК «Нива»"_s, Date())); // no date
    QVERIFY(addCertificate(ctx, 7, u"ООО «Заря»"_s));         // a duplicate is stored too

    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K4"_s, u"FR3:NFORM"_s), (QStringList{u"0"_s, u"7"_s, u"7"_s, u"9"_s}));
    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K2"_s, u"FR3:NFORM"_s), (QStringList{u"7"_s, u"7"_s, u"8"_s, u"9"_s}));
    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K3"_s, u"FR3:NFORM"_s), (QStringList{u"7"_s, u"8"_s, u"0"_s, u"7"_s}));
    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K1"_s, u"FR3:NFORM"_s), QStringList{}); // no permit numbers at all
    QCOMPARE(ctx.file(FileId::Forma3).count(), 5);
}

void TestStore::navigationAcrossReadAhead()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(ctx.beginTransaction(FileId::Forma3));
    for (int i = 100; i >= 1; --i)
        QVERIFY(addCertificate(ctx, i, u"Контрагент %1"_s.arg(i % 7)));
    QVERIFY(ctx.commit(FileId::Forma3));
    DataFile& fr3 = ctx.file(FileId::Forma3);
    const int k2 = fr3.def().keyIndex(u"FR3:K2");
    QCOMPARE(fr3.setOrderStart(k2), Status::Ok);
    for (int i = 1; i <= 70; ++i) {
        QCOMPARE(fr3.next(), Status::Ok);
        QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(i));
    }
    // Turning back walks the same entries in reverse, across the read-ahead batches.
    for (int i = 69; i >= 1; --i) {
        QCOMPARE(fr3.previous(), Status::Ok);
        QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(i));
    }
    QCOMPARE(fr3.previous(), Status::End);
    QCOMPARE(fr3.setOrderEnd(k2), Status::Ok);
    QCOMPARE(fr3.previous(), Status::Ok);
    QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(100));
    QCOMPARE(fr3.next(), Status::End);

    // Reading by position puts the order there.
    QCOMPARE(fr3.setOrderStart(k2), Status::Ok);
    for (int i = 0; i < 40; ++i)
        fr3.next();
    const qint64 at40 = fr3.position();
    QCOMPARE(fr3.setOrderStart(k2), Status::Ok);
    QCOMPARE(fr3.read(at40), Status::Ok);
    QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(40));
    QCOMPARE(fr3.next(), Status::Ok);
    QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(41));
    QCOMPARE(fr3.read(999999), Status::End);

    // A long run of equal key values (letter case differs) reads in stored order across the batches,
    // both ways, and positioning at the value finds its first entry.
    QVERIFY(ctx.beginTransaction(FileId::Forma3));
    for (int i = 1; i <= 80; ++i)
        QVERIFY(addCertificate(ctx, 1000 + i, i % 2 ? u"Одно имя"_s : u"ОДНО ИМЯ"_s));
    QVERIFY(ctx.commit(FileId::Forma3));
    const int k4 = fr3.def().keyIndex(u"FR3:K4");
    fr3.buffer().clear();
    fr3.record<Forma3>().S2.setCut(u"одно имя"_s);
    QCOMPARE(fr3.setOrder(k4), Status::Ok);
    for (int i = 1; i <= 80; ++i) {
        QCOMPARE(fr3.next(), Status::Ok);
        QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(1000 + i));
    }
    for (int i = 79; i >= 1; --i) {
        QCOMPARE(fr3.previous(), Status::Ok);
        QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(1000 + i));
    }
    QCOMPARE(fr3.previous(), Status::Ok); // the entry before the run
    QVERIFY(fr3.record<Forma3>().S2.toString().startsWith(u"Контрагент"_s));
}

void TestStore::setOrderPositionsAtValue()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    for (const QString& n : {u"Берёзка"_s, u"Агро"_s, u"Восход"_s, u"берЁзка"_s})
        QVERIFY(addCounterparty(ctx, n));
    DataFile& kag = ctx.file(FileId::Kagent);
    kag.buffer().clear();
    kag.record<Kagent>().NAME.setCut(u"БЕРЕЗКА"_s);
    QCOMPARE(kag.setOrder(kag.def().keyIndex(u"KAG:K2")), Status::Ok);
    QStringList seen;
    while (kag.next() == Status::Ok)
        seen << kag.record<Kagent>().NAME.toString();
    QCOMPARE(seen, (QStringList{u"Берёзка"_s, u"берЁзка"_s, u"Восход"_s}));
}

void TestStore::counterpartyNumbering()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    DataFile& kag = ctx.file(FileId::Kagent);
    qint64 id = 0;
    QVERIFY(addCounterparty(ctx, u"Первый"_s, &id));
    QCOMPARE(id, qint64(1));
    QVERIFY(addCounterparty(ctx, u"Второй"_s, &id));
    QCOMPARE(id, qint64(2));
    // Priming writes the reserved number at once; a second window sees it taken.
    QCOMPARE(kag.prime(), Status::Ok);
    QCOMPARE(kag.record<Kagent>().ID.integerPart(), qint64(3));
    {
        Context other(*fx.store, u"other"_s);
        QVERIFY(other.openGroup(FileId::Kagent));
        QCOMPARE(other.file(FileId::Kagent).count(), 3);
        QCOMPARE(other.file(FileId::Kagent).prime(), Status::Ok);
        QCOMPARE(other.file(FileId::Kagent).record<Kagent>().ID.integerPart(), qint64(4));
        QCOMPARE(other.file(FileId::Kagent).cancelNew(), Status::Ok);
    }
    QCOMPARE(kag.cancelNew(), Status::Ok);
    QCOMPARE(kag.count(), 2);
    // After the highest is deleted, its number is given again.
    QCOMPARE(kag.setOrderEnd(kag.def().keyIndex(u"KAG:K1")), Status::Ok);
    QCOMPARE(kag.previous(), Status::Ok);
    QCOMPARE(kag.remove(), Status::Ok);
    QVERIFY(addCounterparty(ctx, u"Третий"_s, &id));
    QCOMPARE(id, qint64(2));
    // A counterparty numbered 0 has no entry in the number key and does not count.
    QCOMPARE(kag.setOrderStart(kag.def().keyIndex(u"KAG:K2")), Status::Ok);
    while (kag.next() == Status::Ok) {
        kag.record<Kagent>().ID.setInteger(0);
        QCOMPARE(kag.update(), Status::Ok);
    }
    QVERIFY(addCounterparty(ctx, u"Четвёртый"_s, &id));
    QCOMPARE(id, qint64(1));
    QVERIFY(fx.reporter.messages().empty());
}

void TestStore::renameCascadesToCertificates()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCounterparty(ctx, u"ООО «Заря»"_s));
    const QString longName = QString(80, u'д') + u"хвост"_s; // a non-blank character after position 80
    QVERIFY(addCounterparty(ctx, longName));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(addCertificate(ctx, i, u"ООО «Заря»"_s));
    QVERIFY(addCertificate(ctx, 4, u"ООО «ЗАРЯ»"_s)); // differs in letter case: not linked
    QVERIFY(addCertificate(ctx, 5, QString(80, u'д')));
    QVERIFY(addCertificate(ctx, 6, u"ООО «Рассвет»"_s));

    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.setOrderStart(kag.def().keyIndex(u"KAG:K1")), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    const QString newName = u"АО «Заря» "_s + QString(85, u'ж'); // longer than a certificate holds
    kag.record<Kagent>().NAME.setCut(newName);
    QCOMPARE(kag.update(), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    kag.record<Kagent>().NAME.setCut(u"Короткое имя"_s);
    QCOMPARE(kag.update(), Status::Ok);

    const QString cut = newName.left(80);
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:S2"_s),
             (QStringList{cut, cut, cut, u"ООО «ЗАРЯ»"_s, QString(80, u'д'), u"ООО «Рассвет»"_s}));
    // The key follows the new name.
    DataFile& fr3 = ctx.file(FileId::Forma3);
    fr3.buffer().clear();
    fr3.record<Forma3>().S2.setCut(cut);
    QCOMPARE(fr3.setOrder(fr3.def().keyIndex(u"FR3:K4")), Status::Ok);
    QCOMPARE(fr3.next(), Status::Ok);
    QCOMPARE(fr3.record<Forma3>().S2.toString(), cut);
    QVERIFY(fx.reporter.messages().empty());
}

void TestStore::renameFailingMidwayChangesNothing()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCounterparty(ctx, u"СПК «Нива»"_s));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(addCertificate(ctx, i, u"СПК «Нива»"_s));
    // The third certificate cannot be written.
    fx.failWrites(u"fail_third"_s, u"forma3"_s, u"UPDATE"_s, u"row.nform = 3"_s, u"disk I/O error"_s);

    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.setOrderStart(kag.def().keyIndex(u"KAG:K1")), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    kag.record<Kagent>().NAME.setCut(u"СПК «Новая Нива»"_s);
    QCOMPARE(kag.update(), Status::Failed);
    QCOMPARE(kag.record<Kagent>().NAME.toString(), u"СПК «Нива»"_s); // the old name is back in the buffer
    QCOMPARE(fx.reporter.messages().size(), size_t(1));
    QCOMPARE(fx.reporter.messages()[0].level, Level::Notice);

    Context fresh(*fx.store, u"check"_s);
    QVERIFY(fresh.openGroup(FileId::Forma3));
    QCOMPARE(readAll(fresh, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"СПК «Нива»"_s});
    QCOMPARE(readAll(fresh, FileId::Forma3, {}, u"FR3:S2"_s), QStringList(3, u"СПК «Нива»"_s));
}

// In the transaction `ctx` holds: writes the first counterparty over itself and takes a counterparty number, as a
// rename and the form of a new counterparty do.
static bool holdCounterparty(Context& ctx)
{
    DataFile& kag = ctx.file(FileId::Kagent);
    EngineConnection* c = ctx.connection(FileId::Kagent);
    std::vector<StoredRow> rows;
    if (!c || kag.setOrderStart(kStoredOrder) != Status::Ok || kag.next() != Status::Ok ||
        c->readRows(kag.def(), {kag.position()}, &rows) != EngineStatus::Ok || rows.size() != 1)
        return false;
    bool changed = false;
    return c->update(rows[0].record.ref(), rows[0].position, rows[0].rev, &changed) == EngineStatus::Ok && changed &&
           kag.nextCounterpartyId() > 0;
}

void TestStore::renameWaitsAtMostTwoSeconds()
{
    StoreFixture fx;
    // The waits shortened: the rules are the same, the test does not sit out two seconds six times.
    fx.store->setWaits({100, 300});
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCounterparty(ctx, u"Колос"_s));
    QVERIFY(addCertificate(ctx, 1, u"Колос"_s));
    // Another program writes the counterparty and takes a counterparty number, in a transaction it holds.
    Store otherStore(fx.dir.path(), fx.reporter, fx.engine());
    Context other(otherStore, u"other"_s);
    QVERIFY(other.openGroup(FileId::Forma3));
    QVERIFY(other.beginTransaction(FileId::Forma3));
    QVERIFY(holdCounterparty(other));
    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.setOrderStart(kag.def().keyIndex(u"KAG:K1")), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    kag.record<Kagent>().NAME.setCut(u"Колосок"_s);
    QCOMPARE(kag.update(), Status::Failed);
    QCOMPARE(kag.remove(), Status::Failed);
    QCOMPARE(fx.reporter.messages().size(), size_t(2));
    QVERIFY(fx.reporter.texts()[0].contains(u"2 секунд"_s));
    // Reserving a counterparty number tries three times, then asks; "No" abandons the insert.
    fx.reporter.clear();
    fx.reporter.answerNext(Button::No);
    QCOMPARE(kag.prime(), Status::Failed);
    QCOMPARE(fx.reporter.messages().size(), size_t(1));
    QCOMPARE(fx.reporter.messages()[0].level, Level::Question);
    QCOMPARE(kag.position(), 0);
    other.rollback(FileId::Forma3);
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"Колос"_s});
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:S2"_s), QStringList{u"Колос"_s});
}

void TestStore::writeFailuresAskOrTell()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCertificate(ctx, 1, u"Родина"_s));
    for (const QString& event : {u"UPDATE"_s, u"DELETE"_s, u"INSERT"_s})
        fx.failWrites(u"no_"_s + event.toLower(), u"forma3"_s, event, u"true"_s, u"disk full"_s);
    DataFile& fr3 = ctx.file(FileId::Forma3);
    QCOMPARE(fr3.setOrderStart(kStoredOrder), Status::Ok);
    QCOMPARE(fr3.next(), Status::Ok);
    fr3.record<Forma3>().S7.setCut(u"новая строка"_s);

    // A failed update asks whether to save again: Yes tries again, Cancel gives up (Cancel is preselected).
    fx.reporter.answerNext(Button::Yes);
    fx.reporter.answerNext(Button::Cancel);
    QCOMPARE(fr3.update(), Status::Failed);
    QCOMPARE(fr3.lastAnswer(), Button::Cancel);
    auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(2));
    QCOMPARE(msgs[0].level, Level::Question);
    QCOMPARE(msgs[0].buttons, Button::Yes | Button::No | Button::Cancel);
    QCOMPARE(msgs[0].defaultButton, Button::Cancel);
    QVERIFY(msgs[0].text.contains(u"disk full"_s));

    // A failed delete asks whether to try again, Yes or No.
    fx.reporter.clear();
    fx.reporter.answerNext(Button::No);
    QCOMPARE(fr3.remove(), Status::Failed);
    msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(msgs[0].buttons, Button::Yes | Button::No);

    // A failed insert is told, and the buffer stays for the form.
    fx.reporter.clear();
    QCOMPARE(fr3.prime(), Status::Ok);
    fr3.record<Forma3>().NFORM.setInteger(2);
    QCOMPARE(fr3.insert(), Status::Failed);
    msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(msgs[0].level, Level::Notice);
    QCOMPARE(fr3.record<Forma3>().NFORM.integerPart(), qint64(2));
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:S7"_s), QStringList{QString()});

    // A counterparty's number is written when it is primed, so its insert writes that record: when
    // that fails it is still an insert, told as a notice, and the form stays with the buffer.
    fx.reporter.clear();
    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.prime(), Status::Ok);
    fx.failWrites(u"no_update_kagent"_s, u"kagent"_s, u"UPDATE"_s, u"true"_s, u"disk full"_s);
    kag.record<Kagent>().NAME.setCut(u"ООО «Колос»"_s);
    QCOMPARE(kag.insert(), Status::Failed);
    msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(msgs[0].level, Level::Notice);
    QCOMPARE(msgs[0].buttons, Button::Ok);
    QVERIFY2(msgs[0].text.contains(u"не добавлена"_s) && msgs[0].text.contains(u"disk full"_s),
             qPrintable(msgs[0].text));
    QCOMPARE(kag.record<Kagent>().NAME.toString(), u"ООО «Колос»"_s);
    // Saved again once the file takes writes, under the number reserved for it.
    fx.allowWrites(u"no_update_kagent"_s, u"kagent"_s);
    QCOMPARE(kag.insert(), Status::Ok);
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:ID"_s), QStringList{u"1"_s});
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"ООО «Колос»"_s});
    QCOMPARE(fx.reporter.messages().size(), size_t(1));
}

void TestStore::renameRetriedAfterFailedCommit()
{
    VETCERT_FILES_ONLY();
    // A reader in another program keeps the commit from finishing; when the operator is asked, the reader
    // has gone, and "Yes" saves the new name after all.
    struct ReleasingReporter : RecordingReporter
    {
        sqlite3_stmt* reader = nullptr;
        Button report(const Message& m) override
        {
            sqlite3_finalize(reader);
            reader = nullptr;
            RecordingReporter::report(m);
            return m.level == Level::Question ? Button::Yes : Button::Ok;
        }
    } reporter;
    QTemporaryDir dir;
    Store store(dir.path(), reporter);
    store.setWaits({100, 300});
    Context ctx(store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCounterparty(ctx, u"Старое"_s));
    QVERIFY(addCertificate(ctx, 1, u"Старое"_s));
    QVERIFY(addCertificate(ctx, 2, u"Старое"_s));
    RawFile file(dir.filePath(u"FORMA3.DAT"_s));
    sqlite3* raw = file.db;
    QCOMPARE(sqlite3_prepare_v2(raw, "SELECT nform FROM forma3", -1, &reporter.reader, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(reporter.reader), SQLITE_ROW);

    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.setOrderStart(kStoredOrder), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    kag.record<Kagent>().NAME.setCut(u"Новое"_s);
    QCOMPARE(kag.update(), Status::Ok);
    const auto msgs = reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QVERIFY2(msgs[0].text.contains(u"locked"_s), qPrintable(msgs[0].text));
    QCOMPARE(kag.record<Kagent>().NAME.toString(), u"Новое"_s);
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"Новое"_s});
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:S2"_s), QStringList(2, u"Новое"_s));
}

void TestStore::deleteRestrictedWhileNamed()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(addCounterparty(ctx, u"ЗАО «Победа»"_s));
    QVERIFY(addCounterparty(ctx, u"ЗАО «Дружба»"_s));
    QVERIFY(addCertificate(ctx, 1, u"ЗАО «ПОБЕДА»"_s)); // same key value, another spelling: stored first
    QVERIFY(addCertificate(ctx, 2, u"ЗАО «Победа»"_s));
    DataFile& kag = ctx.file(FileId::Kagent);
    const int k2 = kag.def().keyIndex(u"KAG:K2");

    kag.buffer().clear();
    kag.record<Kagent>().NAME.setCut(u"ЗАО «Победа»"_s);
    QCOMPARE(kag.setOrder(k2), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    fx.reporter.answerNext(Button::Yes);
    QCOMPARE(kag.remove(true), Status::Failed);
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(2));
    QCOMPARE(msgs[0].level, Level::Question);
    QCOMPARE(msgs[0].defaultButton, Button::Yes);
    QCOMPARE(msgs[1].title, u"Referential Integrity Delete Error"_s);
    QCOMPARE(msgs[1].text, u"Удаляемая запись имеет подчинённые документы"_s);
    QCOMPARE(kag.count(), 2);
    QCOMPARE(ctx.file(FileId::Forma3).count(), 2);

    // "No" to the confirmation deletes nothing; an unnamed counterparty goes.
    fx.reporter.clear();
    kag.buffer().clear();
    kag.record<Kagent>().NAME.setCut(u"ЗАО «Дружба»"_s);
    QCOMPARE(kag.setOrder(k2), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    fx.reporter.answerNext(Button::No);
    QCOMPARE(kag.remove(true), Status::Failed);
    QCOMPARE(kag.count(), 2);
    QCOMPARE(kag.remove(false), Status::Ok);
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"ЗАО «Победа»"_s});
}

void TestStore::deletingPermitLeavesCertificates()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    DataFile& lic = ctx.file(FileId::Licenziy);
    QCOMPARE(lic.prime(), Status::Ok);
    lic.record<Licenziy>().NLIC.setCut(u"77-001/2013"_s);
    QCOMPARE(lic.insert(), Status::Ok);
    DataFile& fr3 = ctx.file(FileId::Forma3);
    QCOMPARE(fr3.prime(), Status::Ok);
    fr3.record<Forma3>().NLIC.setCut(u"77-001/2013"_s);
    fr3.record<Forma3>().NFORM.setInteger(5);
    QCOMPARE(fr3.insert(), Status::Ok);
    lic.record<Licenziy>().NLIC.setCut(u"77-002/2013"_s);
    QCOMPARE(lic.update(), Status::Ok);
    QCOMPARE(lic.remove(), Status::Ok);
    QCOMPARE(lic.count(), 0);
    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K1"_s, u"FR3:NLIC"_s), QStringList{u"77-001/2013"_s});
}

void TestStore::updateRefusedAfterAnotherContextChangedRecord()
{
    StoreFixture fx;
    Context a(*fx.store, u"a"_s);
    Context b(*fx.store, u"b"_s);
    QVERIFY(a.openGroup(FileId::Forma3));
    QVERIFY(b.openGroup(FileId::Forma3));
    QVERIFY(addCertificate(a, 10, u"ООО «Луговое»"_s));
    DataFile& fa = a.file(FileId::Forma3);
    DataFile& fb = b.file(FileId::Forma3);
    QCOMPARE(fa.setOrderStart(kStoredOrder), Status::Ok);
    QCOMPARE(fa.next(), Status::Ok);
    QCOMPARE(fb.setOrderStart(kStoredOrder), Status::Ok);
    QCOMPARE(fb.next(), Status::Ok);
    fb.record<Forma3>().S7.setCut(u"написано во втором окне"_s);
    QCOMPARE(fb.update(), Status::Ok);
    fa.record<Forma3>().S7.setCut(u"написано в первом окне"_s);
    QCOMPARE(fa.update(), Status::Failed);
    QCOMPARE(fx.reporter.messages().size(), size_t(1));
    QVERIFY(fx.reporter.texts()[0].contains(u"изменена"_s));
    QCOMPARE(fa.record<Forma3>().S7.toString(), u"написано во втором окне"_s); // the buffer shows what is stored
    // Now that it holds the stored record, the first window can write.
    fa.record<Forma3>().S7.setCut(u"исправлено в первом окне"_s);
    QCOMPARE(fa.update(), Status::Ok);
    QCOMPARE(readAll(b, FileId::Forma3, {}, u"FR3:S7"_s), QStringList{u"исправлено в первом окне"_s});

    // A record deleted by another window is not written back either.
    QCOMPARE(fb.remove(), Status::Ok);
    QCOMPARE(fa.update(), Status::Failed);
    QCOMPARE(a.file(FileId::Forma3).count(), 0);
}

void TestStore::fileUsedBeforeOpenIsProgramError()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"Browselicenziy"_s);
    QCOMPARE(ctx.file(FileId::Forma3).next(), Status::Failed);
    QCOMPARE(ctx.file(FileId::Last).insert(), Status::Failed);
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(2));
    QCOMPARE(msgs[0].level, Level::ProgramError);
    QVERIFY(msgs[0].text.contains(u"forma3"_s));
    QVERIFY(msgs[0].text.contains(u"Browselicenziy"_s));
    // Counted closing: after the last close the file counts as not open again.
    QVERIFY(ctx.openGroup(FileId::Last));
    QVERIFY(ctx.openGroup(FileId::Last));
    ctx.closeGroup(FileId::Last);
    QCOMPARE(ctx.file(FileId::Last).count(), 1);
    ctx.closeGroup(FileId::Last);
    QCOMPARE(ctx.file(FileId::Last).state(), DataFile::State::NotOpen);
    QCOMPARE(ctx.file(FileId::Last).count(), -1);
    QCOMPARE(fx.reporter.messages().size(), size_t(3));
}

void TestStore::notADataFileIsFatalAndUntouched()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    QByteArray junk(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919 + 13) % 251);
    {
        QFile f(fx.path(u"FORMA3.DAT"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(!ctx.openGroup(FileId::Forma3));
    QVERIFY(fx.store->isFatal());
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(msgs[0].level, Level::Fatal);
    QVERIFY(msgs[0].text.contains(u"forma3"_s));
    // After a fatal failure nothing further is written anywhere.
    QVERIFY(!ctx.openGroup(FileId::Last));
    QCOMPARE(ctx.file(FileId::Forma3).prime(), Status::Failed);
    QFile f(fx.path(u"FORMA3.DAT"_s));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), junk);
    QVERIFY(!QFile::exists(fx.path(u"LAST.DAT"_s)));
}

void TestStore::damagedKeysAreRebuilt()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(ctx.beginTransaction(FileId::Forma3));
        for (int i = 1; i <= 300; ++i)
            QVERIFY(addCertificate(ctx, i, u"Контрагент %1"_s.arg(i % 11), Date(77436 + (i * 37) % 500)));
        QVERIFY(ctx.commit(FileId::Forma3));
    }
    // Two number keys swap their trees: each now holds the other's entries.
    {
        RawFile file(fx.path(u"FORMA3.DAT"_s));
        sqlite3* raw = file.db;
        const qint64 k2 = sql::queryInt(raw, u"SELECT rootpage FROM sqlite_master WHERE name = 'forma3_key_k2'"_s);
        const qint64 k3 = sql::queryInt(raw, u"SELECT rootpage FROM sqlite_master WHERE name = 'forma3_key_k3'"_s);
        QVERIFY(k2 > 0 && k3 > 0);
        QCOMPARE(
            sql::exec(raw, u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET rootpage = CASE name WHEN "
                           u"'forma3_key_k2' THEN %1 ELSE %2 END WHERE name IN ('forma3_key_k2', 'forma3_key_k3'); "
                           u"PRAGMA writable_schema = OFF;"_s.arg(k3)
                               .arg(k2)),
            SQLITE_OK);
        // And a key value that no longer follows its field.
        QCOMPARE(sql::exec(raw, u"UPDATE forma3 SET key_k4 = x'41' WHERE nform = 5"_s), SQLITE_OK);
    }

    // The swapped trees are rebuilt; the key value that disagrees with its record is told with both values and
    // kept as it is, since which of the two is damaged is not known.
    QStringList log;
    QVERIFY(!checkAndRepair(*fx.store, &log));
    const QString text = log.join(u'\n');
    QVERIFY2(text.contains(u"перестроены"_s), qPrintable(text));
    QVERIFY2(!text.contains(u"исправлено значений ключей"_s), qPrintable(text));
    const QStringList conflict = log.filter(u"FR3:K4 хранит «A»"_s);
    QVERIFY2(conflict.size() == 1 && conflict[0].contains(u"FR3:S2 = «Контрагент 5»"_s), qPrintable(text));
    QVERIFY2(text.contains(u"FORMA3.DAT: записей, значение которых расходится с их ключом: 1"_s), qPrintable(text));

    // The keys read correctly again, and a second check tells the same disagreement, nothing more.
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    const QStringList numbers = readAll(ctx, FileId::Forma3, u"FR3:K2"_s, u"FR3:NFORM"_s);
    QCOMPARE(numbers.size(), 300);
    QCOMPARE(numbers.first(), u"1"_s);
    QCOMPARE(numbers.last(), u"300"_s);
    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K4"_s, u"FR3:NFORM"_s).size(), 300);
    QCOMPARE(sql::queryInt(sqliteHandle(ctx, FileId::Forma3), u"SELECT count(*) FROM forma3 WHERE key_k4 = x'41'"_s),
             1);
    ctx.closeGroup(FileId::Forma3);
    log.clear();
    QVERIFY(!checkAndRepair(*fx.store, &log));
    QCOMPARE(log.filter(u"хранит"_s), conflict);
    QVERIFY2(log.filter(u"найдены повреждения"_s).isEmpty(), qPrintable(log.join(u'\n')));
}

void TestStore::damagedKeysFoundWhileReadingAreRebuilt()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(ctx.beginTransaction(FileId::Forma3));
    for (int i = 1; i <= 100; ++i)
        QVERIFY(addCertificate(ctx, i, u"Контрагент %1"_s.arg(i % 7)));
    QVERIFY(ctx.commit(FileId::Forma3));
    // Another program deletes certificate 50 past the number key, which keeps an entry for a record that
    // is gone: reading through that entry fails as damage.
    const QString path = fx.path(u"FORMA3.DAT"_s);
    const QString unmaintained = u"replace(sql, 'IS NOT NULL', 'IS NOT NULL AND 0')"_s;
    const QString restored = u"replace(sql, ' AND 0', '')"_s;
    for (const QString& step :
         {u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = %1 WHERE name = 'forma3_key_k2'"_s.arg(
              unmaintained),
          u"DELETE FROM forma3 WHERE nform = 50; PRAGMA writable_schema = ON; "
          u"UPDATE sqlite_master SET sql = %1 WHERE name = 'forma3_key_k2'"_s.arg(restored)}) {
        RawFile file(path); // each step with the schema as the one before left it
        QCOMPARE(sql::exec(file.db, step), SQLITE_OK);
    }

    // The operator is told, the keys are rebuilt, and the same read goes on to the end.
    QStringList expected;
    for (int i = 1; i <= 100; ++i)
        if (i != 50)
            expected << QString::number(i);
    QCOMPARE(readAll(ctx, FileId::Forma3, u"FR3:K2"_s, u"FR3:NFORM"_s), expected);
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(msgs[0].level, Level::Notice);
    QVERIFY2(msgs[0].text.contains(u"перестроены"_s), qPrintable(msgs[0].text));
    QVERIFY(!fx.store->isFatal());
    ctx.closeGroup(FileId::Forma3);
    QStringList log;
    QVERIFY(checkAndRepair(*fx.store, &log));
    QVERIFY2(log.filter(u"FORMA3.DAT: исправен, записей: 99"_s).size() == 1, qPrintable(log.join(u'\n')));
}

void TestStore::fileReplacedWhileOpenIsNotADataFile()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(addCertificate(ctx, i, u"Заря"_s));
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:NFORM"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    // Something else is written over the file while the window has it open.
    const QString path = fx.path(u"FORMA3.DAT"_s);
    QByteArray junk(int(QFileInfo(path).size()), Qt::Uninitialized);
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 7919 + 13) % 251);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(junk), junk.size());
    }
    DataFile& fr3 = ctx.file(FileId::Forma3);
    QCOMPARE(fr3.setOrderStart(kStoredOrder), Status::Ok);
    QCOMPARE(fr3.next(), Status::Failed);
    // Said as what it is, naming the file; no key rebuild is tried on it, and nothing further is written.
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QCOMPARE(msgs[0].level, Level::Fatal);
    QVERIFY2(msgs[0].text.contains(u"не является файлом данных"_s) && msgs[0].text.contains(path),
             qPrintable(msgs[0].text));
    QVERIFY(fx.store->isFatal());
    QCOMPARE(fr3.prime(), Status::Failed);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), junk);
}

void TestStore::damagedPageIsMended_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("leaf");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("mask");
    // An entry's last byte (the position it points at) in a leaf: the data are sound, the index lies.
    QTest::newRow("fuzzy-pass index entry") << u"forma3_fuzzy"_s << true << -1 << 0x01;
    QTest::newRow("key entry") << u"forma3_key_k2"_s << true << -1 << 0x01;
    // The page type of an index's root: rebuilding the index in place fails, the rows are copied.
    QTest::newRow("fuzzy-pass index page") << u"forma3_fuzzy"_s << false << 0 << 0x40;
    QTest::newRow("key page") << u"forma3_key_k4"_s << false << 0 << 0x40;
}

void TestStore::damagedPageIsMended()
{
    VETCERT_FILES_ONLY();
    QFETCH(QString, index);
    QFETCH(bool, leaf);
    QFETCH(int, offset);
    QFETCH(int, mask);
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(ctx.beginTransaction(FileId::Forma3));
        for (int i = 1; i <= 300; ++i)
            QVERIFY(addCertificate(ctx, i, u"Контрагент %1"_s.arg(i % 11), Date(77436 + (i * 37) % 500)));
        QVERIFY(ctx.commit(FileId::Forma3));
    }
    const QString path = fx.path(u"FORMA3.DAT"_s);
    const qint64 page = leaf ? indexLeafPage(path, index) : rootPage(path, index);
    QVERIFY(page > 1);
    QVERIFY(flipByte(path, page, offset, static_cast<quint8>(mask)));

    QStringList log;
    QVERIFY2(checkAndRepair(*fx.store, &log), qPrintable(log.join(u'\n')));
    QVERIFY2(!log.filter(u"найдены повреждения"_s).isEmpty(), qPrintable(log.join(u'\n')));

    // Every record reads in every order and through the covering index, and a second check finds nothing.
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        for (const QString& key : {QString(), u"FR3:K2"_s, u"FR3:K3"_s, u"FR3:K4"_s})
            QCOMPARE(readAll(ctx, FileId::Forma3, key, u"FR3:NFORM"_s).size(), 300);
        QCOMPARE(sql::queryInt(sqliteHandle(ctx, FileId::Forma3),
                               u"SELECT count(*) FROM forma3 INDEXED BY forma3_fuzzy WHERE nform > 0"_s),
                 300);
    }
    log.clear();
    QVERIFY(checkAndRepair(*fx.store, &log));
    QVERIFY2(log.filter(u"FORMA3.DAT: исправен, записей: 300"_s).size() == 1, qPrintable(log.join(u'\n')));
    QVERIFY(fx.reporter.messages().empty());
}

void TestStore::damagedTableKeepsWhatItCan_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("unreadable"); // the leaf's page type spoilt, else its cell count lowered by one
    QTest::newRow("certificates, one entry out of sight") << u"FORMA3"_s << false;
    QTest::newRow("counterparties, one entry out of sight") << u"KAGENT"_s << false;
    QTest::newRow("certificates, a leaf unreadable") << u"FORMA3"_s << true;
}

void TestStore::damagedTableKeepsWhatItCan()
{
    VETCERT_FILES_ONLY();
    QFETCH(QString, file);
    QFETCH(bool, unreadable);
    const FileId id = fileDefByName(file)->id;
    const QString numberField = id == FileId::Forma3 ? u"FR3:NFORM"_s : u"KAG:ID"_s;
    const int kRecords = id == FileId::Forma3 ? 1500 : 300;
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        // A counterparty's number is reserved in a transaction of its own.
        const bool together = id == FileId::Forma3;
        QVERIFY(!together || ctx.beginTransaction(FileId::Forma3));
        for (int i = 1; i <= kRecords; ++i)
            QVERIFY(together ? addCertificate(ctx, i, u"Контрагент %1"_s.arg(i % 11))
                             : addCounterparty(ctx, u"Контрагент с длинным наименованием %1"_s.arg(i)));
        QVERIFY(!together || ctx.commit(FileId::Forma3));
    }
    const QString path = fx.path(file + u".DAT"_s);
    const QString table = file.toLower();
    // Damages the second leaf of the table; gives how many records it held out of reach.
    auto damage = [&]() -> int {
        const QList<qint64> leaves = tableLeafPages(path, table);
        if (leaves.size() < 4)
            return -1;
        const qint64 size = pageSize(path);
        const QByteArray bytes = fileBytes(path);
        const qsizetype at = (leaves[1] - 1) * size;
        const int cells = (quint8(bytes[at + 3]) << 8) | quint8(bytes[at + 4]);
        if (unreadable)
            return flipByte(path, leaves[1], 0, 0x40) ? cells : -1;
        return lowerCellCount(path, leaves[1]) ? 1 : -1;
    };
    auto numbers = [&] {
        Context ctx(*fx.store, u"test"_s);
        ctx.openGroup(FileId::Forma3);
        return readAll(ctx, id, {}, numberField);
    };

    int lost = damage();
    QVERIFY(lost > 0);
    QStringList log;
    QVERIFY2(!checkAndRepair(*fx.store, &log), qPrintable(log.join(u'\n')));
    QString text = log.join(u'\n');
    QVERIFY2(text.contains(u"не удалось сохранить записей: %1 ("_s.arg(lost)) &&
                 text.contains(file + u".DAT.damaged"_s),
             qPrintable(text));
    QVERIFY2(!text.contains(u"восстановлен\n"_s) && !log.last().endsWith(u"восстановлен"_s), qPrintable(text));
    // The records past the damaged page are saved too, the last one among them.
    QStringList saved = numbers();
    QCOMPARE(saved.size(), kRecords - lost);
    QVERIFY(saved.contains(QString::number(kRecords)));
    QVERIFY(saved.contains(u"1"_s));
    const QByteArray firstCopy = fileBytes(path + u".damaged"_s);
    QVERIFY(firstCopy != "<missing>");

    // Damage again, while another program has the files open: the file is left to it as it is, until it is closed.
    // Then the earlier damaged copy stays as it was, the new one beside it.
    const int before = static_cast<int>(saved.size());
    lost = damage();
    QVERIFY(lost > 0);
    {
        RecordingReporter otherTold;
        Store other(fx.dir.path(), otherTold);
        const QByteArray damagedBytes = fileBytes(path);
        log.clear();
        QVERIFY(!checkAndRepair(*fx.store, &log));
        QVERIFY2(!log.filter(u"открыты другой копией программы"_s).isEmpty(), qPrintable(log.join(u'\n')));
        QCOMPARE(fileBytes(path), damagedBytes);
        QVERIFY(!QFile::exists(path + u".damaged.2"_s));
    }
    log.clear();
    QVERIFY(!checkAndRepair(*fx.store, &log));
    text = log.join(u'\n');
    QVERIFY2(text.contains(u"не удалось сохранить записей: %1 ("_s.arg(lost)) &&
                 text.contains(file + u".DAT.damaged.2"_s),
             qPrintable(text));
    QCOMPARE(fileBytes(path + u".damaged"_s), firstCopy);
    QVERIFY(QFile::exists(path + u".damaged.2"_s));
    QCOMPARE(numbers().size(), before - lost);
}

void TestStore::healthyStoreUnchangedByCheck()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(ctx.openGroup(FileId::Last));
        QVERIFY(addCounterparty(ctx, u"ООО «Заря»"_s));
        for (int i = 1; i <= 20; ++i)
            QVERIFY(addCertificate(ctx, i, u"ООО «Заря»"_s));
        QCOMPARE(ctx.file(FileId::Licenziy).count(), 0);
        QVERIFY(ctx.file(FileId::Last).count() >= 0);
    }
    const QDir dir(fx.dir.path());
    auto snapshot = [&] {
        QStringList out;
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            out << name + u' ' +
                       QString::fromLatin1(
                           QCryptographicHash::hash(fileBytes(dir.filePath(name)), QCryptographicHash::Sha256).toHex());
        return out;
    };
    const QStringList before = snapshot();
    for (int run = 0; run < 2; ++run) {
        QStringList log;
        QVERIFY2(checkAndRepair(*fx.store, &log), qPrintable(log.join(u'\n')));
        QCOMPARE(snapshot(), before);
    }
}

void TestStore::foreignFileUntouched_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("content"); // SQL that makes another program's database, or bytes
    QTest::addColumn<bool>("database");
    QTest::newRow("empty file") << u"FORMA3.DAT"_s << QString() << false;
    QTest::newRow("one byte") << u"FORMA3.DAT"_s << u"\n"_s << false;
    QTest::newRow("another program's WAL database")
        << u"FORMA3.DAT"_s
        << u"PRAGMA journal_mode = WAL; CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x')"_s << true;
    // Its last writes still in the WAL beside it, which the other program has not copied into the file yet.
    QTest::newRow("another program's WAL database, not checkpointed")
        << u"FORMA3.DAT"_s
        << u"PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE notes (t TEXT); "
           u"INSERT INTO notes VALUES ('x')"_s
        << true;
    QTest::newRow("another program's version 1")
        << u"LICENZIY.DAT"_s
        << u"PRAGMA user_version = 1; CREATE TABLE licenziy (n TEXT); INSERT INTO licenziy VALUES (1)"_s << true;
    QTest::newRow("another program's kagent table")
        << u"KAGENT.DAT"_s << u"CREATE TABLE kagent (id INTEGER, name TEXT); INSERT INTO kagent VALUES (1, 'x')"_s
        << true;
}

void TestStore::foreignFileUntouched()
{
    VETCERT_FILES_ONLY();
    QFETCH(QString, file);
    QFETCH(QString, content);
    QFETCH(bool, database);
    StoreFixture fx;
    const QString path = fx.path(file);
    const bool walKept = QByteArray(QTest::currentDataTag()).contains("not checkpointed");
    if (database) {
        RawFile raw(path);
        if (walKept)
            QCOMPARE(sqlite3_db_config(raw.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        QCOMPARE(sql::exec(raw.db, content), SQLITE_OK);
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content.toUtf8());
    }
    const QByteArray before = fileBytes(path);
    const QByteArray walBefore = fileBytes(path + u"-wal"_s);
    QCOMPARE(walBefore == "<missing>", !walKept);
    const FileId id = fileDefByName(file.section(u'.', 0, 0))->id;
    {
        Context ctx(*fx.store, u"test"_s);
        ctx.openGroup(FileId::Forma3);
        QCOMPARE(ctx.file(id).count(), -1);
    }
    QCOMPARE(fileBytes(path), before);
    QVERIFY(fx.store->isFatal());
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QVERIFY2(msgs[0].text.contains(u"не является файлом данных"_s) && msgs[0].text.contains(u"резервной копии"_s),
             qPrintable(msgs[0].text));
    QCOMPARE(fileBytes(path + u"-wal"_s), walBefore);
    QVERIFY(!QFile::exists(path + u"-journal"_s));
}

void TestStore::renameRefusedWhileFileHeldInWal_data()
{
    QTest::addColumn<bool>("afterOpening");
    QTest::addColumn<bool>("stillHeld");
    QTest::newRow("switched before the program opened it") << false << true;
    QTest::newRow("switched after, still held") << true << true;
    QTest::newRow("switched after, let go") << true << false;
}

void TestStore::renameRefusedWhileFileHeldInWal()
{
    VETCERT_FILES_ONLY();
    QFETCH(bool, afterOpening);
    QFETCH(bool, stillHeld);
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"setup"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"Старое имя"_s));
        for (int i = 1; i <= 3; ++i)
            QVERIFY(addCertificate(ctx, i, u"Старое имя"_s));
    }
    {
        Context ctx(*fx.store, u"test"_s);
        DataFile& kag = ctx.file(FileId::Kagent);
        auto open = [&] {
            QVERIFY2(ctx.openGroup(FileId::Kagent), qPrintable(fx.reporter.texts().join(u'\n')));
            QCOMPARE(kag.find(kag.def().keyIndex(u"KAG:K2"), u"Старое имя"), Status::Ok);
            QCOMPARE(ctx.file(FileId::Forma3).count(), 3);
        };
        if (afterOpening)
            open();
        // Another program puts KAGENT in WAL mode, where a commit across files is not atomic as a whole.
        auto other = std::make_unique<RawFile>(fx.path(u"KAGENT.DAT"_s));
        QCOMPARE(sql::queryInt(other->db, u"SELECT count(*) FROM kagent"_s), 1);
        {
            sql::Statement mode(other->db, u"PRAGMA journal_mode = WAL"_s);
            QCOMPARE(mode.step(), SQLITE_ROW);
            int n = 0;
            QCOMPARE(QByteArray(mode.rawText(0, &n)), QByteArray("wal"));
        }
        if (stillHeld) // ... and is reading it
            QCOMPARE(sql::exec(other->db, u"BEGIN; SELECT count(*) FROM kagent"_s), SQLITE_OK);
        else
            other.reset();
        if (!afterOpening)
            open();
        kag.record<Kagent>().NAME.setCut(u"Новое имя"_s);
        QVERIFY(kag.update() != Status::Ok);
        const QStringList told = fx.reporter.texts();
        QVERIFY2(!told.filter(u"WAL"_s).isEmpty(), qPrintable(told.join(u'\n')));
    }
    QVERIFY(!fx.store->isFatal());
    Context ctx(*fx.store, u"verify"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"Старое имя"_s});
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:S2"_s), QStringList(3, u"Старое имя"_s));
}

void TestStore::counterpartyNumbersDoNotWrap()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    DataFile& kag = ctx.file(FileId::Kagent);
    QCOMPARE(kag.prime(), Status::Ok);
    kag.record<Kagent>().ID.setInteger(999999999);
    QCOMPARE(kag.insert(), Status::Ok);
    QCOMPARE(kag.prime(), Status::Failed);
    QCOMPARE(kag.count(), 1);
    const auto msgs = fx.reporter.messages();
    QCOMPARE(msgs.size(), size_t(1));
    QVERIFY2(msgs[0].text.contains(u"1000000000"_s), qPrintable(msgs[0].text));
    QCOMPARE(readAll(ctx, FileId::Kagent, {}, u"KAG:ID"_s), QStringList{u"999999999"_s});
}

void TestStore::checkTellsCertificatesNamingNoCounterparty()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"ООО «Заря»"_s));
        QVERIFY(addCounterparty(ctx, QString(81, u'Д')));
        QVERIFY(addCertificate(ctx, 1, u"ООО «Заря»"_s));
        QVERIFY(addCertificate(ctx, 2, QString(80, u'Д'))); // the first 80 characters of the name
        QVERIFY(addCertificate(ctx, 3, QString()));
        // A rename cut short past the program: the counterparty has the new name, two certificates the old.
        QVERIFY(addCertificate(ctx, 4, u"ООО «Заря» (прежнее)"_s));
        QVERIFY(addCertificate(ctx, 5, u"ООО «Заря» (прежнее)"_s));
    }
    const QByteArray before = fileBytes(fx.path(u"FORMA3.DAT"_s));
    QStringList log;
    QVERIFY(checkAndRepair(*fx.store, &log));
    const QStringList told = log.filter(u"нет в файле KAGENT.DAT"_s);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(u": 2 "_s) && told[0].contains(u"«ООО «Заря» (прежнее)»"_s) &&
                 !told[0].contains(u"«ООО «Заря»»"_s),
             qPrintable(told[0]));
    QCOMPARE(fileBytes(fx.path(u"FORMA3.DAT"_s)), before);
}

void TestStore::checkRemovesStaleSuperJournals()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    QVERIFY(holdOneCertificate(fx));
    auto make = [&](const QString& name, qint64 ageSeconds) {
        QFile f(fx.path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QFile::encodeName(fx.path(u"FORMA3.DAT-journal"_s)) + '\0');
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    make(u"FORMA3.DAT-mj1A2B3C4D"_s, 3600);
    make(u"FORMA3.DAT-mj0F0E0D0C"_s, 5); // a commit may be writing it now
    make(u"KAGENT.DAT.new4242"_s, 3600); // a new file whose making was cut short
    QStringList log;
    QVERIFY(checkAndRepair(*fx.store, &log));
    QVERIFY(!QFile::exists(fx.path(u"KAGENT.DAT.new4242"_s)));
    QVERIFY(!QFile::exists(fx.path(u"FORMA3.DAT-mj1A2B3C4D"_s)));
    QVERIFY(QFile::exists(fx.path(u"FORMA3.DAT-mj0F0E0D0C"_s)));
    QCOMPARE(log.filter(u"FORMA3.DAT-mj1A2B3C4D"_s).size(), 1);
}

void TestStore::dailyBackupKeepsTheLastTen()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    QVERIFY(holdOneCertificate(fx));
    QTemporaryDir to;
    // Eleven earlier days, and a folder of something else that is never touched.
    for (int day = 1; day <= 11; ++day)
        QVERIFY(QDir(to.path()).mkpath(u"2020-01-%1_080000"_s.arg(day, 2, 10, QChar(u'0'))));
    QVERIFY(QDir(to.path()).mkpath(u"мои копии"_s));
    QString error;
    QVERIFY2(dailyBackup(fx.dir.path(), QString(), to.path(), 10, &error), qPrintable(error));
    QStringList folders = backupFolders(to.path());
    QCOMPARE(folders.size(), 10);
    QVERIFY(folders.first().endsWith(u"2020-01-03_080000"_s));
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QVERIFY2(QFileInfo(folders.last()).fileName().startsWith(today), qPrintable(folders.last()));
    QVERIFY(QFile::exists(folders.last() + u"/FORMA3.DAT.zst"_s));
    QVERIFY(QDir(to.path()).exists(u"мои копии"_s));
    // As the restore window lists them: today's with its counts, an empty folder as no backup, and one made
    // before the register was first opened as sound, with the files the register had not made yet made empty.
    const BackupSummary made = describeBackup(folders.last());
    QVERIFY2(made.error.isEmpty(), qPrintable(made.error));
    QCOMPARE(made.certificates, 1);
    QVERIFY(!describeBackup(folders.first()).error.isEmpty());
    StoreFixture fresh;
    {
        Context ctx(*fresh.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Issuers));
    }
    QTemporaryDir elsewhere;
    const QString early = backupStore(fresh.dir.path(), QString(), elsewhere.path(), &error);
    QVERIFY2(!early.isEmpty(), qPrintable(error));
    const BackupSummary partial = describeBackup(early);
    QVERIFY2(partial.error.isEmpty(), qPrintable(partial.error));
    QCOMPARE(partial.certificates, 0);
    // Once a day: a second start the same day makes none.
    QVERIFY(dailyBackup(fx.dir.path(), QString(), to.path(), 10, &error));
    QCOMPARE(backupFolders(to.path()), folders);
    // A backup that cannot be written is told, and leaves nothing half made.
    const QString file = to.filePath(u"файл"_s);
    QFile blocker(file);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!dailyBackup(fx.dir.path(), QString(), file, 10, &error));
    QVERIFY(!error.isEmpty());
}

namespace {

// A backup folder as an earlier backup left it: named after one moment, the time written inside another.
void makeBackupFolder(const QDir& to, const QString& name, const QString& writtenInside = {})
{
    QVERIFY(to.mkpath(name));
    if (writtenInside.isEmpty())
        return;
    QFile f(to.filePath(name + u"/vetcert-backup.txt"_s));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(writtenInside.toUtf8() + '\n');
}

} // namespace

void TestStore::rotationGoesByTheTimeWrittenInside()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    QVERIFY(holdOneCertificate(fx));
    QTemporaryDir to;
    const QDir dir(to.path());
    // Ten backups a wrong clock dated 2030, eight of past days, and one whose folder was renamed: its name says
    // 2019, the time inside says the day before yesterday.
    for (int day = 1; day <= 10; ++day)
        makeBackupFolder(dir, u"2030-01-%1_080000"_s.arg(day, 2, 10, QChar(u'0')));
    for (int day = 1; day <= 8; ++day)
        makeBackupFolder(dir, u"2020-01-%1_080000"_s.arg(day, 2, 10, QChar(u'0')));
    const QDateTime recent = QDateTime::currentDateTimeUtc().addDays(-2);
    makeBackupFolder(dir, u"2019-01-01_080000"_s, recent.toString(Qt::ISODate));
    QCOMPARE(describeBackup(dir.filePath(u"2019-01-01_080000"_s)).made.toSecsSinceEpoch(), recent.toSecsSinceEpoch());

    QString error;
    QStringList notes;
    bool made = false;
    QVERIFY2(dailyBackup(fx.dir.path(), QString(), to.path(), 5, &error, {}, &made, &notes), qPrintable(error));
    QVERIFY(made);
    // Today's backup stays; the future ones are told and left; of the rest the newest by time written stay.
    const QStringList folders = backupFolders(to.path());
    QStringList names;
    for (const QString& f : folders)
        names << QFileInfo(f).fileName();
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QCOMPARE(names.size(), 15);
    QVERIFY2(names.at(4).startsWith(today), qPrintable(names.join(u' ')));
    QCOMPARE(names.mid(0, 4), (QStringList{u"2020-01-06_080000"_s, u"2020-01-07_080000"_s, u"2020-01-08_080000"_s,
                                           u"2019-01-01_080000"_s}));
    QCOMPARE(names.mid(5).size(), 10);
    QVERIFY(names.last().startsWith(u"2030-01-10"_s));
    QCOMPARE(notes.filter(u"датирована будущим"_s).size(), 10);
    QVERIFY2(notes.join(u' ').contains(u"2030-01-01_080000"_s), qPrintable(notes.join(u'\n')));
    // The next start the same day makes none and removes none.
    QVERIFY(dailyBackup(fx.dir.path(), QString(), to.path(), 5, &error, {}, &made, &notes));
    QVERIFY(!made);
    QCOMPARE(backupFolders(to.path()), folders);
}

void TestStore::backupRemovesFoldersCutShort()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    QVERIFY(holdOneCertificate(fx));
    QTemporaryDir to;
    const QDir dir(to.path());
    // A backup killed before a complete one was made, and one that may still be being written after it.
    makeBackupFolder(dir, u"2021-01-01_080000"_s);
    makeBackupFolder(dir, u"2020-06-01_080000.partial"_s);
    QFile(dir.filePath(u"2020-06-01_080000.partial/FORMA3.DAT"_s)).open(QIODevice::WriteOnly);
    makeBackupFolder(dir, u"2022-01-01_080000.partial"_s);
    makeBackupFolder(dir, u"мои копии.partial"_s);
    QString error;
    QStringList told;
    const QString folder =
        backupStore(fx.dir.path(), QString(), to.path(), &error, [&](const QString& line) { told << line; });
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    QVERIFY(!dir.exists(u"2020-06-01_080000.partial"_s));
    QVERIFY(dir.exists(u"2022-01-01_080000.partial"_s));
    QVERIFY(dir.exists(u"мои копии.partial"_s));
    QCOMPARE(told.filter(u"2020-06-01_080000.partial"_s).size(), 1);
    // The one being written then is removed by the backup after the next complete one.
    QVERIFY(!backupStore(fx.dir.path(), QString(), to.path(), &error).isEmpty());
    QVERIFY(!dir.exists(u"2022-01-01_080000.partial"_s));
    QCOMPARE(backupFolders(to.path()).size(), 3);
#ifndef Q_OS_WIN // a file system without named pipes
    // A pipe under a data file's name is refused, never read for ever; nothing is left half made.
    QFile::remove(fx.path(u"LICENZIY.DAT"_s));
    QVERIFY(::mkfifo(QFile::encodeName(fx.path(u"LICENZIY.DAT"_s)).constData(), 0600) == 0);
    QVERIFY(backupStore(fx.dir.path(), QString(), to.path(), &error).isEmpty());
    QVERIFY2(error.contains(u"LICENZIY.DAT: не обычный файл"_s), qPrintable(error));
    QCOMPARE(backupFolders(to.path()).size(), 3);
    QCOMPARE(dir.entryList({u"*.partial"_s}, QDir::Dirs).size(), 1); // "мои копии.partial"
#endif
}

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
}

// How a backup's file is spoilt before the restore.
enum class Spoilt { Missing, Foreign, ForeignCompressed, CutShort, TooBig };

} // namespace

void TestStore::restoreRefusesAnIncompleteOrForeignBackup_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Spoilt>("spoilt");
    QTest::addColumn<QString>("reason");
    QTest::newRow("counterparties missing") << u"KAGENT.DAT"_s << Spoilt::Missing << u"нет файла KAGENT.DAT"_s;
    QTest::newRow("issuer lines missing") << u"ISSUERS.DAT"_s << Spoilt::Missing << u"нет файла ISSUERS.DAT"_s;
    // Another database that carries the program's mark, its table and count, but not its columns: as a plain
    // copy (a backup of the older form) and compressed.
    QTest::newRow("foreign with our mark") << u"KAGENT.DAT"_s << Spoilt::Foreign << u"нет столбца"_s;
    QTest::newRow("foreign with our mark, compressed")
        << u"KAGENT.DAT"_s << Spoilt::ForeignCompressed << u"нет столбца"_s;
    QTest::newRow("compressed copy cut short") << u"FORMA3.DAT"_s << Spoilt::CutShort << u"оборвана"_s;
    // A header that promises more than any disk holds is refused before a byte is written.
    QTest::newRow("compressed copy too big for the disk")
        << u"FORMA3.DAT"_s << Spoilt::TooBig << u"не хватает места: нужно около"_s;
}

void TestStore::restoreRefusesAnIncompleteOrForeignBackup()
{
    VETCERT_FILES_ONLY();
    QFETCH(QString, file);
    QFETCH(Spoilt, spoilt);
    QFETCH(QString, reason);
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"ООО «Заря»"_s));
        QVERIFY(addCertificate(ctx, 1, u"ООО «Заря»"_s));
    }
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    // A backup holds every data file, those the register had not made yet too.
    for (FileId id : kAllFiles)
        QVERIFY2(QFile::exists(QDir(folder).filePath(compressedName(fileDef(id).fileName()))),
                 qPrintable(fileDef(id).fileName()));
    const QString packed = QDir(folder).filePath(compressedName(file));
    const QByteArray whole = fileBytes(packed);
    QVERIFY(QFile::remove(packed));
    if (spoilt == Spoilt::Foreign || spoilt == Spoilt::ForeignCompressed) {
        const QString plain = QDir(folder).filePath(file);
        {
            RawFile raw(plain);
            QCOMPARE(sql::exec(raw.db, u"PRAGMA application_id = %1; PRAGMA user_version = %2; CREATE TABLE kagent "
                                       u"(id INTEGER, name TEXT); INSERT INTO kagent VALUES (1, 'x'); CREATE TABLE "
                                       u"kagent_count (n INTEGER NOT NULL); INSERT INTO kagent_count VALUES (1)"_s
                                           .arg(schema::kApplicationId)
                                           .arg(schema::kVersion)),
                     SQLITE_OK);
        }
        if (spoilt == Spoilt::ForeignCompressed) {
            QVERIFY2(compressFile(plain, packed, &error), qPrintable(error));
            QVERIFY(QFile::remove(plain));
        }
    } else if (spoilt == Spoilt::CutShort) {
        writeBytes(packed, whole.left(whole.size() / 2));
    } else if (spoilt == Spoilt::TooBig) {
        // The frame's magic number, a descriptor with an 8-byte content size, a window descriptor, 2^50 bytes.
        QByteArray header = QByteArray::fromHex("28b52ffdc050") + QByteArray(8, '\0');
        header[12] = 4;
        writeBytes(packed, header + QByteArray(100, '\0'));
    }
    // The restore window sees what a header or a plain copy tells; a compressed copy is read whole on restore.
    if (spoilt == Spoilt::Missing || spoilt == Spoilt::Foreign)
        QVERIFY(!describeBackup(folder).error.isEmpty());
    fx.store.reset();
    const QDir data(fx.dir.path());
    const QByteArray before = fileBytes(data.filePath(file));
    QString kept;
    QVERIFY(!restoreStore(folder, data.path(), QString(), &kept, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(fileBytes(data.filePath(file)), before);
    QVERIFY(data.entryList({u"replaced-*"_s}, QDir::Dirs).isEmpty());
    QVERIFY(data.entryList({u"*.restoring"_s}, QDir::Files).isEmpty());
}

void TestStore::backupIsCompressedAndBothFormsRestore()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"ООО «Заря»"_s));
        for (int n = 1; n <= 2000; ++n)
            QVERIFY(addCertificate(ctx, n, u"ООО «Заря»"_s));
    }
    qint64 dataBytes = 0;
    for (FileId id : kAllFiles)
        dataBytes += QFileInfo(fx.path(fileDef(id).fileName())).size();
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    const BackupSummary summary = describeBackup(folder);
    QVERIFY2(summary.error.isEmpty(), qPrintable(summary.error));
    QCOMPARE(summary.certificates, 2000);
    QCOMPARE(summary.counterparties, 1);
    QVERIFY2(summary.bytes * 4 <= dataBytes, qPrintable(u"%1 of %2"_s.arg(summary.bytes).arg(dataBytes)));
    for (FileId id : kAllFiles)
        QVERIFY(!QFile::exists(QDir(folder).filePath(fileDef(id).fileName())));

    // A backup of the older form: the data files as they are, no counts written.
    QTemporaryDir plainDir;
    const QDir plain(plainDir.path());
    for (FileId id : kAllFiles) {
        const QString name = fileDef(id).fileName();
        QVERIFY2(decompressFile(QDir(folder).filePath(compressedName(name)), plain.filePath(name), &error),
                 qPrintable(error));
    }
    QFile made(plain.filePath(u"vetcert-backup.txt"_s));
    QVERIFY(made.open(QIODevice::WriteOnly) && made.write("2020-01-01T08:00:00Z\n") > 0);
    made.close();
    QCOMPARE(describeBackup(plain.path()).certificates, 2000);

    for (const QString& from : {folder, plain.path()}) {
        {
            Context ctx(*fx.store, u"test"_s);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            QVERIFY(addCertificate(ctx, 5000, u"ООО «Заря»"_s));
        }
        fx.store.reset();
        QString kept;
        QVERIFY2(restoreStore(from, fx.dir.path(), QString(), &kept, &error), qPrintable(error));
        fx.store = std::make_unique<Store>(fx.dir.path(), fx.reporter);
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QCOMPARE(ctx.file(FileId::Forma3).count(), 2000);
    }
}

void TestStore::restoreCutShortEndsOldOrNew_data()
{
    QTest::addColumn<int>("killAt"); // the restore dies at this report of its progress
    QTest::addColumn<bool>("fromBackup");
    QTest::newRow("while copying in") << 2 << false;
    QTest::newRow("every copy checked, none in place") << 5 << false;
    // Each file put in place is one rename.
    for (int rename = 1; rename <= 5; ++rename)
        QTest::addRow("after rename %d of 5", rename) << 5 + rename << true;
}

void TestStore::restoreCutShortEndsOldOrNew()
{
    VETCERT_FILES_ONLY();
    QFETCH(int, killAt);
    QFETCH(bool, fromBackup);
    StoreFixture fx;
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"ООО «Заря»"_s));
        QVERIFY(addCertificate(ctx, 1, u"ООО «Заря»"_s));
        QVERIFY(addCertificate(ctx, 2, u"ООО «Заря»"_s));
    }
    QTemporaryDir to;
    QString error;
    const QString folder = backupStore(fx.dir.path(), QString(), to.path(), &error);
    QVERIFY2(!folder.isEmpty(), qPrintable(error));
    {
        Context ctx(*fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        QVERIFY(addCounterparty(ctx, u"СПК «Нива»"_s));
        QVERIFY(addCertificate(ctx, 3, u"СПК «Нива»"_s));
    }
    fx.store.reset();
    // A crash in the middle: the restore goes no further than the report it dies at.
    struct Killed
    {
    };
    int reports = 0;
    QString kept;
    try {
        restoreStore(folder, fx.dir.path(), QString(), &kept, &error, [&](const QString&) {
            if (++reports == killAt)
                throw Killed{};
        });
        QFAIL("the restore ended before it was killed");
    } catch (const Killed&) {
    }
    // The next start finds either the files as they were or the backup's, never some of each or empty ones,
    // and says when it finished the restore.
    RecordingReporter told;
    Store store(fx.dir.path(), told);
    Context ctx(store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QCOMPARE(readAll(ctx, FileId::Forma3, {}, u"FR3:NFORM"_s),
             fromBackup ? (QStringList{u"1"_s, u"2"_s}) : (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(ctx.file(FileId::Kagent).count(), fromBackup ? 1 : 2);
    const QStringList texts = told.texts();
    QCOMPARE(texts.filter(u"было прервано сбоем и завершено"_s).size(), fromBackup ? 1 : 0);
    QVERIFY(!QFile::exists(fx.path(u"VETCERT.RESTORE"_s)));
    if (fromBackup) {
        const QStringList replaced = QDir(fx.dir.path()).entryList({u"replaced-*"_s}, QDir::Dirs);
        QCOMPARE(replaced.size(), 1);
        QVERIFY2(texts.join(u' ').contains(replaced[0]), qPrintable(texts.join(u' ')));
        RawFile previous(fx.dir.filePath(replaced[0] + u"/FORMA3.DAT"_s));
        QCOMPARE(sql::queryInt(previous.db, u"SELECT count(*) FROM forma3"_s), 3);
    }
}

void TestStore::checkTellsWhyAMendFailed()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    QVERIFY(holdOneCertificate(fx));
    {
        // A key value missing, to fill in from its field, and a write that fails as on a full disk.
        RawFile raw(fx.path(u"FORMA3.DAT"_s));
        QCOMPARE(sql::exec(raw.db, u"UPDATE forma3 SET key_k4 = NULL; CREATE TRIGGER full BEFORE UPDATE ON forma3 "
                                   u"BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"_s),
                 SQLITE_OK);
    }
    QStringList log;
    QVERIFY(!checkAndRepair(*fx.store, &log));
    const QStringList told = log.filter(u"не удалось проверить значения ключей"_s);
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(u"database or disk is full"_s), qPrintable(told[0]));
}

void TestStore::issuerLines()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"Main"_s);
    const IssuerLines defaults = loadIssuerLines(ctx);
    QVERIFY(defaults.z[0].startsWith(u'['));
    QVERIFY(!defaults.z[3].isEmpty());
    QVERIFY(defaults.z[4].isEmpty() && defaults.z[5].isEmpty());

    QVERIFY(ctx.openGroup(FileId::Issuers));
    DataFile& iss = ctx.file(FileId::Issuers);
    for (int set = 1; set <= 2; ++set) {
        QCOMPARE(iss.prime(), Status::Ok);
        Issuers& r = iss.record<Issuers>();
        r.Z1.setCut(u"Набор %1: "_s.arg(set) + QString(60, u'ю'));
        r.Z2.setCut(u"Калининский район"_s);
        r.Z6.setCut(u"шестая строка"_s);
        QCOMPARE(iss.insert(), Status::Ok);
    }
    ctx.closeGroup(FileId::Issuers);
    QCOMPARE(issuerSets(ctx).size(), size_t(2));
    const IssuerLines lines = loadIssuerLines(ctx);
    QCOMPARE(lines.z[0], (u"Набор 2: "_s + QString(60, u'ю')).left(48));
    QCOMPARE(lines.z[1], u"Калининский район"_s);
    QVERIFY(lines.z[2].isEmpty());
    QCOMPARE(lines.z[5], u"шестая строка"_s);
}

void TestStore::contextsHaveOwnBuffers()
{
    StoreFixture fx;
    Context a(*fx.store, u"a"_s);
    Context b(*fx.store, u"b"_s);
    QVERIFY(a.openGroup(FileId::Kagent));
    QVERIFY(b.openGroup(FileId::Kagent));
    QVERIFY(addCounterparty(a, u"Надежда"_s));
    QVERIFY(b.file(FileId::Kagent).record<Kagent>().NAME.isBlank());
    QCOMPARE(readAll(b, FileId::Kagent, {}, u"KAG:NAME"_s), QStringList{u"Надежда"_s});
    QCOMPARE(a.file(FileId::Kagent).record<Kagent>().NAME.toString(), u"Надежда"_s);
}

namespace {
// Counterparties whose names the lookups below are tried against, in the order they are added.
const QStringList kFindNames{u"ООО «Рассвет»"_s, u"ЗАО «Елочка»"_s, u"ооо «рассвет»"_s,
                             u"ИП Петров"_s,     u"Zeta Ltd"_s,     u"Петров?"_s};
} // namespace

void TestStore::findComparesAsTheKey_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("found"); // index in kFindNames, -1 for none
    QTest::newRow("same text") << u"ИП Петров"_s << 3;
    QTest::newRow("other letter case") << u"ип ПЕТРОВ"_s << 3;
    QTest::newRow("latin letter case") << u"zeta LTD"_s << 4;
    QTest::newRow("Ё as Е") << u"зао «ёлочка»"_s << 1;
    QTest::newRow("trailing blanks ignored") << u"ИП Петров   "_s << 3;
    QTest::newRow("several equal: the first") << u"ООО «РАССВЕТ»"_s << 0;
    QTest::newRow("a question mark is itself") << u"петров?"_s << 5;
    QTest::newRow("outside the code page: no '?' in its place") << u"Петров\u2713"_s << -1;
    QTest::newRow("absent") << u"ИП Петров А."_s << -1;
    QTest::newRow("a beginning is not enough") << u"ИП"_s << -1;
    QTest::newRow("leading blanks count") << u" ИП Петров"_s << -1;
    QTest::newRow("blank has no entry") << u"   "_s << -1;
}

void TestStore::findComparesAsTheKey()
{
    QFETCH(QString, value);
    QFETCH(int, found);
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    std::vector<qint64> ids;
    for (const QString& name : kFindNames) {
        qint64 id = 0;
        QVERIFY(addCounterparty(ctx, name, &id));
        ids.push_back(id);
    }
    // A blank counterparty is stored too: a blank value must still find nothing.
    QVERIFY(addCounterparty(ctx, QString()));
    DataFile& kag = ctx.file(FileId::Kagent);
    kag.buffer().clear();
    const Status st = kag.find(kag.def().keyIndex(u"KAG:K2"), value);
    if (found < 0) {
        QCOMPARE(st, Status::End);
        QVERIFY(kag.record<Kagent>().NAME.isBlank());
    } else {
        QCOMPARE(st, Status::Ok);
        QCOMPARE(kag.record<Kagent>().ID.integerPart(), ids[size_t(found)]);
        QCOMPARE(kag.record<Kagent>().NAME.toString(), kFindNames[found]);
    }
    QVERIFY(fx.reporter.messages().empty());
}

void TestStore::findLeavesOrderAndBuffer()
{
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Kagent));
    for (const QString& name : kFindNames)
        QVERIFY(addCounterparty(ctx, name));
    DataFile& kag = ctx.file(FileId::Kagent);
    const int k2 = kag.def().keyIndex(u"KAG:K2");

    // Found in the current order, reading goes on from there.
    QCOMPARE(kag.setOrderStart(k2), Status::Ok);
    QCOMPARE(kag.find(k2, u"зао «елочка»"_s), Status::Ok);
    QCOMPARE(kag.next(), Status::Ok);
    QCOMPARE(kag.record<Kagent>().NAME.toString(), u"ИП Петров"_s);

    // Nothing found: the buffer keeps the record it held, and its position.
    const qint64 position = kag.position();
    QCOMPARE(kag.find(k2, u"Нет такого"_s), Status::End);
    QCOMPARE(kag.record<Kagent>().NAME.toString(), u"ИП Петров"_s);
    QCOMPARE(kag.position(), position);

    // A key that is not a text is a mistake of the program.
    QCOMPARE(kag.find(kag.def().keyIndex(u"KAG:K1"), u"1"_s), Status::Failed);
    QCOMPARE(fx.reporter.messages().size(), size_t(1));
    QCOMPARE(fx.reporter.messages()[0].level, Level::ProgramError);
}

// A register written by the first release opens unchanged and reads, key by key and both ways, in the
// sequence that release read it (the file beside the data holds what it read).
void TestStore::storeOfTheFirstReleaseReadsAlike()
{
    VETCERT_FILES_ONLY();
    StoreFixture fx;
    const QDir from(QStringLiteral(VETCERT_TEST_DATA) + u"/store-v1"_s);
    for (const QString& name : from.entryList({u"*.DAT"_s}, QDir::Files))
        QVERIFY(QFile::copy(from.filePath(name), fx.path(name)));
    QFile expected(from.filePath(u"keyreads.txt"_s));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    const QStringList want = QString::fromUtf8(expected.readAll()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList got = keyReads(*fx.store);
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i)
        QCOMPARE(got[i], want[i]);
    // Each file was given a checksum on every page as it was first opened, told once, the file as it was kept.
    const QStringList told = fx.reporter.texts();
    const QStringList files = from.entryList({u"*.DAT"_s}, QDir::Files);
    QCOMPARE(told.filter(u"переписан с контрольной суммой на каждой странице"_s).size(), files.size());
    QCOMPARE(told.size(), files.size());
    for (const QString& name : files) {
        QCOMPARE(fileBytes(fx.path(name + u".before-checksums"_s)), fileBytes(from.filePath(name)));
        QCOMPARE(quint8(fileBytes(fx.path(name))[20]), quint8(8));
    }
}

// A wait for another program that lasts long enough to notice is told, naming the file, and its end too;
// a short one is not.
void TestStore::aLongWaitIsToldAndItsEnd()
{
    StoreFixture fx;
    QStringList told;
    fx.store->setWaitObserver([&told](const QString& file, StoreWait) { told << file; });
    fx.store->setWaits({700, 700});
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Forma3));
    QVERIFY(ctx.beginTransaction(FileId::Forma3));
    ctx.commit(FileId::Forma3);
    QCOMPARE(told, QStringList{});
    QVERIFY(addCounterparty(ctx, u"Колос"_s));
    {
        // Another program writes the counterparty in a transaction it holds; this one's rename waits for it.
        Store otherStore(fx.dir.path(), fx.reporter, fx.engine());
        Context other(otherStore, u"other"_s);
        QVERIFY(other.openGroup(FileId::Forma3));
        QVERIFY(other.beginTransaction(FileId::Forma3));
        QVERIFY(holdCounterparty(other));
        DataFile& kag = ctx.file(FileId::Kagent);
        QCOMPARE(kag.setOrderStart(kStoredOrder), Status::Ok);
        QCOMPARE(kag.next(), Status::Ok);
        kag.record<Kagent>().NAME.setCut(u"Колосок"_s);
        told.clear();
        QCOMPARE(kag.update(), Status::Failed);
        QCOMPARE(told.size(), 2);
        QVERIFY(!told[0].isEmpty());
        QCOMPARE(told[1], QString());
        other.rollback(FileId::Forma3);
    }
    QVERIFY(ctx.beginTransaction(FileId::Forma3));
    QVERIFY(ctx.commit(FileId::Forma3));
    QCOMPARE(told.size(), 2);
}

QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
