// SPDX-License-Identifier: GPL-3.0-or-later
// A misaligned printer and its profile, closed through a real print queue: a private cupsd whose queue's
// filter (misalignedprinter.py) draws the page as a printer that feeds the sheet 1.5 mm to the right and
// 0.8 mm high and stretches it by 100.3 % across and 99.8 % down, then hands it to a socket of the test's own. Where
// the values landed is read with pdftotext -bbox from what the queue made of the page.
#include "certprint/calibrationsheet.h"
#include "certprint/printerprofile.h"
#include "printing/pdfwords.h"
#include "printing/privatecups.h"
#include "report/fonts.h"
#include "support/framefixture.h"
#include "widgets/printdocument.h"
#include "widgets/printerprofiledialog.h"
#include "widgets/reportpreview.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// The printer's error: on paper, x · 1.003 + 1.5 mm from the left edge, y · 0.998 − 0.8 mm from the top.
constexpr double kScaleX = 1.003, kShiftX = 1.5, kScaleY = 0.998, kShiftY = -0.8;

// Outcome of one run of the program; code stays -1 when the process timed out or did not exit
// normally, and then out and err stay empty.
struct Run
{
    int code = -1;
    QString out, err;
};

/// Keeps what every connection sends, one job each.
class Listener : public QObject
{
public:
    // Listens on a port the system picks, which initTestCase puts into the device URI of both
    // queues, so every job of either queue arrives here.
    QTcpServer server;
    // Finished jobs in the order their connections closed; take removes them from the front.
    QList<QByteArray> jobs;

    bool listen()
    {
        // Each connection gets its own heap buffer, filled as data arrives and appended to jobs
        // only once the peer disconnects, so a job is never taken half-received.
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            auto* data = new QByteArray;
            connect(s, &QTcpSocket::readyRead, this, [s, data] { *data += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s, data] {
                *data += s->readAll();
                // This last readAll catches bytes that came in together with the disconnect, after
                // the final readyRead.
                jobs << *data;
                // The bytes were copied into jobs, so the buffer is freed here; the socket is
                // deleted later because it is still emitting this signal.
                delete data;
                s->deleteLater();
            });
        });
        // Port 0 lets the system choose a free port; serverPort then reports the chosen one.
        return server.listen(QHostAddress::LocalHost, 0);
    }

    /// The next job's bytes, written to `path`; false when none came within a minute.
    bool take(const QString& path)
    {
        QElapsedTimer t;
        t.start();
        // QTest::qWait runs the event loop, and only that lets the server and socket signals above
        // fill jobs while this loop waits.
        while (jobs.isEmpty() && t.elapsed() < 60000)
            QTest::qWait(50);
        if (jobs.isEmpty())
            return false;
        QFile f(path);
        // When the file cannot be opened the job stays queued, since takeFirst runs only after
        // open succeeds.
        return f.open(QIODevice::WriteOnly) && f.write(jobs.takeFirst()) >= 0;
    }
};

// Writes the text as UTF-8, then sets the permission bits; callers pass 0755 for the filter, which
// must be executable, and 0644 for the PPD.
bool writeFile(const QString& path, const QString& text, int mode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
        return false;
    // Closing flushes the buffered text before the mode is set.
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The printer as CUPS runs it: a filter from PDF to what the device receives, here the page distorted.
QString distortFilter()
{
    // The script's path is fixed at build time; an unreadable script gives an empty string, which
    // the check in initTestCase then rejects.
    QFile f(QStringLiteral(VETCERT_MISALIGNED_FILTER));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // QString::arg of a double writes the shortest form, so the placeholder becomes 1.003 1.5
    // 0.998 -0.8, the exact text initTestCase looks for.
    return QString::fromUtf8(f.readAll())
        .replace(u"@TRANSFORM@"_s, u"%1 %2 %3 %4"_s.arg(kScaleX).arg(kShiftX).arg(kScaleY).arg(kShiftY));
}

// A minimal PPD for one A4 page of 595 × 842 points whose imageable area is the whole sheet, so no
// margin moves the drawing; its cupsFilter line sends application/pdf, at cost 0, through the
// given filter path.
QString distortPpd(const QString& filter)
{
    return u"*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"DISTORT.PPD\"\n"
           "*Manufacturer: \"Test\"\n"
           "*Product: \"(Misaligned)\"\n"
           "*ModelName: \"Misaligned\"\n"
           "*ShortNickName: \"Misaligned\"\n"
           "*NickName: \"Misaligned\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*LandscapeOrientation: Plus90\n"
           "*TTRasterizer: Type42\n"
           "*cupsVersion: 2.4\n"
           "*cupsFilter: \"application/pdf 0 %1\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: A4\n"
           "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4/A4: \"0 0 595 842\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4/A4: \"595 842\"\n"_s.arg(filter);
}

// The word nearest to where it should be; nullptr when none is within 6 mm.
const PdfWord* nearest(const std::vector<PdfWord>& words, const QString& text, QPointF at)
{
    // Only a word with the same text whose top-left corner lies closer than 6 mm counts; the
    // strict less-than keeps the first of two equally near words.
    const PdfWord* best = nullptr;
    double bestDistance = 6;
    for (const PdfWord& w : words) {
        // Distance between the word's top-left corner (xMin, yMin) and the expected point, in the
        // millimetres the other positions of this test use.
        const double d = std::hypot(w.xMin - at.x(), w.yMin - at.y());
        if (w.text == text && d < bestDistance) {
            best = &w;
            bestDistance = d;
        }
    }
    // Points into words, so it is valid only while that vector lives; marks copies the coordinates
    // out at once.
    return best;
}

/// A page of words at known places.
std::shared_ptr<ReportDocument> wordsPage()
{
    // Built in code so the print-dialog case can both print it and write it straight to PDF for
    // comparison.
    auto doc = std::make_shared<ReportDocument>();
    doc->title = u"forma3 Report"_s;
    ReportPage& p = doc->pages.emplace_back();
    // One bold font for all four words; the index refers into the document's font list that
    // fontIndex fills.
    const quint16 font = doc->fontIndex(ReportFont{u"Arial Cyr"_s, 9, 0, 700, 204}.toQFont());
    // Positions in millimetres spread over the page, one of them fractional (120.3, 250.7), so
    // both a shift and a stretch show in the comparison.
    for (const auto& [x, y, text] : {std::tuple{24.0, 34.0, u"Zodin"_s}, std::tuple{120.3, 250.7, u"Niz"_s},
                                     std::tuple{170.0, 280.0, u"Ugol"_s}, std::tuple{50.0, 100.0, u"Seredina"_s}}) {
        PageItem item;
        item.font = font;
        item.alignment = Qt::AlignLeft;
        // Each box is 30 × 4 mm with its top-left at the listed point, left aligned, so the word's
        // xMin should sit near that corner.
        item.box = QRectF(x, y, 30, 4);
        item.text = text;
        p.items.push_back(item);
    }
    return doc;
}

/// Every word of `got` within `tolerance` mm of the same word of `expected`, page by page.
QString compareWords(const QString& expected, const QString& got, double tolerance)
{
    // Words are paired by index, so both files must list them in the same order; a different text
    // at an index is reported, not searched for elsewhere.
    const auto want = pdfWords(expected), have = pdfWords(got);
    // Fewer than four expected words means the exact PDF itself came out wrong, so the comparison
    // refuses rather than passing on almost nothing.
    if (want.size() < 4 || want.size() != have.size())
        return u"%1 words expected, %2 read"_s.arg(want.size()).arg(have.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (have[i].text != want[i].text)
            return u"word %1: «%2» for «%3»"_s.arg(i).arg(have[i].text, want[i].text);
        const double dx = have[i].xMin - want[i].xMin, dy = have[i].yMin - want[i].yMin;
        // Either axis beyond the tolerance fails; the message gives the signed error with three
        // decimals, such as 0.150, -0.020 mm.
        if (std::abs(dx) > tolerance || std::abs(dy) > tolerance)
            return u"«%1» lands %2, %3 mm from its place"_s.arg(want[i].text).arg(dx, 0, 'f', 3).arg(dy, 0, 'f', 3);
    }
    // An empty string means every word matched.
    return {};
}

} // namespace

// The cases share one private CUPS with its two queues, one listener, one data folder and one
// settings file, all set up once in initTestCase; the cases that run the program print the demo
// certificates created there.
class TestPrinterLoop : public QObject
{
    Q_OBJECT

    PrivateCups m_cups;
    Listener m_listener;
    // Holds the program's data store, its settings file and every PDF written here; it is removed
    // with the test object.
    QTemporaryDir m_data;
    // Settings file inside the data folder, passed to every run of the program.
    QString m_ini;
    // Number of a demo certificate, read from the export in initTestCase and printed by two cases.
    QString m_number;

    // Every run gets this test's data folder and settings file ahead of its own arguments, so what
    // one run stores the next one sees.
    Run vetcert(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(VETCERT_BINARY), QStringList{u"--data"_s, m_data.path(), u"--settings"_s, m_ini} + args);
        Run r;
        // Waits up to two minutes; on timeout the returned Run keeps code -1 and no output.
        if (!p.waitForFinished(120000))
            return r;
        // A crash also gives -1, which callers comparing with 0, 1 or 2 tell apart from the
        // program's own exit codes.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The command's pages as the misaligned printer put them on paper.
    QString printedThroughQueue(const QStringList& args, const QString& name)
    {
        // The queue name is appended, so the job goes to the misaligned queue, whose filter hands
        // the distorted page to the listener.
        const Run r = vetcert(args + QStringList{u"--printer"_s, u"misaligned"_s});
        if (r.code != 0) {
            qWarning("%s", qPrintable(r.err));
            return {};
        }
        const QString path = m_data.filePath(name);
        // The job reaches the listener only after CUPS ran the filter; when nothing came, the CUPS
        // error log shows why.
        if (!m_listener.take(path)) {
            qWarning("%s", qPrintable(m_cups.errorLog()));
            return {};
        }
        // Path of the file holding the received bytes, or an empty string on any failure.
        return path;
    }

    // Where the centres of the two marks were printed.
    std::pair<QPointF, QPointF> marks(const QString& pdf)
    {
        // Finds the first two calibration marks by label near their nominal places, within the 6
        // mm that nearest allows.
        const auto words = pdfWords(pdf);
        QPointF at[2];
        for (int m = 0; m < 2; ++m) {
            const CalibrationMark& mark = calibrationMarks()[size_t(m)];
            const PdfWord* w = nearest(words, QString::fromUtf16(mark.label), mark.at);
            if (!w)
                return {};
            at[m] = QPointF(w->xMin, w->yMin);
        }
        return {at[0], at[1]};
    }

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        m_ini = m_data.filePath(u"Tesmar.INI"_s);
        QString why;
        // Without a private cupsd, or without python3 to run the filter, the whole test is skipped
        // rather than failed.
        if (!m_cups.start(&why))
            QSKIP(qPrintable(why));
        if (QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s}).isEmpty())
            QSKIP("python3 is not installed");
        // Must listen before the queues are added, because their device URI carries the port.
        QVERIFY(m_listener.listen());
        const QString filter = m_cups.folder() + u"/misaligned"_s;
        const QString ppd = m_cups.folder() + u"/misaligned.ppd"_s;
        const QString script = distortFilter();
        // Confirms the transform really reached the script, not only that a file was read.
        QVERIFY(script.contains(u"1.003 1.5 0.998 -0.8"_s));
        QVERIFY(writeFile(filter, script, 0755));
        QVERIFY(writeFile(ppd, distortPpd(filter), 0644));
        // Both queues print over a socket device to the listener, so the received bytes are
        // whatever each queue's filters produced.
        const QString device = u"socket://127.0.0.1:%1"_s.arg(m_listener.server.serverPort());
        QVERIFY2(m_cups.addQueue(u"misaligned"_s, device, ppd, &why), qPrintable(why));
        // The plain queue has no PPD; the dialog cases choose it first and switch away from it.
        QVERIFY2(m_cups.addQueue(u"plain"_s, device, QString(), &why), qPrintable(why));

        // Three demo certificates give the export below something to list.
        const Run demo = vetcert({u"demo-data"_s, u"--certificates"_s, u"3"_s});
        QVERIFY2(demo.code == 0, qPrintable(demo.err));
        const Run exp = vetcert({u"export"_s, u"--file"_s, u"FORMA3"_s});
        // The export is split at CRLF; the second line's second comma-separated field is taken as
        // the number of a certificate to print.
        const QStringList lines = exp.out.split(u"\r\n"_s);
        QVERIFY(lines.size() > 1);
        m_number = lines[1].section(u',', 1, 1);
    }

    void calibratedThroughTheCommandLine()
    {
        // The sheet as the uncorrected printer prints it: the marks are off.
        const QString first = printedThroughQueue({u"print-calibration"_s}, u"sheet-before.pdf"_s);
        QVERIFY(!first.isEmpty());
        const auto [m1, m2] = marks(first);
        QVERIFY2(!m1.isNull() && !m2.isNull(), "the marks are not on the printed sheet");
        // The second mark belongs at 195, 282 mm; the printer puts it at 195 × 1.003 + 1.5 =
        // 197.085 and 282 × 0.998 − 0.8 = 280.636, over a millimetre off on each axis, so the
        // second pass shows the profile changed something.
        QVERIFY(std::abs(m2.x() - 195) > 1 && std::abs(m2.y() - 282) > 1);

        // The operator's measurements, to a hundredth of a millimetre.
        const QString measured = u"%1,%2;%3,%4"_s.arg(m1.x(), 0, 'f', 2)
                                     .arg(m1.y(), 0, 'f', 2)
                                     .arg(m2.x(), 0, 'f', 2)
                                     .arg(m2.y(), 0, 'f', 2);
        // The marks go in as x1,y1;x2,y2 with dots as decimal separators, two places each.
        const Run set = vetcert({u"printer-profile"_s, u"--printer"_s, u"misaligned"_s, u"--measured"_s, measured});
        QVERIFY2(set.code == 0, qPrintable(set.err));
        // Tab-separated: queue, offsets in mm, scales in percent; the offsets undo the shifts and
        // the scales are 100 / 1.003 ≈ 99.70 and 100 / 0.998 ≈ 100.20.
        QCOMPARE(set.out, u"misaligned\t-1.5\t0.8\t99.70\t100.20\n"_s);

        // Printed again through the profile, every mark lands where it belongs.
        const QString again = printedThroughQueue({u"print-calibration"_s}, u"sheet-after.pdf"_s);
        QVERIFY(!again.isEmpty());
        const auto [a1, a2] = marks(again);
        // Each mark must now lie within 0.1 mm of its nominal place on both axes.
        for (const auto& [got, want] :
             {std::pair{a1, calibrationMarks()[0].at}, std::pair{a2, calibrationMarks()[1].at}})
            QVERIFY2(std::abs(got.x() - want.x()) <= 0.1 && std::abs(got.y() - want.y()) <= 0.1,
                     qPrintable(u"%1,%2 for %3,%4"_s.arg(got.x()).arg(got.y()).arg(want.x()).arg(want.y())));

        // A certificate through the same queue: every value within a tenth of a millimetre of its setting, as
        // the exact PDF of the same certificate places it.
        const QStringList certificate{u"print-certificate"_s, u"--number"_s, m_number};
        const QString printed = printedThroughQueue(certificate, u"certificate.pdf"_s);
        QVERIFY(!printed.isEmpty());
        const QString exact = m_data.filePath(u"certificate-exact.pdf"_s);
        // The same certificate written straight to PDF, with no profile, gives the positions the
        // corrected print must reproduce.
        const Run direct = vetcert(certificate + QStringList{u"--pdf"_s, exact});
        QVERIFY2(direct.code == 0, qPrintable(direct.err));
        const QString differs = compareWords(exact, printed, 0.1);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));

        // Listed with every other profile.
        const Run list = vetcert({u"printer-profile"_s, u"--list"_s});
        QCOMPARE(list.code, 0);
        // The list holds the same line that setting the profile printed.
        QVERIFY2(list.out.contains(u"misaligned\t-1.5\t0.8\t99.70\t100.20\n"_s), qPrintable(list.out));
    }

    void pdfGetsAProfileOnlyWhenAsked()
    {
        // Offsets of 2 and -1.5 mm and a 101 % scale across; the scale down keeps its default.
        const Run set = vetcert({u"printer-profile"_s, u"--printer"_s, u"office"_s, u"--offset-x"_s, u"2"_s,
                                 u"--offset-y"_s, u"-1.5"_s, u"--scale-x"_s, u"101"_s});
        QVERIFY2(set.code == 0, qPrintable(set.err));
        const QStringList certificate{u"print-certificate"_s, u"--number"_s, m_number};
        const QString plain = m_data.filePath(u"plain.pdf"_s), asked = m_data.filePath(u"asked.pdf"_s);
        // Without --profile the PDF gets no correction, even though a profile named office now
        // exists.
        QCOMPARE(vetcert(certificate + QStringList{u"--pdf"_s, plain}).code, 0);
        QCOMPARE(vetcert(certificate + QStringList{u"--pdf"_s, asked, u"--profile"_s, u"office"_s}).code, 0);
        const auto exact = pdfWords(plain), moved = pdfWords(asked);
        QVERIFY(exact.size() > 20);
        QCOMPARE(moved.size(), exact.size());
        for (size_t i = 0; i < exact.size(); ++i) {
            QCOMPARE(moved[i].text, exact[i].text);
            // Each word is expected scaled about the page's top-left corner, then shifted: a word
            // at x 50, y 100 would land at 50 × 1.01 + 2 = 52.5 and 100 − 1.5 = 98.5.
            QVERIFY2(std::abs(moved[i].xMin - (exact[i].xMin * 1.01 + 2)) < 0.01 &&
                         std::abs(moved[i].yMin - (exact[i].yMin - 1.5)) < 0.01,
                     qPrintable(exact[i].text));
        }
        const Run unknown = vetcert(certificate + QStringList{u"--pdf"_s, asked, u"--profile"_s, u"nowhere"_s});
        // An unknown profile fails with exit code 1, its name given in guillemets.
        QCOMPARE(unknown.code, 1);
        QVERIFY2(unknown.err.contains(u"«nowhere»"_s), qPrintable(unknown.err));
    }

    // Rows expecting code 2 are malformed or conflicting arguments, rows expecting code 1 are
    // well-formed values out of range or inconsistent; says is text the error output must contain.
    void commandLineNamesTheField_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        const QStringList q{u"printer-profile"_s, u"--printer"_s, u"q"_s};
        QTest::newRow("offset not a number") << q + QStringList{u"--offset-x"_s, u"1.5мм"_s} << 2 << u"--offset-x"_s;
        // Offsets are kept in tenths of a millimetre, so a second decimal place is refused.
        QTest::newRow("offset two places") << q + QStringList{u"--offset-y"_s, u"1.55"_s} << 2 << u"--offset-y"_s;
        QTest::newRow("offset too far") << q + QStringList{u"--offset-y"_s, u"-60"_s} << 1 << u"сдвиг Y"_s;
        QTest::newRow("scale too large") << q + QStringList{u"--scale-x"_s, u"120"_s} << 1 << u"масштаб X"_s;
        QTest::newRow("one mark") << q + QStringList{u"--measured"_s, u"15,15"_s} << 2 << u"--measured"_s;
        QTest::newRow("mark not a number") << q + QStringList{u"--measured"_s, u"15,15;x,282"_s} << 2 << u"М2 X"_s;
        // The first mark given at the second mark's place and the second at the first's.
        QTest::newRow("marks swapped") << q + QStringList{u"--measured"_s, u"195,282;15,15"_s} << 1 << u"перепутаны"_s;
        // Measured marks together with an explicit scale are refused as two ways of giving one
        // profile.
        QTest::newRow("both ways") << q + QStringList{u"--measured"_s, u"15,15;195,282"_s, u"--scale-x"_s, u"100"_s}
                                   << 2 << u"--measured"_s;
        QTest::newRow("list and printer")
            << QStringList{u"printer-profile"_s, u"--list"_s, u"--printer"_s, u"q"_s} << 2 << u"--list"_s;
        QTest::newRow("no printer") << QStringList{u"printer-profile"_s} << 2 << u"--printer"_s;
    }
    void commandLineNamesTheField()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run r = vetcert(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // Nothing is kept for a refused profile.
        QVERIFY(!vetcert({u"printer-profile"_s, u"--list"_s}).out.contains(u"q\t"_s));
    }

    void keptThroughBackupRestoreAndMigrate()
    {
        // The backup command prints the folder it created inside this directory, read below as the
        // restore source.
        const QString backups = m_data.filePath(u"backups"_s);
        QVERIFY(QDir().mkpath(backups));
        QCOMPARE(vetcert({u"printer-profile"_s, u"--printer"_s, u"kept"_s, u"--offset-x"_s, u"1.5"_s, u"--scale-y"_s,
                          u"99.8"_s})
                     .code,
                 0);
        const Run backup = vetcert({u"backup"_s, u"--to"_s, backups});
        QVERIFY2(backup.code == 0, qPrintable(backup.err));
        const QString folder = backup.out.trimmed();
        // Changed after the backup, so only a working restore brings back 1.5.
        QCOMPARE(vetcert({u"printer-profile"_s, u"--printer"_s, u"kept"_s, u"--offset-x"_s, u"-3"_s}).code, 0);
        const Run restore = vetcert({u"restore"_s, u"--from"_s, folder});
        QVERIFY2(restore.code == 0, qPrintable(restore.err));
        const Run list = vetcert({u"printer-profile"_s, u"--printer"_s, u"kept"_s});
        // One printer queried without options prints its stored line; the unset offset y and scale
        // x show 0.0 and 100.00.
        QCOMPARE(list.out, u"kept\t1.5\t0.0\t100.00\t99.80\n"_s);

        // The records moved to another store: the profiles stay with the workstation's settings.
        const QString moved = m_data.filePath(u"moved"_s);
        QVERIFY(QDir().mkpath(moved));
        const Run migrate = vetcert({u"migrate"_s, u"--from"_s, m_data.path(), u"--to"_s, moved});
        QVERIFY2(migrate.code == 0, qPrintable(migrate.err));
        // The moved store is named with a second --data while the settings file stays the same,
        // and the profile must read back unchanged.
        const Run after = vetcert({u"--data"_s, moved, u"printer-profile"_s, u"--printer"_s, u"kept"_s});
        QCOMPARE(after.out, u"kept\t1.5\t0.0\t100.00\t99.80\n"_s);
    }

    void previewShowsTheChosenPrintersProfile()
    {
        // This case and the two after it work on the fixture's settings and reporter, not through
        // the program.
        Fixture f;
        // Profiles hold tenths of a millimetre and hundredths of a percent: 15 is +1,5 mm, -4 is
        // −0,4 mm, 10030 is 100,30 %; equal scales are shown once.
        setPrinterProfile(*f.settings, u"misaligned"_s, PrinterProfile{15, -4, 10030, 10030});
        setChosenPrinter(u"misaligned"_s);
        ReportPreview blank(wordsPage(), u"test"_s, *f.settings, f.reporter, false);
        // Only a preview told to use printer profiles names the chosen printer's profile in its
        // status.
        blank.usePrinterProfiles();
        QCOMPARE(blank.statusText().split(u'\n').first(),
                 u"Принтер «misaligned»: сдвиг +1,5 / −0,4 мм, масштаб 100,30 %"_s);
        setChosenPrinter(u"plain"_s);
        ReportPreview other(wordsPage(), u"test"_s, *f.settings, f.reporter, false);
        other.usePrinterProfiles();
        // A printer with no stored profile shows zero shift and 100 % scale.
        QCOMPARE(other.statusText().split(u'\n').first(), u"Принтер «plain»: сдвиг 0,0 / 0,0 мм, масштаб 100,00 %"_s);
        // No printer's name, no profile to keep: told, nothing opens.
        QVERIFY(!other.editPrinterProfile(QString()));
        QVERIFY(f.reporter.texts().contains(u"Принтер не выбран: поправка хранится для каждого принтера отдельно."_s));
        // A report is no blank: no profile named, none applied.
        setChosenPrinter(u"misaligned"_s);
        ReportPreview report(wordsPage(), u"test"_s, *f.settings, f.reporter, false);
        // Without usePrinterProfiles the status mentions no shift at all.
        QVERIFY(!report.statusText().contains(u"сдвиг"_s));
    }

    void profileWindowFromTheFramesPrinterChoice()
    {
        Fixture f;
        Main& frame = f.open();
        // The frame's printer action opens the chooser as a child of the frame, found here by its
        // object name.
        frame.findChild<QAction*>(u"ItemPrinter"_s)->trigger();
        auto* chooser = frame.findChild<QDialog*>(u"PrinterSetup"_s);
        QVERIFY(chooser);
        auto* printers = chooser->findChild<QComboBox*>(u"printers"_s);
        printers->setCurrentIndex(printers->findText(u"misaligned"_s));
        // The profile button opens the window for the printer selected in the combo box.
        chooser->findChild<QPushButton*>(u"printerProfile"_s)->click();
        auto* window = chooser->findChild<PrinterProfileDialog*>();
        QVERIFY(window);
        QCOMPARE(window->findChild<QLabel*>(u"printer"_s)->text(), u"Принтер «misaligned»"_s);
        window->findChild<QDoubleSpinBox*>(u"offsetY"_s)->setValue(-0.4);
        window->findChild<QDoubleSpinBox*>(u"scaleX"_s)->setValue(100.3);
        window->findChild<QPushButton*>(u"save"_s)->click();
        // Only the two changed fields differ from none: −0.4 mm is −4 and 100.3 % is 10030, while
        // offset x and scale down stay 0 and 10000.
        QCOMPARE(printerProfile(*f.settings, u"misaligned"_s), (PrinterProfile{0, -4, 10030, 10000}));
        chooser->reject();
    }

    void profileWindowFromThePrintDialog()
    {
        Fixture f;
        // plain is chosen first, so the dialog must switch printers for the misaligned profile to
        // be used.
        setChosenPrinter(u"plain"_s);
        const auto doc = wordsPage();
        ReportPreview preview(doc, u"test"_s, *f.settings, f.reporter, false);
        preview.usePrinterProfiles();
        preview.show();
        // print opens a QPrintDialog as a child of the preview, found and driven below.
        preview.print();
        auto* dialog = preview.findChild<QPrintDialog*>();
        QVERIFY(dialog);
        auto* printers = dialog->findChild<QComboBox*>(u"printers"_s);
        QVERIFY(printers);
        printers->setCurrentIndex(printers->findText(u"misaligned"_s));
        auto* button = dialog->findChild<QPushButton*>(u"printerProfile"_s);
        QVERIFY(button);
        button->click();
        auto* window = dialog->findChild<PrinterProfileDialog*>();
        QVERIFY(window);
        QCOMPARE(window->findChild<QLabel*>(u"printer"_s)->text(), u"Принтер «misaligned»"_s);

        // Where the uncorrected printer puts the marks, as typed from a ruler.
        const auto& marks = calibrationMarks();
        // Nominal mark positions put through the queue filter's error; a mark at x 15 would read
        // 15 × 1.003 + 1.5 = 16.545.
        const double typed[4] = {marks[0].at.x() * kScaleX + kShiftX, marks[0].at.y() * kScaleY + kShiftY,
                                 marks[1].at.x() * kScaleX + kShiftX, marks[1].at.y() * kScaleY + kShiftY};
        const char16_t* names[4] = {u"m1x", u"m1y", u"m2x", u"m2y"};
        for (int i = 0; i < 4; ++i) {
            auto* box = window->findChild<QDoubleSpinBox*>(QString::fromUtf16(names[i]));
            QVERIFY(box);
            box->setValue(typed[i]);
        }
        // compute turns the four readings into the same offsets and scales the command line
        // printed for this error.
        window->findChild<QPushButton*>(u"compute"_s)->click();
        QCOMPARE(window->findChild<QDoubleSpinBox*>(u"offsetX"_s)->value(), -1.5);
        QCOMPARE(window->findChild<QDoubleSpinBox*>(u"offsetY"_s)->value(), 0.8);
        QCOMPARE(window->findChild<QDoubleSpinBox*>(u"scaleX"_s)->value(), 99.70);
        QCOMPARE(window->findChild<QDoubleSpinBox*>(u"scaleY"_s)->value(), 100.20);
        window->findChild<QPushButton*>(u"save"_s)->click();
        // Saving stores them in tenths of a millimetre and hundredths of a percent.
        QCOMPARE(printerProfile(*f.settings, u"misaligned"_s), (PrinterProfile{-15, 8, 9970, 10020}));

        // Printed on the printer chosen in the dialog, through its profile: the words land where they belong.
        dialog->accept();
        QVERIFY(
            preview.statusText().startsWith(u"Принтер «misaligned»: сдвиг −1,5 / +0,8 мм, масштаб 99,70 / 100,20 %"_s));
        const QString printed = m_data.filePath(u"preview.pdf"_s);
        // The job from the misaligned queue, compared below with an exact PDF of the same page.
        QVERIFY2(m_listener.take(printed), qPrintable(m_cups.errorLog()));
        const QString exact = m_data.filePath(u"preview-exact.pdf"_s);
        QVERIFY(writePdf(*doc, exact));
        const QString differs = compareWords(exact, printed, 0.1);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }
};

// QTEST_MAIN creates a QApplication, which the widget cases need.
QTEST_MAIN(TestPrinterLoop)
#include "tst_printerloop.moc"
