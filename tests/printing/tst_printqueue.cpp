// SPDX-License-Identifier: GPL-3.0-or-later
// Printing through a real print queue: a private cupsd started by the test, a raw queue to a
// socket listener of the test's own. What arrives is read back with pdftotext -bbox.
#include "printing/pdfwords.h"
#include "printing/privatecups.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace vetcert::test;

namespace {

// code stays -1 when the process times out or does not exit normally. err is then empty on a
// timeout and holds stderr otherwise.
struct Run
{
    int code = -1;
    QString err;
};

// Runs the built binary and waits up to 120 s. On timeout it returns at once with code -1 and no
// stderr, leaving the QProcess to be destroyed with the process still running.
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

/// Takes one connection and keeps what it sends until it closes.
class Listener : public QObject
{
public:
    QTcpServer server;
    // Every accepted socket appends to this one buffer. closed becomes true at the first
    // disconnect.
    QByteArray received;
    bool closed = false;

    // The handlers are connected before listening, so no early connection is missed. Port 0 lets
    // the system pick a free port, read later through serverPort(). Returns false if listening
    // fails.
    bool listen()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] { received += s->readAll(); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                // Bytes still buffered at disconnect are read before closed is set, so a test that
                // stops waiting on closed sees the whole stream.
                received += s->readAll();
                closed = true;
            });
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
};

} // namespace

// All test functions share one private cupsd, one temporary data folder and one certificate number
// taken from the exported demo data.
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
        // The whole test case is skipped, not failed, when no private cupsd can be started, with
        // the reason as the skip message.
        if (!m_cups.start(&why))
            QSKIP(qPrintable(why));
        const Run demo = runVetcert({u"--data"_s, m_data.path(), u"demo-data"_s, u"--certificates"_s, u"3"_s});
        QVERIFY2(demo.code == 0, qPrintable(demo.err));
        QProcess exp;
        exp.start(QStringLiteral(VETCERT_BINARY), {u"--data"_s, m_data.path(), u"export"_s, u"--file"_s, u"FORMA3"_s});
        QVERIFY(exp.waitForFinished(60000));
        // The export's output is split on CRLF. The number is the second comma-separated field of
        // the second line, so a line "a,42,b" would give "42".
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
        // The queue name includes the listener's port, so each data row adds its own queue aimed
        // at its own listener.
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
        // Polls every 50 ms, for up to 60 s, until cupsd closes the socket. On timeout the cupsd
        // error log becomes the failure message.
        while (!listener.closed && t.elapsed() < 60000)
            QTest::qWait(50);
        QVERIFY2(listener.closed, qPrintable(m_cups.errorLog()));
        // A raw queue passes the program's bytes through unchanged, so they must begin with the
        // PDF header.
        QVERIFY(listener.received.startsWith("%PDF"));

        const QString direct = m_data.filePath(command + u".pdf"_s);
        const Run written = runVetcert(args + QStringList{u"--pdf"_s, direct});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        const QString queued = m_data.filePath(command + u"-queued.pdf"_s);
        QFile out(queued);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(listener.received);
        out.close();
        // Both PDFs go through pdftotext word boxes. More than 20 words keeps the comparison from
        // passing on a near-empty page. Each word must match in text and in xMin and yMin within
        // 0.2.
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
        // The margin width is given in points, 12 pt being 4.23 mm. Without cups-pdf installed the
        // test is skipped.
        if (!writeCupsPdfPpd(ppd, 12))
            QSKIP("printer-driver-cups-pdf is not installed");
        QString why;
        QVERIFY2(m_cups.addQueue(u"margins"_s, u"cups-pdf:/"_s, ppd, &why), qPrintable(why));

        const QStringList args{u"--data"_s, m_data.path(), u"print-certificate"_s, u"--number"_s, m_number};
        CupsPdfOutput output;
        const Run printed = runVetcert(args + QStringList{u"--printer"_s, u"margins"_s});
        QVERIFY2(printed.code == 0, qPrintable(printed.err));
        // The job must be finished before its output is collected into the data folder.
        QVERIFY2(m_cups.waitIdle(60000), qPrintable(m_cups.errorLog()));
        const QString queued = m_data.filePath(u"margins.pdf"_s);
        QVERIFY2(output.take(queued), qPrintable(m_cups.errorLog()));

        const QString direct = m_data.filePath(u"direct.pdf"_s);
        const Run written = runVetcert(args + QStringList{u"--pdf"_s, direct});
        QVERIFY2(written.code == 0, qPrintable(written.err));
        // cups-pdf's glyphs are bitmaps pdftotext cannot read: compare the ink of every value.
        const GrayImage a = renderFirstPage(direct, m_data.filePath(u"direct"_s));
        const GrayImage b = renderFirstPage(queued, m_data.filePath(u"queued"_s));
        QVERIFY(a.width > 0 && a.width == b.width && a.height == b.height);
        const auto words = pdfWords(direct);
        QVERIFY(words.size() > 20);
        for (const PdfWord& w : words) {
            // Tight around the word: a neighbour's ink must not count.
            const QRectF area(w.xMin - 0.3, w.yMin - 0.3, w.xMax - w.xMin + 0.6, w.yMax - w.yMin + 0.6);
            const QRectF inkA = a.ink(area), inkB = b.ink(area);
            QVERIFY2(!inkA.isEmpty() && !inkB.isEmpty(), qPrintable(w.text));
            // The ink's top-left in the queued page must sit within 0.2 of the direct one. The
            // declared unprintable edges must not shift the content.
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
        // An unknown queue must make the program exit with code 1 and name the queue in its error
        // output.
        const Run r =
            runVetcert({u"--data"_s, m_data.path(), u"print-calibration"_s, u"--printer"_s, u"nosuchqueue"_s});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"nosuchqueue"_s), qPrintable(r.err));
    }
};

QTEST_MAIN(TestPrintQueue)
#include "tst_printqueue.moc"
