// SPDX-License-Identifier: GPL-3.0-or-later
// The blank's picture: two-point alignment, the files kept beside the data, and the proof PDF of the
// command line, read back with poppler's pdfimages and pdftotext.
#include "certprint/blankpicture.h"
#include "certprint/printsettings.h"
#include "data/recordlayouts.h"
#include "data/store.h"
#include "printing/pdfwords.h"
#include "printing/syntheticblank.h"
#include "report/fonts.h"
#include "support/storefixture.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Builds the picture-to-sheet map used as ground truth. QTransform applies the last operation
// first, so a pixel is scaled to millimetres, then turned, then shifted. For example, with
// 25.4/300 mm per pixel, no turn and shift (3.2, −1.7), pixel (300, 0) lands at (28.6, −1.7) mm.
QTransform similarity(double mmPerPixel, double turnDegrees, QPointF shift)
{
    QTransform t;
    t.translate(shift.x(), shift.y());
    t.rotate(turnDegrees);
    t.scale(mmPerPixel, mmPerPixel);
    return t;
}

// The result is in the units of its points: millimetres for sheet points and pixels for picture
// points.
double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opens and every byte is written; an empty array writes 0 of 0 bytes and
// counts as success, which the "empty" row of brokenFileKeepsOldBlank relies on.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A PNG's bytes without its pHYs chunk: a picture that records no resolution.
QByteArray withoutResolution(const QByteArray& png)
{
    // Keeps the 8-byte PNG signature. Each chunk after it is a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte CRC, which is why every step covers 12 + length bytes.
    QByteArray out = png.left(8);
    qsizetype at = 8;
    // Stops once fewer than 8 bytes remain, because a chunk header no longer fits.
    while (at + 8 <= png.size()) {
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        // Only pHYs chunks are dropped; every other chunk is copied whole, CRC included, so the
        // result still parses as a PNG.
        if (png.mid(at + 4, 4) != "pHYs")
            out += png.mid(at, 12 + length);
        at += 12 + length;
    }
    return out;
}

// The centre of an alignment mark near `guess` (picture pixels): the middle of the columns and rows
// holding the most dark pixels of a window around it.
QPointF markCentre(const QImage& picture, QPointF guess, int half)
{
    // Converting to grey gives one byte per pixel, so constScanLine(y)[x] is that pixel's
    // brightness.
    const QImage image = picture.convertToFormat(QImage::Format_Grayscale8);
    // The window reaches `half` pixels on each side of the guess and is clipped to the image; x1
    // and y1 are exclusive.
    const int x0 = std::max(0, int(guess.x()) - half), x1 = std::min(image.width(), int(guess.x()) + half);
    const int y0 = std::max(0, int(guess.y()) - half), y1 = std::min(image.height(), int(guess.y()) + half);
    // Lengths are clamped to zero, so a window that falls wholly outside the image yields empty
    // counts instead of a negative size.
    std::vector<int> columns(size_t(std::max(0, x1 - x0))), rows(size_t(std::max(0, y1 - y0)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.constScanLine(y)[x] < 128) {
                ++columns[size_t(x - x0)];
                ++rows[size_t(y - y0)];
            }
    // Averages every index whose count reaches 80% of the peak; counts*10 >= best*8 keeps the test
    // in integers. For example, if the peak is 20, any index with at least 16 qualifies. If only
    // indexes 14 and 15 qualify, the result is origin + 14.5 + 0.5, where the added 0.5 moves from
    // a pixel's edge to its centre. With no dark pixel the lambda returns −1.
    const auto middle = [](const std::vector<int>& counts, int origin) {
        const int best = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
        double sum = 0;
        int n = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            if (best > 0 && counts[i] * 10 >= best * 8) {
                sum += double(i);
                ++n;
            }
        return n ? origin + sum / n + 0.5 : -1.0;
    };
    return {middle(columns, x0), middle(rows, y0)};
}

// The settings record's number, whose blank printing shows.
qint64 settingsNumber(Store& store)
{
    // Opens the Last group, reads its first settings record and returns its NFORM field. It
    // returns −1 when the group will not open or no settings record is found.
    Context ctx(store, u"test"_s);
    if (!ctx.openGroup(FileId::Last))
        return -1;
    PrintSettings settings;
    const bool found = readFirstSettings(ctx.file(FileId::Last), &settings);
    // NFORM is read only after a successful find; the group is closed in both cases.
    const qint64 n = found ? ctx.file(FileId::Last).record<Last>().NFORM.scaled() : -1;
    ctx.closeGroup(FileId::Last);
    return n;
}

// Runs the program built beside the tests and waits up to two minutes. The exit code is −1 when
// the process did not end normally. Standard error is returned because the tests look for the
// program's messages there.
QString vetcertCli(const QStringList& args, int* code)
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), args);
    p.waitForFinished(120000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardError());
}

// The image lines of `pdfimages -list` (after its two header lines); -1 when it cannot run.
int pdfImageCount(const QString& pdf)
{
    // `pdfimages -list` prints two header lines and then one line per image. For example, three
    // trimmed lines mean one image, and a file with no images leaves only the header, giving 0.
    QProcess p;
    p.start(u"pdfimages"_s, {u"-list"_s, pdf});
    // A failure to start, a time-out or a non-zero exit gives −1. That value fails both the
    // proof's check of at least one image and the plain PDF's check of zero.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return int(lines.size()) - 2;
}

// One value per row of import_data; the value is carried through the data table as an int.
enum class Source { Png, Jpeg, PngWithoutResolution, PngClaiming72Dpi, Pdf };

} // namespace

// Every test shares one store fixture and its data folder. cleanup() deletes the blank after each
// test, so every test starts without one.
class TestBlankPicture : public QObject
{
    Q_OBJECT

    StoreFixture m_fx;
    // Set in initTestCase from the settings record. BlankPicture names its files by this number.
    qint64 m_nform = -1;
    // The source pictures live in the data folder under a "source-" prefix, which keeps them apart
    // from the blank's own BLANK files.
    QString m_png; // the synthetic blank at 300 dpi

    QString source(const QString& name) const { return m_fx.dir.filePath(u"source-"_s + name); }

private slots:
    void initTestCase();
    void cleanup();

    void alignment_data();
    void alignment();

    void import_data();
    void import();
    void replacingPictureOfOtherKind();
    void brokenFileKeepsOldBlank_data();
    void brokenFileKeepsOldBlank();
    void alignmentSavedAndLoaded();
    void unreadableBlank_data();
    void unreadableBlank();

    void proofPdf();
    void proofRefused();
};

// Runs before any data function, so m_png already exists when brokenFileKeepsOldBlank_data reads
// its bytes.
void TestBlankPicture::initTestCase()
{
    installFontSubstitutions();
    m_nform = settingsNumber(*m_fx.store);
    QVERIFY(m_nform >= 0);
    m_png = source(u"blank.png"_s);
    QVERIFY(writeSyntheticBlankPng(m_png));
}

void TestBlankPicture::cleanup()
{
    // Removes the blank kept for the settings record. unreadableBlank's first check, that nothing
    // loads, depends on this.
    BlankPicture(m_fx.dir.path(), m_nform).remove(nullptr);
}

void TestBlankPicture::alignment_data()
{
    QTest::addColumn<double>("mmPerPixel");
    QTest::addColumn<double>("turn");
    QTest::addColumn<QPointF>("shift");
    QTest::addColumn<QPointF>("paperA");
    QTest::addColumn<QPointF>("paperB");
    QTest::addColumn<bool>("clickedBackwards");
    QTest::addColumn<QString>("refusal"); // a word of the message; empty when aligned

    // Millimetres per pixel at 300 dpi, about 0.0847.
    const double dot = 25.4 / 300;
    const QPointF a = kSyntheticMarkA, b = kSyntheticMarkB;
    // In each row the picture's mark positions come from inverting the true placement, so the
    // expected answer is known exactly.
    QTest::newRow("pure shift") << dot << 0.0 << QPointF(3.2, -1.7) << a << b << false << QString();
    QTest::newRow("scale 0.98") << dot * 0.98 << 0.0 << QPointF(1.0, 2.0) << a << b << false << QString();
    QTest::newRow("turn 1°") << dot << 1.0 << QPointF(-2.0, 4.0) << a << b << false << QString();
    QTest::newRow("turn -9.5° all three") << dot * 1.03 << -9.5 << QPointF(5.0, 12.0) << a << b << false << QString();
    QTest::newRow("clicked in the other order") << dot << 1.0 << QPointF(-2.0, 4.0) << a << b << true << QString();
    QTest::newRow("other order, marks side by side")
        << dot << -2.0 << QPointF(0.5, 0.5) << QPointF(20, 150) << QPointF(190, 150) << true << QString();
    // Marks about 18 mm apart on paper are refused as too close.
    QTest::newRow("marks close on paper")
        << dot << 0.0 << QPointF() << QPointF(10, 10) << QPointF(25, 20) << false << u"слишком близко"_s;
    // At 500 mm per pixel, both marks' picture positions fall a fraction of a pixel apart, which
    // is refused the same way.
    QTest::newRow("marks on one pixel") << 500.0 << 0.0 << QPointF() << a << b << false << u"слишком близко"_s;
    // A NaN shift turns both picture positions into NaN, so the marks have no coordinates.
    QTest::newRow("mark without coordinates")
        << dot << 0.0 << QPointF(qQNaN(), 0) << a << b << false << u"нет координат"_s;
    // A −9.5° turn is accepted, while 30° is refused with advice to rotate the picture, whichever
    // order the marks were clicked in.
    QTest::newRow("turn 30°") << dot << 30.0 << QPointF() << a << b << false << u"повернуть"_s;
    QTest::newRow("turn 30°, other order") << dot << 30.0 << QPointF() << a << b << true << u"повернуть"_s;
}

void TestBlankPicture::alignment()
{
    QFETCH(double, mmPerPixel);
    QFETCH(double, turn);
    QFETCH(QPointF, shift);
    QFETCH(QPointF, paperA);
    QFETCH(QPointF, paperB);
    QFETCH(bool, clickedBackwards);
    QFETCH(QString, refusal);

    const QTransform truth = similarity(mmPerPixel, turn, shift);
    const QTransform back = truth.inverted();
    // Inverting the truth gives the pixel where each paper mark appears in the picture.
    const QPointF pictureA = back.map(paperA), pictureB = back.map(paperB);
    // Backwards: the picture's marks clicked B then A, against the paper's A then B.
    const BlankMark first{clickedBackwards ? pictureB : pictureA, paperA};
    const BlankMark second{clickedBackwards ? pictureA : pictureB, paperB};
    // Half a millimetre to the right of the truth: every mark lies 0.5 mm off before.
    const QTransform current = truth * QTransform::fromTranslate(0.5, 0);

    const BlankAlignment r = alignBlank(first, second, current);
    if (!refusal.isEmpty()) {
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(refusal), qPrintable(r.error));
        return;
    }
    QVERIFY2(r.ok(), qPrintable(r.error));
    // Marks clicked in reverse must be detected and reported as swapped, and the fit must still
    // come out right.
    QCOMPARE(r.swapped, clickedBackwards);
    QVERIFY(distance(r.toSheet.map(pictureA), paperA) < 0.01);
    QVERIFY(distance(r.toSheet.map(pictureB), paperB) < 0.01);
    // Away from the marks too: the picture's far corner lands where the truth puts it.
    const QPointF corner(2480, 3508);
    QVERIFY(distance(r.toSheet.map(corner), truth.map(corner)) < 0.01);
    // The fitted map must also break down into the same scale, turn and shift that built the
    // truth.
    QVERIFY(std::abs(r.mmPerPixel - mmPerPixel) < 1e-9);
    QVERIFY2(std::abs(r.turnDegrees - turn) < 1e-6, qPrintable(QString::number(r.turnDegrees)));
    QVERIFY(distance(r.shift, shift) < 1e-6);
    QVERIFY(r.residual < 0.01);
    QVERIFY2(std::abs(r.before - 0.5) < 1e-6, qPrintable(QString::number(r.before)));
}

void TestBlankPicture::import_data()
{
    QTest::addColumn<int>("column"); // Source
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("sameBytes");

    QTest::newRow("PNG, 300 dpi recorded") << int(Source::Png) << u"PNG"_s << true;
    QTest::newRow("JPEG") << int(Source::Jpeg) << u"JPG"_s << true;
    // 100 dpi with no record of it: Qt's readers would call it 96 dpi and put mark B 8 mm off the sheet.
    QTest::newRow("PNG, no resolution recorded") << int(Source::PngWithoutResolution) << u"PNG"_s << true;
    // A scan saved by an editor that records 72 dpi: taken at its word, the sheet would be 875 mm wide.
    QTest::newRow("PNG, 72 dpi recorded for 300") << int(Source::PngClaiming72Dpi) << u"PNG"_s << true;
    // A PDF page is drawn into a PNG rather than copied, so its bytes differ from the source.
    QTest::newRow("first page of a PDF") << int(Source::Pdf) << u"PNG"_s << false;
}

void TestBlankPicture::import()
{
    // The picture is copied in, and under the default placement both marks land where they are printed.
    QFETCH(int, column);
    const auto kind = Source(column);
    QFETCH(QString, extension);
    QFETCH(bool, sameBytes);

    QString path = m_png;
    switch (kind) {
    case Source::Png:
        break;
    case Source::Jpeg:
        path = source(u"blank.jpg"_s);
        // A 200 dpi JPEG at quality 90.
        QVERIFY(syntheticBlank(200).save(path, "JPG", 90));
        break;
    case Source::PngWithoutResolution: {
        path = source(u"nodpi.png"_s);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is written into memory first so that its pHYs chunk can be removed before the
        // file is saved.
        QVERIFY(QImageWriter(&buffer, "png").write(syntheticBlank(100)));
        QVERIFY(writeBytes(path, withoutResolution(bytes)));
        break;
    }
    case Source::PngClaiming72Dpi: {
        path = source(u"72dpi.png"_s);
        QImage image = syntheticBlank(300);
        // 2835 dots per metre is 72 dpi (2835 × 0.0254 ≈ 72).
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        QVERIFY(image.save(path, "PNG"));
        break;
    }
    case Source::Pdf:
        if (!BlankPicture::readsPdf())
            QSKIP("this build reads no PDF (tst_blankwithoutpdf)");
        path = source(u"blank.pdf"_s);
        QVERIFY(writeSyntheticBlankPdf(path));
        break;
    }

    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString error;
    QVERIFY2(blank.import(path, &error), qPrintable(error));
    // The kept file is named from the record number and an upper-case extension; for example,
    // number 1 gives BLANK1.PNG.
    QCOMPARE(QFileInfo(blank.picturePath()).fileName(), u"BLANK%1.%2"_s.arg(m_nform).arg(extension));
    if (sameBytes)
        QCOMPARE(fileBytes(blank.picturePath()), fileBytes(path));
    // A freshly imported picture has no marks; it uses only its default placement.
    QVERIFY(!blank.hasMarks());

    BlankPicture loaded(m_fx.dir.path(), m_nform);
    QString notice;
    QCOMPARE(loaded.load(&notice), BlankPicture::Load::Loaded);
    QCOMPARE(loaded.image().size(), blank.image().size());
    // The grey scan is held in a quarter of the memory.
    QCOMPARE(loaded.image().format(), QImage::Format_Grayscale8);
    if (kind == Source::Pdf) {
        // Drawn at 300 dpi (the writer rounds A4 to whole points) and kept with that resolution.
        QVERIFY2(std::abs(loaded.image().width() - 2480) <= 2, qPrintable(QString::number(loaded.image().width())));
        // 11811 dots per metre is 300 dpi (300 / 0.0254 ≈ 11811).
        QCOMPARE(loaded.image().dotsPerMeterX(), 11811);
    }
    // The placement reloaded from disk must equal the one computed at import.
    QCOMPARE(loaded.toSheet(), blank.toSheet());

    const QTransform toPicture = loaded.toSheet().inverted();
    for (const QPointF mark : {kSyntheticMarkA, kSyntheticMarkB}) {
        // m11 is millimetres per pixel under an unturned placement, so at 300 dpi the 5 mm window
        // is about 59 pixels on each side.
        const int half = int(5.0 / loaded.toSheet().m11()); // 5 mm: the cross and nothing else
        // The guess is the mark's printed position mapped into the picture. The centre found there
        // is mapped back to millimetres and must lie within 0.3 mm of that position.
        const QPointF found = loaded.toSheet().map(markCentre(loaded.image(), toPicture.map(mark), half));
        QVERIFY2(distance(found, mark) < 0.3, qPrintable(u"(%1, %2)"_s.arg(found.x()).arg(found.y())));
    }
}

void TestBlankPicture::replacingPictureOfOtherKind()
{
    // A JPEG after a PNG: the PNG goes, so that no stale picture is left beside the data.
    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString error;
    QVERIFY2(blank.import(m_png, &error), qPrintable(error));
    const QString png = blank.picturePath();
    const QString jpeg = source(u"other.jpg"_s);
    QVERIFY(syntheticBlank(100).save(jpeg, "JPG"));
    QVERIFY2(blank.import(jpeg, &error), qPrintable(error));
    // The earlier PNG is gone from the data folder.
    QVERIFY(!QFile::exists(png));
    QVERIFY(blank.picturePath().endsWith(u".JPG"_s));
    QCOMPARE(fileBytes(blank.picturePath()), fileBytes(jpeg));
}

void TestBlankPicture::brokenFileKeepsOldBlank_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray png = fileBytes(m_png);
    QTest::newRow("PNG cut short") << png.left(png.size() / 3);
    QTest::newRow("text") << QByteArray("Выдано\n");
    QTest::newRow("PDF cut short") << QByteArray("%PDF-1.4\n1 0 obj\n<<");
    // An empty file must also be refused without disturbing the kept blank.
    QTest::newRow("empty") << QByteArray();
}

void TestBlankPicture::brokenFileKeepsOldBlank()
{
    QFETCH(QByteArray, bytes);
    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString error;
    QVERIFY2(blank.import(m_png, &error), qPrintable(error));
    const QByteArray info = fileBytes(blank.infoPath());
    const QString broken = source(u"broken"_s);
    QVERIFY(writeBytes(broken, bytes));

    error.clear();
    QVERIFY(!blank.import(broken, &error));
    // The error names the refused file between « and ».
    QVERIFY2(error.contains(u"«"_s + broken + u"»"_s), qPrintable(error));
    // Neither the info file nor the picture changes after a failed import, and a fresh object
    // still loads the old blank.
    QCOMPARE(fileBytes(blank.infoPath()), info);
    QCOMPARE(fileBytes(blank.picturePath()), fileBytes(m_png));
    BlankPicture loaded(m_fx.dir.path(), m_nform);
    QCOMPARE(loaded.load(nullptr), BlankPicture::Load::Loaded);
}

void TestBlankPicture::alignmentSavedAndLoaded()
{
    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString error;
    QVERIFY2(blank.import(m_png, &error), qPrintable(error));
    const QTransform truth = similarity(25.4 / 300 * 0.99, 0.7, QPointF(1.3, -2.1));
    const QTransform back = truth.inverted();
    // Each mark's picture position comes from inverting a known placement, so the alignment has an
    // exact answer.
    const BlankMark a{back.map(kSyntheticMarkA), kSyntheticMarkA}, b{back.map(kSyntheticMarkB), kSyntheticMarkB};
    const BlankAlignment r = alignBlank(a, b, blank.toSheet());
    QVERIFY2(r.ok(), qPrintable(r.error));
    QVERIFY2(blank.setAlignment(r, a, b, &error), qPrintable(error));

    BlankPicture loaded(m_fx.dir.path(), m_nform);
    QCOMPARE(loaded.load(nullptr), BlankPicture::Load::Loaded);
    QVERIFY(loaded.hasMarks());
    // The saved marks are read back unchanged, in their order.
    QCOMPARE(loaded.marks()[0], a);
    QCOMPARE(loaded.marks()[1], b);
    QCOMPARE(loaded.toSheet(), r.toSheet);

    // Marks clicked in the other order are kept as they were paired: each lands where it was measured.
    const BlankMark clicked1{b.picture, a.paper}, clicked2{a.picture, b.paper};
    const BlankAlignment swapped = alignBlank(clicked1, clicked2, loaded.toSheet());
    QVERIFY2(swapped.ok() && swapped.swapped, qPrintable(swapped.error));
    QVERIFY2(loaded.setAlignment(swapped, clicked1, clicked2, &error), qPrintable(error));
    for (const BlankMark& m : loaded.marks())
        QVERIFY(distance(loaded.toSheet().map(m.picture), m.paper) < 0.01);

    // A new picture starts again from its default placement, without marks.
    QVERIFY2(loaded.import(m_png, &error), qPrintable(error));
    BlankPicture again(m_fx.dir.path(), m_nform);
    QCOMPARE(again.load(nullptr), BlankPicture::Load::Loaded);
    QVERIFY(!again.hasMarks());
    // Importing again discards the marks and the alignment.
    QCOMPARE(again.toSheet(), BlankPicture::defaultPlacement(again.image()));
}

void TestBlankPicture::unreadableBlank_data()
{
    QTest::addColumn<QString>("damage");
    // A damage is either a keyword handled in unreadableBlank or a whole "Key=value" line that
    // replaces the line with that key in the info file.
    QTest::addColumn<bool>("namesInfo"); // the notice names the info file, else the picture
    QTest::newRow("picture deleted") << u"delete picture"_s << false;
    QTest::newRow("picture overwritten") << u"garbage picture"_s << false;
    QTest::newRow("picture of another size") << u"small picture"_s << false;
    QTest::newRow("info of binary garbage") << u"garbage info"_s << true;
    QTest::newRow("info naming a folder") << u"folder info"_s << true;
    QTest::newRow("info without the placement") << u"short info"_s << true;
    // Placements that scale by 1e19, move 1e19 mm or shrink to 1e-12 must each be refused as
    // unreadable.
    QTest::newRow("placement scaled by 1e19") << u"Transform=1e19 0 0 1e19 0 0"_s << true;
    QTest::newRow("placement 1e19 mm off the sheet") << u"Transform=0.08 0 0 0.08 1e19 0"_s << true;
    QTest::newRow("placement shrunk to nothing") << u"Transform=1e-12 0 0 1e-12 0 0"_s << true;
    QTest::newRow("size of no pixels") << u"Size=0 0"_s << true;
}

void TestBlankPicture::unreadableBlank()
{
    QFETCH(QString, damage);
    QFETCH(bool, namesInfo);
    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString notice;
    // Before any import there is nothing to load, which is not a failure.
    QCOMPARE(blank.load(&notice), BlankPicture::Load::None);
    QVERIFY2(blank.import(m_png, &notice), qPrintable(notice));
    const QString picture = blank.picturePath();
    if (damage == u"delete picture"_s)
        QVERIFY(QFile::remove(picture));
    else if (damage == u"garbage picture"_s)
        QVERIFY(writeBytes(picture, QByteArray(5000, '\x89')));
    else if (damage == u"small picture"_s)
        QVERIFY(syntheticBlank(50).save(picture, "PNG"));
    else if (damage == u"garbage info"_s) {
        QByteArray bytes;
        // 4096 bytes from a fixed formula, so every run writes the same content, which is not info
        // text.
        for (int i = 0; i < 4096; ++i)
            bytes += char((i * 7919 + 13) % 256);
        QVERIFY(writeBytes(blank.infoPath(), bytes));
    } else if (damage == u"folder info"_s)
        QVERIFY(writeBytes(blank.infoPath(), "[Blank]\nPicture=../../etc/passwd\nSize=1 1\nTransform=1 0 0 1 0 0\n"));
    else if (damage.contains(u'=')) { // one line of the info file written anew
        // The key keeps its '=', so only lines starting with, for example, "Size=" are replaced.
        const QString key = damage.left(damage.indexOf(u'=') + 1);
        QStringList lines = QString::fromUtf8(fileBytes(blank.infoPath())).split(u'\n');
        for (QString& line : lines)
            if (line.startsWith(key))
                line = damage;
        QVERIFY(writeBytes(blank.infoPath(), lines.join(u'\n').toUtf8()));
    } else
        QVERIFY(writeBytes(blank.infoPath(), "[Blank]\nPicture=BLANK1.PNG\n"));

    BlankPicture loaded(m_fx.dir.path(), m_nform);
    notice.clear();
    // Every damage must fail the load and leave no picture to draw under the form.
    QCOMPARE(loaded.load(&notice), BlankPicture::Load::Failed);
    QVERIFY(!loaded.isLoaded());
    QVERIFY(!loaded.underlay());
    // The notice names the info file for damage to the info file, and the picture file for damage
    // to the picture.
    const QString named = QFileInfo(namesInfo ? blank.infoPath() : picture).fileName();
    QVERIFY2(notice.startsWith(u"Не удалось прочитать изображение бланка «"_s) && notice.contains(named),
             qPrintable(notice));
}

void TestBlankPicture::proofPdf()
{
    // The proof carries the picture under the same text; the printed PDF never carries it.
    {
        Context ctx(*m_fx.store, u"test"_s);
        QVERIFY(ctx.openGroup(FileId::Forma3));
        // Certificate 555, whose printing the command line is asked for.
        QVERIFY(addCertificate(ctx, 555, u"Poluchatel"_s));
        ctx.closeGroup(FileId::Forma3);
    }
    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString error;
    QVERIFY2(blank.import(m_png, &error), qPrintable(error));
    // Aligned to a placement that shifts, scales and turns it, so that the order in which the proof
    // combines the picture's placement with the page's scale shows.
    const QTransform truth = similarity(25.4 / 300 * 0.99, 0.7, QPointF(1.3, -2.1));
    const QTransform toPicture = blank.toSheet().inverted();
    // Picture positions come from the default placement's inverse, and paper positions from the
    // truth. The aligned placement is therefore the truth itself.
    const BlankMark a{toPicture.map(kSyntheticMarkA), truth.map(toPicture.map(kSyntheticMarkA))};
    const BlankMark b{toPicture.map(kSyntheticMarkB), truth.map(toPicture.map(kSyntheticMarkB))};
    QVERIFY2(blank.setAlignment(alignBlank(a, b, blank.toSheet()), a, b, &error), qPrintable(error));

    const QString plain = m_fx.dir.filePath(u"plain.pdf"_s), proof = m_fx.dir.filePath(u"proof.pdf"_s);
    // Both runs share the same options, including a 1.5 shift along x, so the two PDFs can be
    // compared word by word.
    const QStringList common{u"--data"_s,    m_fx.dir.path(), u"print-certificate"_s, u"--number"_s, u"555"_s,
                             u"--shift-x"_s, u"1.5"_s};
    int code = -1;
    QString err = vetcertCli(common + QStringList{u"--pdf"_s, plain}, &code);
    QVERIFY2(code == 0, qPrintable(err));
    err = vetcertCli(common + QStringList{u"--proof"_s, u"--pdf"_s, proof}, &code);
    QVERIFY2(code == 0, qPrintable(err));

    // The plain PDF carries no image; the proof carries at least one, the picture.
    QCOMPARE(pdfImageCount(plain), 0);
    QVERIFY(pdfImageCount(proof) >= 1);

    const auto plainWords = pdfWords(plain, &error);
    QVERIFY2(!plainWords.empty(), qPrintable(error));
    const auto proofWords = pdfWords(proof, &error);
    // The proof has the same number of words as the plain PDF, and each plain word has a match on
    // the same page within 0.05 in pdftotext's coordinates.
    QCOMPARE(proofWords.size(), plainWords.size());
    for (const PdfWord& w : plainWords) {
        const auto found = wordsNamed(proofWords, w.text, w.page);
        QVERIFY2(std::any_of(found.begin(), found.end(),
                             [&](const PdfWord& p) {
                                 return std::abs(p.xMin - w.xMin) < 0.05 && std::abs(p.yMin - w.yMin) < 0.05;
                             }),
                 qPrintable(w.text));
    }
    // The recipient's name must be present, so the word comparison is not passing on a page
    // without text.
    QVERIFY(!wordsNamed(plainWords, u"Poluchatel"_s).empty());

    // The picture lies where its alignment puts it: its marks are inked there, on the proof only.
    const GrayImage proofPage = renderFirstPage(proof, m_fx.dir.filePath(u"proof"_s));
    const GrayImage plainPage = renderFirstPage(plain, m_fx.dir.filePath(u"plain"_s));
    QVERIFY(proofPage.width > 0 && plainPage.width > 0);
    for (const QPointF mark : {a.paper, b.paper}) {
        // A 0.3 mm square centred on each mark's aligned sheet position must be inked on the proof
        // and blank on the plain page.
        const QRectF spot(mark - QPointF(0.15, 0.15), QSizeF(0.3, 0.3));
        QVERIFY(!proofPage.ink(spot).isEmpty());
        QVERIFY(plainPage.ink(spot).isEmpty());
    }
}

void TestBlankPicture::proofRefused()
{
    const QString pdf = m_fx.dir.filePath(u"refused.pdf"_s);
    const QStringList common{u"--data"_s,   m_fx.dir.path(), u"print-certificate"_s,
                             u"--number"_s, u"555"_s,        u"--proof"_s};
    int code = -1;

    // A proof is never sent to the blanks in a printer.
    QString err = vetcertCli(common + QStringList{u"--printer"_s, u"X"_s}, &code);
    // Asking for a proof on a printer ends with exit code 2, and the message names --proof.
    QCOMPARE(code, 2);
    QVERIFY2(err.contains(u"--proof"_s), qPrintable(err));

    // No blank loaded for the settings record.
    err = vetcertCli(common + QStringList{u"--pdf"_s, pdf}, &code);
    QVERIFY(code != 0);
    QVERIFY2(err.contains(u"изображение бланка не загружено"_s), qPrintable(err));
    // A refused proof leaves no PDF behind.
    QVERIFY(!QFile::exists(pdf));

    // A blank whose picture has gone.
    BlankPicture blank(m_fx.dir.path(), m_nform);
    QString error;
    QVERIFY2(blank.import(m_png, &error), qPrintable(error));
    // The info file remains but the picture is deleted, and the error must name the missing
    // picture file.
    QVERIFY(QFile::remove(blank.picturePath()));
    err = vetcertCli(common + QStringList{u"--pdf"_s, pdf}, &code);
    QVERIFY(code != 0);
    QVERIFY2(err.contains(QFileInfo(blank.picturePath()).fileName()), qPrintable(err));
    QVERIFY(!QFile::exists(pdf));
}

QTEST_MAIN(TestBlankPicture)
#include "tst_blankpicture.moc"
