// SPDX-License-Identifier: GPL-3.0-or-later
// The blank's picture in a build without Qt PDF: PNG and JPEG are taken as always; a PDF is refused with
// the advice to save the blank as PNG or JPEG, and the blank kept before stays in force.
#include "certprint/blankpicture.h"
#include "printing/syntheticblank.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestBlankWithoutPdf : public QObject
{
    Q_OBJECT
private slots:
    void import_data()
    {
        QTest::addColumn<QString>("file");      // written by the test into its folder
        QTest::addColumn<QString>("extension"); // of the picture kept, empty when refused
        QTest::newRow("PNG") << u"blank.png"_s << u"PNG"_s;
        QTest::newRow("JPEG") << u"blank.jpg"_s << u"JPG"_s;
        QTest::newRow("PDF") << u"blank.pdf"_s << QString();
        QTest::newRow("PDF named .png") << u"scan.png"_s << QString();
    }
    void import()
    {
        QFETCH(QString, file);
        QFETCH(QString, extension);
        QVERIFY(!BlankPicture::readsPdf());
        QTemporaryDir data, sources;
        const QString path = sources.filePath(file);
        if (file.endsWith(u".pdf"_s) || file.startsWith(u"scan"_s))
            QVERIFY(writeSyntheticBlankPdf(path));
        else
            QVERIFY(syntheticBlank(150).save(path, file.endsWith(u".jpg"_s) ? "JPG" : "PNG"));

        // A blank kept before, to be replaced or to stay.
        const QString kept = sources.filePath(u"kept.png"_s);
        QVERIFY(writeSyntheticBlankPng(kept, 100));
        BlankPicture blank(data.path(), 7);
        QString error;
        QVERIFY2(blank.import(kept, &error), qPrintable(error));
        const QByteArray keptInfo = fileBytes(blank.infoPath());

        const bool taken = blank.import(path, &error);
        QCOMPARE(taken, !extension.isEmpty());
        BlankPicture loaded(data.path(), 7);
        QCOMPARE(loaded.load(nullptr), BlankPicture::Load::Loaded);
        if (taken) {
            QCOMPARE(QFileInfo(loaded.picturePath()).fileName(), u"BLANK7.%1"_s.arg(extension));
            QCOMPARE(fileBytes(loaded.picturePath()), fileBytes(path));
            return;
        }
        QVERIFY2(
            error.startsWith(u"Не удалось загрузить изображение бланка из «%1»"_s.arg(QDir::toNativeSeparators(path))),
            qPrintable(error));
        QVERIFY2(error.contains(u"в PDF в этой сборке программы не читается"_s) &&
                     error.contains(u"сохраните бланк как PNG или JPEG"_s),
                 qPrintable(error));
        // The kept blank is untouched and nothing else was left beside the data.
        QCOMPARE(fileBytes(blank.infoPath()), keptInfo);
        QCOMPARE(QFileInfo(loaded.picturePath()).fileName(), u"BLANK7.PNG"_s);
        QCOMPARE(fileBytes(loaded.picturePath()), fileBytes(kept));
        QCOMPARE(QDir(data.path()).entryList(QDir::Files, QDir::Name), (QStringList{u"BLANK7.INI"_s, u"BLANK7.PNG"_s}));
    }

    void otherFilesNameOnlyPngAndJpeg()
    {
        QTemporaryDir data;
        const QString text = data.filePath(u"notes.txt"_s);
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("Выдано\n") > 0);
        f.close();
        BlankPicture blank(data.path(), 1);
        QString error;
        QVERIFY(!blank.import(text, &error));
        QVERIFY2(error.endsWith(u"это не изображение PNG или JPEG"_s), qPrintable(error));
    }
};

QTEST_MAIN(TestBlankWithoutPdf)
#include "tst_blankwithoutpdf.moc"
