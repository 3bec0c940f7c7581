// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile pictures of the blank: a link to a device, a huge sparse file, a picture declaring enormous
// dimensions or needing too much memory, a PDF page far larger than a sheet. Each is refused before it
// is decoded, with a message naming the file, inside a 2 GB address space.
#include "certprint/blankpicture.h"
#include "certprint/printsettings.h"
#include "data/recordlayouts.h"
#include "data/store.h"
#include "printing/syntheticblank.h"
#include "support/storefixture.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

constexpr qint64 kAddressSpace = 2LL * 1024 * 1024 * 1024;

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

// A small PNG whose header declares `width` × `height` at `bitDepth` bits of `colourType`; its image data
// is a few bytes, so only a reader that trusts the header allocates the whole picture.
QByteArray declaringPng(quint32 width, quint32 height, quint8 bitDepth, quint8 colourType)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = char(bitDepth);
    ihdr[9] = char(colourType);
    // An empty zlib stream: deflate, one final stored block of no bytes.
    const QByteArray idat = QByteArray::fromHex("78da030000000001");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", idat) + chunk("IEND", {});
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A one-page PDF whose page is `points` × `points` with a line drawn on it.
bool writeLargePdf(const QString& path, double points)
{
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(points, points), QPageSize::Point), QPageLayout::Portrait, {}));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    p.drawLine(0, 0, 1000, 1000);
    return p.end();
}

qint64 settingsNumber(Store& store)
{
    Context ctx(store, u"test"_s);
    if (!ctx.openGroup(FileId::Last))
        return -1;
    PrintSettings settings;
    const bool found = readFirstSettings(ctx.file(FileId::Last), &settings);
    const qint64 n = found ? ctx.file(FileId::Last).record<Last>().NFORM.integerPart() : -1;
    ctx.closeGroup(FileId::Last);
    return n;
}

} // namespace

class TestBlankLimits : public QObject
{
    Q_OBJECT

    StoreFixture m_fx;
    qint64 m_nform = -1;
    QString m_png;

    // A sound blank imported, then its picture file replaced by `make`.
    bool keptBlankReplacedBy(const std::function<bool(const QString&)>& make, QString* picture)
    {
        BlankPicture blank(m_fx.dir.path(), m_nform);
        QString error;
        if (!blank.import(m_png, &error))
            return false;
        *picture = blank.picturePath();
        return QFile::remove(*picture) && make(*picture);
    }

private slots:
    void initTestCase()
    {
        m_nform = settingsNumber(*m_fx.store);
        QVERIFY(m_nform >= 0);
        m_png = m_fx.dir.filePath(u"source-blank.png"_s);
        QVERIFY(writeSyntheticBlankPng(m_png, 150));
        // Whatever this process reads is read within the address space an office PC can spare.
        const rlimit limit{rlim_t(kAddressSpace), rlim_t(kAddressSpace)};
        QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
    }
    void cleanup() { BlankPicture(m_fx.dir.path(), m_nform).remove(nullptr); }

    // Each file is refused with its own reason; the blank kept before stays usable where the file came
    // in through "Бланк...".
    void refusedBeforeDecoding_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("kept"); // the picture kept beside the data (e.g. by a restore), else imported
        QTest::addColumn<QString>("reason");
        QTest::newRow("kept picture linked to /dev/zero") << u"devzero"_s << true << u"не обычный файл"_s;
        QTest::newRow("imported link to /dev/zero") << u"devzero"_s << false << u"не обычный файл"_s;
        QTest::newRow("kept 20 GB sparse file") << u"sparse"_s << true << u"файл слишком велик: 20480 МБ"_s;
        QTest::newRow("imported 20 GB sparse file") << u"sparse"_s << false << u"файл слишком велик: 20480 МБ"_s;
        QTest::newRow("kept PNG of 100000 × 100000")
            << u"dimensions"_s << true << u"изображение 100000 × 100000 точек слишком велико"_s;
        QTest::newRow("imported PNG of 100000 × 100000")
            << u"dimensions"_s << false << u"изображение 100000 × 100000 точек слишком велико"_s;
        QTest::newRow("imported 16-bit PNG of 6000 × 6000")
            << u"memory"_s << false << u"изображению 6000 × 6000 точек нужно 275 МБ памяти"_s;
        QTest::newRow("imported PDF page of 4790 × 4790 pt")
            << u"pdf"_s << false << u"первая страница PDF размером 1690 × 1690 мм слишком велика"_s;
    }
    void refusedBeforeDecoding()
    {
        QFETCH(QString, kind);
        QFETCH(bool, kept);
        QFETCH(QString, reason);
        if (kind == u"pdf"_s && !BlankPicture::readsPdf())
            QSKIP("this build reads no PDF (tst_blankwithoutpdf)");
        const auto make = [&](const QString& path) {
            if (kind == u"devzero"_s)
                return QFile::link(u"/dev/zero"_s, path);
            if (kind == u"sparse"_s) {
                QFile f(path);
                return f.open(QIODevice::WriteOnly) && f.write("\x89PNG\r\n\x1a\n", 8) == 8 &&
                       f.resize(20LL * 1024 * 1024 * 1024);
            }
            if (kind == u"dimensions"_s)
                return writeBytes(path, declaringPng(100000, 100000, 8, 2));
            if (kind == u"memory"_s)
                return writeBytes(path, declaringPng(6000, 6000, 16, 6));
            return writeLargePdf(path, 4790);
        };
        QString file;
        QString notice;
        if (kept) {
            QVERIFY(keptBlankReplacedBy(make, &file));
            BlankPicture loaded(m_fx.dir.path(), m_nform);
            QCOMPARE(loaded.load(&notice), BlankPicture::Load::Failed);
            QVERIFY(!loaded.isLoaded());
            QVERIFY2(notice.startsWith(u"Не удалось прочитать изображение бланка «"_s), qPrintable(notice));
        } else {
            BlankPicture blank(m_fx.dir.path(), m_nform);
            QVERIFY2(blank.import(m_png, &notice), qPrintable(notice));
            file = m_fx.dir.filePath(u"incoming-"_s + kind);
            QVERIFY(make(file));
            QVERIFY(!blank.import(file, &notice));
            QVERIFY2(notice.startsWith(u"Не удалось загрузить изображение бланка из «"_s), qPrintable(notice));
            // The blank kept before is still the one in force.
            BlankPicture again(m_fx.dir.path(), m_nform);
            QCOMPARE(again.load(nullptr), BlankPicture::Load::Loaded);
        }
        QVERIFY2(notice.contains(QFileInfo(file).fileName()), qPrintable(notice));
        QVERIFY2(notice.contains(reason), qPrintable(notice));
        QFile::remove(file);
    }

    // The program itself, printing a proof over a blank linked to /dev/zero, under `prlimit --as=2G`:
    // refused with a message, never killed for memory.
    void devZeroRefusedByTheProgramUnder2Gb()
    {
        QString picture;
        QVERIFY(keptBlankReplacedBy([](const QString& path) { return QFile::link(u"/dev/zero"_s, path); }, &picture));
        {
            Context ctx(*m_fx.store, u"test"_s);
            QVERIFY(ctx.openGroup(FileId::Forma3));
            QVERIFY(addCertificate(ctx, 555, u"Poluchatel"_s));
            ctx.closeGroup(FileId::Forma3);
        }
        const QString pdf = m_fx.dir.filePath(u"proof.pdf"_s);
        QProcess p;
        p.start(u"prlimit"_s,
                {u"--as=%1"_s.arg(kAddressSpace), QStringLiteral(VETCERT_BINARY), u"--data"_s, m_fx.dir.path(),
                 u"print-certificate"_s, u"--number"_s, u"555"_s, u"--proof"_s, u"--pdf"_s, pdf});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.contains(QFileInfo(picture).fileName()) && err.contains(u"не обычный файл"_s), qPrintable(err));
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_MAIN(TestBlankLimits)
#include "tst_blanklimits.moc"
