// SPDX-License-Identifier: GPL-3.0-or-later
// Printing through a real print queue: a private cupsd started by the test, a raw queue to a
// socket listener of the test's own. What arrives is read back with pdftotext -bbox.
#include "printing/pdfwords.h"
#include "printing/privatecups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert::test;

namespace {

struct Run
{
    int code = -1;
    QString err;
};

Run runVetcert(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), args);
    Run r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

/// An 8-bit grey raster of a PDF's first page at 600 dpi (pdftoppm -gray, binary PGM).
struct GrayImage
{
    int width = 0, height = 0;
    QByteArray pixels;
    static constexpr double kDpi = 600;

    /// The box of the dark pixels within an area, in mm; empty when there are none.
    QRectF ink(const QRectF& mm) const
    {
        const auto px = [](double v) { return int(v / 25.4 * kDpi); };
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = std::max(0, px(mm.top())); y < std::min(height, px(mm.bottom())); ++y)
            for (int x = std::max(0, px(mm.left())); x < std::min(width, px(mm.right())); ++x)
                if (uchar(pixels[qsizetype(y) * width + x]) < 128) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        if (x1 < 0)
            return {};
        const auto mmOf = [](int p) { return p * 25.4 / kDpi; };
        return QRectF(QPointF(mmOf(x0), mmOf(y0)), QPointF(mmOf(x1 + 1), mmOf(y1 + 1)));
    }
};

GrayImage render(const QString& pdf, const QString& prefix)
{
    GrayImage img;
    QProcess p;
    p.start(u"pdftoppm"_s,
            {u"-gray"_s, u"-r"_s, u"600"_s, u"-singlefile"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, prefix});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return img;
    QFile f(prefix + u".pgm"_s);
    if (!f.open(QIODevice::ReadOnly))
        return img;
    const QByteArray data = f.readAll();
    // "P5\n<width> <height>\n255\n" and the pixels.
    const QList<QByteArray> head = data.left(64).split('\n');
    if (head.size() < 4 || head[0] != "P5")
        return img;
    const QList<QByteArray> size = head[1].split(' ');
    img.width = size.value(0).toInt();
    img.height = size.value(1).toInt();
    img.pixels = data.mid(head[0].size() + head[1].size() + head[2].size() + 3);
    if (img.pixels.size() < qsizetype(img.width) * img.height)
        img.width = img.height = 0;
    return img;
}

/// Takes one connection and keeps what it sends until it closes.
class Listener : public QObject
{
public:
    QTcpServer server;
    QByteArray received;
    bool closed = false;

    bool listen()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                received += s->readAll();
                closed = true;
            });
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
};

} // namespace

class TestPrintQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    PrivateCups m_cups;
    QString m_number;

private slots:
    void initTestCase()
    {
        QString why;
        if (!m_cups.start(&why))
            QSKIP(qPrintable(why));
        const Run demo = runVetcert({u"--data"_s, m_data.path(), u"demo-data"_s, u"--certificates"_s, u"3"_s});
        QVERIFY2(demo.code == 0, qPrintable(demo.err));
        QProcess exp;
        exp.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, m_data.path(), u"export"_s, u"--file"_s, u"FORMA3"_s});
        QVERIFY(exp.waitForFinished(60000));
        const QStringList lines = QString::fromUtf8(exp.readAllStandardOutput()).split(u"\r\n"_s);
        QVERIFY(lines.size() > 1);
        m_number = lines[1].section(u',', 1, 1);
    }

    void rawQueueReceivesTheProgramsPdf_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("certificate") << u"print-certificate"_s;
        QTest::newRow("calibration") << u"print-calibration"_s;
    }
    void rawQueueReceivesTheProgramsPdf()
    {
        QFETCH(QString, command);
        Listener listener;
        QVERIFY(listener.listen());
        const QString queue = u"raw"_s + QString::number(listener.server.serverPort());
        QString why;
        QVERIFY2(m_cups.addQueue(queue, u"socket://127.0.0.1:%1"_s.arg(listener.server.serverPort()), QString(), &why),
                 qPrintable(why));
        QStringList args{u"--data"_s, m_data.path(), command};
        if (command == u"print-certificate"_s)
            args << u"--number"_s << m_number << u"--shift-x"_s << u"1.5"_s;
        const Run printed = runVetcert(args + QStringList{u"--printer"_s, queue});
        QVERIFY2(printed.code == 0, qPrintable(printed.err));
        QElapsedTimer t;
        t.start();
        while (!listener.closed && t.elapsed() < 60000)
            QTest::qWait(50);
        QVERIFY2(listener.closed, qPrintable(m_cups.errorLog()));
        QVERIFY(listener.received.startsWith("%PDF"));

        const QString direct = m_data.filePath(command + u".pdf"_s);
        const Run written = runVetcert(args + QStringList{u"--pdf"_s, direct});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        const QString queued = m_data.filePath(command + u"-queued.pdf"_s);
        QFile out(queued);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(listener.received);
        out.close();
        const auto expected = pdfWords(direct);
        const auto got = pdfWords(queued);
        QVERIFY(expected.size() > 20);
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].text, expected[i].text);
            QVERIFY2(std::abs(got[i].xMin - expected[i].xMin) <= 0.2 && std::abs(got[i].yMin - expected[i].yMin) <= 0.2,
                     qPrintable(got[i].text));
        }
    }

    void cupsPdfQueueWithMarginsKeepsPositions()
    {
        // A printer whose PPD declares 4.23 mm (12 pt) unprintable edges all round.
        const QString ppd = m_cups.folder() + u"/margins.ppd"_s;
        QFile in(u"/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"_s);
        if (!in.open(QIODevice::ReadOnly))
            QSKIP("printer-driver-cups-pdf is not installed");
        QString text = QString::fromUtf8(in.readAll());
        text.replace(QRegularExpression(u"\\*HWMargins:[^\\n]*"_s), u"*HWMargins: 12 12 12 12"_s);
        text.replace(QRegularExpression(u"\\*ImageableArea A4/A4:[^\\n]*"_s),
                     u"*ImageableArea A4/A4: \"12 12 583 830\""_s);
        QFile out(ppd);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
        out.close();
        QString why;
        QVERIFY2(m_cups.addQueue(u"margins"_s, u"cups-pdf:/"_s, ppd, &why), qPrintable(why));

        // cups-pdf writes into the PDF folder of the job's user.
        const QDir outDir(QDir::homePath() + u"/PDF"_s);
        const bool hadDir = outDir.exists();
        const QStringList before = outDir.entryList(QDir::Files);
        const QStringList args{u"--data"_s, m_data.path(), u"print-certificate"_s, u"--number"_s, m_number};
        const Run printed = runVetcert(args + QStringList{u"--printer"_s, u"margins"_s});
        QVERIFY2(printed.code == 0, qPrintable(printed.err));
        QVERIFY2(m_cups.waitIdle(60000), qPrintable(m_cups.errorLog()));
        QStringList made = outDir.entryList(QDir::Files);
        for (const QString& old : before)
            made.removeAll(old);
        QCOMPARE(made.size(), 1);
        const QString queued = m_data.filePath(u"margins.pdf"_s);
        QVERIFY(QFile::copy(outDir.filePath(made[0]), queued));
        QFile::remove(outDir.filePath(made[0]));
        if (!hadDir)
            QDir().rmdir(outDir.path());

        const QString direct = m_data.filePath(u"direct.pdf"_s);
        const Run written = runVetcert(args + QStringList{u"--pdf"_s, direct});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        // cups-pdf's glyphs are bitmaps pdftotext cannot read: compare the ink of every value.
        const GrayImage a = render(direct, m_data.filePath(u"direct"_s));
        const GrayImage b = render(queued, m_data.filePath(u"queued"_s));
        QVERIFY(a.width > 0 && a.width == b.width && a.height == b.height);
        const auto words = pdfWords(direct);
        QVERIFY(words.size() > 20);
        for (const PdfWord& w : words) {
            // Tight around the word: a neighbour's ink must not count.
            const QRectF area(w.xMin - 0.3, w.yMin - 0.3, w.xMax - w.xMin + 0.6, w.yMax - w.yMin + 0.6);
            const QRectF inkA = a.ink(area), inkB = b.ink(area);
            QVERIFY2(!inkA.isEmpty() && !inkB.isEmpty(), qPrintable(w.text));
            QVERIFY2(std::abs(inkA.left() - inkB.left()) <= 0.2 && std::abs(inkA.top() - inkB.top()) <= 0.2,
                     qPrintable(u"%1: %2,%3 against %4,%5"_s.arg(w.text)
                                    .arg(inkB.left())
                                    .arg(inkB.top())
                                    .arg(inkA.left())
                                    .arg(inkA.top())));
        }
    }

    void unknownQueueFails()
    {
        const Run r =
            runVetcert({u"--data"_s, m_data.path(), u"print-calibration"_s, u"--printer"_s, u"nosuchqueue"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"nosuchqueue"_s), qPrintable(r.err));
    }
};

QTEST_MAIN(TestPrintQueue)
#include "tst_printqueue.moc"
