// SPDX-License-Identifier: GPL-3.0-or-later
// The commands' application draws without a display: a program set up as they are writes a PDF
// with neither DISPLAY nor QT_QPA_PLATFORM in its environment, and pdftotext finds the text in it.
#include "support/popplertool.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestCliSetup : public QObject
{
    Q_OBJECT

private slots:
    void drawsPdfWithoutADisplay()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(u"probe.pdf"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
            env.remove(name);
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(VETCERT_PDFPROBE), {pdf, u"Удостоверение"_s});
        QVERIFY(probe.waitForFinished(60000));
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QVERIFY2(probe.exitCode() == 0, qPrintable(err));
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).remove(u'\r').split(u'\n'),
                 (QStringList{u"offscreen"_s, u"Liberation Sans"_s, QString()}));

        QString error;
        const QString html = QString::fromUtf8(vetcert::test::popplerOutput(
            u"pdftotext"_s, {u"-bbox"_s, vetcert::test::popplerPath(pdf), u"-"_s}, &error));
        QVERIFY2(!html.isEmpty(), qPrintable(error));
        QCOMPARE(html.count(u"<page "_s), 1);
        static const QRegularExpression wordRe(
            uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">Удостоверение</word>)re"_s);
        const QRegularExpressionMatch m = wordRe.match(html);
        QVERIFY2(m.hasMatch(), qPrintable(html));
        // Where the layout put it (30 mm, 40 mm): the substituted face has the ascent the layout assumes.
        constexpr double mmPerPt = 25.4 / 72;
        QVERIFY2(qAbs(m.captured(1).toDouble() * mmPerPt - 30.0) <= 0.2, qPrintable(m.captured(1)));
        QVERIFY2(qAbs(m.captured(2).toDouble() * mmPerPt - 40.0) <= 0.2, qPrintable(m.captured(2)));
    }
};

QTEST_GUILESS_MAIN(TestCliSetup)
#include "tst_clisetup.moc"
