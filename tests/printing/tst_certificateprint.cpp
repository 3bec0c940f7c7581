// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a certificate onto the blank: real PDF files read back with pdftotext -bbox.
//
// Reference points: a left-aligned value starts at X; a centred one has its middle at X + W/2; the
// day and year boxes are as wide as "00", so a two-digit value starts at X too. Every value's yMin
// is its Y (the top of the font's ascent, see tst_reportplacement).
#include "certprint/certificatesource.h"
#include "data/store.h"
#include "printing/pdfwords.h"
#include "report/fonts.h"
#include "report/reportproduction.h"
#include "support/storefixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;
using namespace vetcert;
using namespace vetcert::test;

namespace {

// Allowed gap in millimetres between a word's measured box edge and its expected reference point.
constexpr double kTolerance = 0.2;

// One word for every printed value, so that pdftotext reports each as one box.
const QHash<QString, QString> kValues{
    {u"FR3:Z1"_s, u"Zodin"_s},        {u"FR3:Z2"_s, u"Zdva"_s},
    {u"FR3:Z3"_s, u"Ztri"_s},         {u"FR3:DAY"_s, u"5"_s},
    {u"FR3:MES"_s, u"марта"_s},       {u"FR3:GOD"_s, u"13"_s},
    {u"FR3:S1"_s, u"Sodin"_s},        {u"FR3:S2"_s, u"Poluchatel"_s},
    {u"FR3:S7"_s, u"Sem"_s},          {u"FR3:S8"_s, u"Vosem"_s},
    {u"FR3:S9"_s, u"Devyat"_s},       {u"FR3:S10"_s, u"Desyat"_s},
    {u"FR3:S11"_s, u"Odinnadcat"_s},  {u"FR3:S121"_s, u"Dvenadcat"_s},
    {u"FR3:S13"_s, u"Trinadcat"_s},   {u"FR3:S141"_s, u"Chetyrnadcat"_s},
    {u"FR3:S151"_s, u"Pyatnadcat"_s}, {u"FR3:S17"_s, u"Semnadcat"_s},
    {u"FR3:S18"_s, u"Vosemnadcat"_s}, {u"FR3:S19"_s, u"Devyatnadcat"_s},
    {u"FR3:DAYDST"_s, u"17"_s},       {u"FR3:MESDST"_s, u"мая"_s},
    {u"FR3:GODDST"_s, u"14"_s},       {u"FR3:P1"_s, u"Poluchil"_s},
    {u"FR3:P3"_s, u"Inspektor"_s},    {u"FR3:P4"_s, u"Chetvertaya"_s},
    {u"FR3:P2"_s, u"Vtoraya"_s},      {u"FR3:NFORM"_s, u"555"_s},
};
// What a value prints as, where that differs from the stored text.
QString printed(const QString& source)
{
    // The day box is as wide as "00", so the stored "5" is printed zero-padded as "05".
    if (source == u"FR3:DAY"_s)
        return u"05"_s;
    // The Z5 and Z6 controls are not taken from the record: their texts come from the values that
    // valuesFor() passes to the run, and the control's source is matched here.
    if (source == u"Z5"_s)
        return u"Zpyat"_s;
    if (source == u"Z6"_s)
        return u"Zshest"_s;
    // Every other source prints exactly its stored text; a source not in kValues gives an empty
    // string, which no word in the PDF matches.
    return kValues.value(source);
}

/// A store with certificates and a settings record, printed to PDF in-process as the command does.
struct PrintFixture : StoreFixture
{
    // Every helper below opens and closes its file group through this one context over the
    // fixture's store.
    Context ctx{*store, u"test"_s};

    // Inserts one Forma3 record from field-name to text pairs. It returns false if the group does
    // not open, if any field rejects its text (setFromText returns a non-empty message) or if the
    // insert does not report Ok.
    bool addCertificate(QHash<QString, QString> fields)
    {
        if (!ctx.openGroup(FileId::Forma3))
            return false;
        DataFile& f = ctx.file(FileId::Forma3);
        f.prime();
        const RecordRef rec = f.buffer();
        // fieldIndex resolves each key such as "FR3:NFORM" in the record definition; an empty
        // result from setFromText means the text was accepted.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            if (!rec.setFromText(rec.def().fieldIndex(it.key()), it.value()).isEmpty())
                return false;
        // The insert status is kept before the group is closed, so the caller gets the insert's
        // result even though the close always runs.
        const bool ok = f.insert() == Status::Ok;
        ctx.closeGroup(FileId::Forma3);
        return ok;
    }
    /// Changes the first settings record.
    bool changeSettings(const std::function<void(Last&)>& change)
    {
        // Opening the group can fail, and then nothing is changed.
        if (!ctx.openGroup(FileId::Last))
            return false;
        DataFile& f = ctx.file(FileId::Last);
        // The first record in stored order is the one changed. With no record, next() fails, the
        // callback is not called and false is returned.
        bool ok = f.setOrderStart(kStoredOrder) == Status::Ok && f.next() == Status::Ok;
        if (ok) {
            // The callback edits the file's current record in place, and update() writes it back.
            change(f.record<Last>());
            ok = f.update() == Status::Ok;
        }
        ctx.closeGroup(FileId::Last);
        return ok;
    }
    // Removes every settings record, leaving the file empty. It returns true when the file ends up
    // empty, including when it was empty already.
    bool removeSettings()
    {
        if (!ctx.openGroup(FileId::Last))
            return false;
        DataFile& f = ctx.file(FileId::Last);
        bool ok = true;
        // Each pass starts again from the first stored record after a removal. The loop ends when
        // next() finds nothing or a removal fails.
        while (ok && f.setOrderStart(kStoredOrder) == Status::Ok && f.next() == Status::Ok)
            ok = f.remove() == Status::Ok;
        ctx.closeGroup(FileId::Last);
        return ok;
    }
    // Builds a certificate run from the store and values, then renders its layout to the PDF path
    // with the fixture's reporter. If builtIn is given, it receives whether the run's source fell
    // back to the built-in positions.
    RunOutcome print(const CertificateValues& values, const QString& pdf, bool* builtIn = nullptr)
    {
        CertificateRun run = makeCertificateRun(*store, values);
        // Only the layout is moved into the renderer; run.source is still used below, so it must
        // outlive this call.
        const RunOutcome outcome = runReportToPdf(std::move(run.layout), *run.source, pdf, reporter).outcome;
        if (builtIn)
            *builtIn = run.source->usedBuiltIn();
        return outcome;
    }
};

// Shifts are in tenths of a millimetre, so -50 and 25 mean -5.0 mm and +2.5 mm.
CertificateValues valuesFor(qint64 nform, Tenths shiftX = 0, Tenths shiftY = 0)
{
    CertificateValues v;
    v.nform = nform;
    v.shiftX = shiftX;
    v.shiftY = shiftY;
    // Fixed texts for the two controls that take their text from the values rather than the
    // record; printed() maps Z5 and Z6 to them.
    v.z5 = u"Zpyat"_s;
    v.z6 = u"Zshest"_s;
    return v;
}

// Settings unlike the built-in positions, so that a value found at its place was placed by them.
PrintSettings testSettings()
{
    // Each position gets its own offset, cycling by index. For i = 7, x grows by 13 + 2*7 = 27
    // tenths (2.7 mm) and y by 21 + 1*3 = 24 tenths (2.4 mm). A value found at its moved place
    // therefore came from these settings.
    PrintSettings s = PrintSettings::builtIn();
    for (int i = 0; i < kSettingsPairs; ++i) {
        s.at[size_t(i)].x += 13 + (i % 5) * 7;
        s.at[size_t(i)].y += 21 + (i % 3) * 3;
    }
    return s;
}

// The reference point of one control as the test expects to find it on the sheet.
struct Expected
{
    double x, y; // mm: the reference point (see the top of the file)
    bool centred;
};

// A control with pair < 0 always uses its own built-in place and ignores the settings. Otherwise
// its settings pair gives the point. For a centred control, x moves on by half the built-in width:
// at.x 1005 and w 770 give 1005 + 385 = 1390 tenths, 139.0 mm. The y value adds the control's
// c.below offset and the shift.
Expected expectedPlace(const CertificateControl& c, const PrintSettings& s, Tenths shiftX = 0, Tenths shiftY = 0)
{
    const SheetPoint at = c.pair < 0 ? SheetPoint{c.builtIn.x, c.builtIn.y} : s.at[size_t(c.pair)];
    const bool centred = c.align == ReportAlign::Center;
    const Tenths x = at.x + shiftX + (centred ? c.builtIn.w / 2 : 0);
    return {toMm(x), toMm(at.y + c.below + shiftY), centred};
}

// Whether there is ink within 0.1 mm of a point.
bool dark(const GrayImage& image, double xMm, double yMm)
{
    // A 0.2 mm square centred on the point is searched; ink() gives an empty rectangle when
    // nothing in it is inked.
    return !image.ink(QRectF(xMm - 0.1, yMm - 0.1, 0.2, 0.2)).isEmpty();
}

// Runs the built command-line binary and waits up to two minutes. A crashed or abnormally ended
// process gives code -1; stderr is returned as text for failure messages.
QString vetcertCli(const QStringList& args, int* code)
{
    QProcess p;
    p.start(QStringLiteral(VETCERT_BINARY), args);
    p.waitForFinished(120000);
    *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardError());
}

} // namespace

// Qt Test runs the private slots in their declared order on one object. Changes made to m_fx's
// settings by one slot (unusedPositionFieldsChangeNothing) stay in force for the slots after it.
class TestCertificatePrint : public QObject
{
    Q_OBJECT

    PrintFixture m_fx;
    // Words of table.pdf, printed once with testSettings(); several slots compare against them.
    std::vector<PdfWord> m_words;

private slots:
    void initTestCase();
    void installedSettingsRecord();
    void valuesAtSettingsPositions_data();
    void valuesAtSettingsPositions();
    void shiftMovesEveryValue();
    void cutsAndNumberFormats();
    void issuerLinesKeepSevenPoints();
    void unusedPositionFieldsChangeNothing();
    void certificatesOfOneNumberInPermitOrder();
    void emptySettingsFileUsesBuiltInPositions();
    void commandLine();
    void calibrationCrossesAtPositions();
};

// Font substitution has to be in place before printing so that the report's font resolves. The
// store then gets the test positions in its first settings record and one certificate numbered
// 555.
void TestCertificatePrint::initTestCase()
{
    installFontSubstitutions();
    QVERIFY(m_fx.changeSettings([](Last& rec) { testSettings().toRecord(rec); }));
    QVERIFY(m_fx.addCertificate(kValues));
    const QString pdf = m_fx.dir.filePath(u"table.pdf"_s);
    // 555 matches the FR3:NFORM value in kValues, so exactly that certificate is printed.
    QCOMPARE(m_fx.print(valuesFor(555), pdf), RunOutcome::Done);
    QString error;
    m_words = pdfWords(pdf, &error);
    // An empty word list means pdftotext failed or found nothing; error holds the reason.
    QVERIFY2(!m_words.empty(), qPrintable(error));
}

void TestCertificatePrint::installedSettingsRecord()
{
    // A new LAST.DAT holds the installed record: the built-in positions and "Arial Cyr" 9 pt bold.
    StoreFixture fx;
    Context ctx(*fx.store, u"test"_s);
    QVERIFY(ctx.openGroup(FileId::Last));
    DataFile& f = ctx.file(FileId::Last);
    // A freshly made store holds exactly one settings record.
    QCOMPARE(f.count(), 1);
    QCOMPARE(f.setOrderStart(0), Status::Ok); // LAS:K1: the record has a key entry, so the list shows it
    QCOMPARE(f.next(), Status::Ok);
    const Last installed = f.record<Last>();
    // The installed record is numbered 1 and its positions equal the built-in table exactly.
    QCOMPARE(installed.NFORM.scaled(), 1);
    QCOMPARE(installed.NAME.toString().trimmed(), u"Настройка по умолчанию"_s);
    QVERIFY(PrintSettings::fromRecord(installed) == PrintSettings::builtIn());
    // Fields outside the position pairs are zero in the installed record.
    QCOMPARE(installed.AXZ4.scaled(), 0);
    QCOMPARE(installed.AXF251.scaled(), 0);
    QCOMPARE(installed.CHARSET, 204);
    ctx.closeGroup(FileId::Last);
    // Creating and reading the fresh store reported no messages.
    QVERIFY(fx.reporter.messages().empty());

    // The same file imported by the command line gives the same record.
    int code = -1;
    // The resources CSV lies two levels above the test data directory.
    const QString csv = QStringLiteral(VETCERT_TEST_DATA) + u"/../../resources/data/LAST.csv"_s;
    // Importing into the same store adds a second record beside the installed one, hence count 2
    // below.
    const QString err = vetcertCli({u"--data"_s, fx.dir.path(), u"import"_s, u"--file"_s, u"LAST"_s, csv}, &code);
    QVERIFY2(code == 0, qPrintable(err));
    QVERIFY(ctx.openGroup(FileId::Last));
    QCOMPARE(f.count(), 2);
    QCOMPARE(f.setOrderStart(kStoredOrder), Status::Ok);
    QCOMPARE(f.next(), Status::Ok);
    // The second record in stored order is the imported one; it must equal the installed record
    // field by field.
    QCOMPARE(f.next(), Status::Ok);
    // The installed values are wrapped in an AnyRecord so that sameValues can compare them with
    // the file's buffer.
    AnyRecord first(FileId::Last);
    first.as<Last>() = installed;
    QVERIFY(first.ref().sameValues(f.buffer()));
    ctx.closeGroup(FileId::Last);
}

void TestCertificatePrint::valuesAtSettingsPositions_data()
{
    QTest::addColumn<int>("control");
    const auto& controls = certificateControls();
    // The count is fixed at 29, so adding or removing a control makes this test fail here.
    QCOMPARE(int(controls.size()), 29);
    for (int i = 0; i < int(controls.size()); ++i)
        QTest::newRow(qPrintable(QString::fromUtf16(controls[size_t(i)].source))) << i;
}

void TestCertificatePrint::valuesAtSettingsPositions()
{
    QFETCH(int, control);
    const CertificateControl& c = certificateControls()[size_t(control)];
    // Each printed value must appear exactly once in table.pdf, or its place cannot be told.
    const auto found = wordsNamed(m_words, printed(QString::fromUtf16(c.source)));
    QCOMPARE(found.size(), size_t(1));
    const Expected e = expectedPlace(c, testSettings());
    const PdfWord& w = found.front();
    // A centred value is measured at the middle of its box and a left-aligned one at its left
    // edge, as the header describes.
    const double x = e.centred ? (w.xMin + w.xMax) / 2 : w.xMin;
    QVERIFY2(std::abs(x - e.x) <= kTolerance, qPrintable(u"x %1, expected %2"_s.arg(x).arg(e.x)));
    QVERIFY2(std::abs(w.yMin - e.y) <= kTolerance, qPrintable(u"y %1, expected %2"_s.arg(w.yMin).arg(e.y)));
}

void TestCertificatePrint::shiftMovesEveryValue()
{
    const QString pdf = m_fx.dir.filePath(u"shift.pdf"_s);
    // -50 and 25 tenths move the sheet by -5.0 mm in x and +2.5 mm in y.
    QCOMPARE(m_fx.print(valuesFor(555, -50, 25), pdf), RunOutcome::Done);
    const auto shifted = pdfWords(pdf);
    for (const CertificateControl& c : certificateControls()) {
        const QString text = printed(QString::fromUtf16(c.source));
        const auto before = wordsNamed(m_words, text);
        const auto after = wordsNamed(shifted, text);
        QCOMPARE(before.size(), size_t(1));
        QCOMPARE(after.size(), size_t(1));
        // after = before - 5.0 mm for every value, including those with no settings pair. The 0.05
        // mm tolerance is tighter than kTolerance because both sides come from the same run.
        QVERIFY2(std::abs(after[0].xMin - before[0].xMin + 5.0) <= 0.05, qPrintable(text));
        QVERIFY2(std::abs(after[0].yMin - before[0].yMin - 2.5) <= 0.05, qPrintable(text));
    }
}

void TestCertificatePrint::cutsAndNumberFormats()
{
    // Small print, so that the whole field would fit its box: the cut is the format's, not the box's.
    PrintFixture fx;
    // This fresh fixture keeps its installed settings, so values sit at the built-in positions,
    // with only the font size lowered to 5.
    QVERIFY(fx.changeSettings([](Last& rec) { rec.FONTSIZE = 5; }));
    QString digits;
    // 85 characters "0123456789012…", so any cut shows as a shorter prefix.
    for (int i = 0; i < 85; ++i)
        digits += QChar(u'0' + i % 10);
    QVERIFY(fx.addCertificate({{u"FR3:NFORM"_s, u"7"_s},
                               {u"FR3:S7"_s, digits},
                               {u"FR3:S8"_s, digits},
                               {u"FR3:S10"_s, digits},
                               {u"FR3:S11"_s, digits},
                               {u"FR3:S13"_s, digits},
                               {u"FR3:DAY"_s, u"5"_s},
                               {u"FR3:GOD"_s, u"3"_s},
                               {u"FR3:DAYDST"_s, u"0"_s},
                               {u"FR3:GODDST"_s, u"0"_s},
                               {u"FR3:MESDST"_s, u"мая"_s}}));
    const QString pdf = fx.dir.filePath(u"cuts.pdf"_s);
    QCOMPARE(fx.print(valuesFor(7), pdf), RunOutcome::Done);
    const auto words = pdfWords(pdf);
    // Collects the words at a built-in pair position: y within kTolerance and x within 1 mm of the
    // pair's point.
    const auto at = [&words](const char16_t* pair) {
        const SheetPoint p = PrintSettings::builtIn().at[size_t(settingsPairIndex(QStringView(pair)))];
        QStringList texts;
        for (const PdfWord& w : words)
            if (std::abs(w.yMin - toMm(p.y)) <= kTolerance && std::abs(w.xMin - toMm(p.x)) <= 1.0)
                texts << w.text;
        return texts;
    };
    // F7 and F13 print all 85 digits, while F8, F10 and F11 are cut to 69, 81 and 76 characters by
    // their formats.
    QCOMPARE(at(u"F7"), QStringList{digits});
    QCOMPARE(at(u"F8"), QStringList{digits.left(69)});
    QCOMPARE(at(u"F10"), QStringList{digits.left(81)});
    QCOMPARE(at(u"F11"), QStringList{digits.left(76)});
    QCOMPARE(at(u"F13"), QStringList{digits});
    // One-digit day and year are zero-padded to two digits.
    QCOMPARE(at(u"DAY"), QStringList{u"05"_s});
    QCOMPARE(at(u"GOD"), QStringList{u"03"_s});
    // A day or year of zero prints nothing at all.
    QCOMPARE(at(u"DAYDST"), QStringList{});
    QCOMPARE(at(u"GODDST"), QStringList{});
    QCOMPARE(at(u"MESDST"), QStringList{u"мая"_s});
}

void TestCertificatePrint::issuerLinesKeepSevenPoints()
{
    PrintFixture fx;
    // FONTSIZE 12 with P3 at 100.5 mm, 240.0 mm.
    QVERIFY(fx.changeSettings([](Last& rec) {
        rec.FONTSIZE = 12;
        rec.AXP3.setScaled(1005);
        rec.AYP3.setScaled(2400);
    }));
    QVERIFY(fx.addCertificate({{u"FR3:NFORM"_s, u"9"_s}, {u"FR3:P3"_s, u"Inspektor"_s}}));
    const QString pdf = fx.dir.filePath(u"issuer.pdf"_s);
    QCOMPARE(fx.print(valuesFor(9), pdf), RunOutcome::Done);
    const auto words = pdfWords(pdf);
    const auto p3 = wordsNamed(words, u"Inspektor"_s);
    const auto z5 = wordsNamed(words, u"Zpyat"_s);
    const auto z6 = wordsNamed(words, u"Zshest"_s);
    QCOMPARE(p3.size(), size_t(1));
    QCOMPARE(z5.size(), size_t(1));
    QCOMPARE(z6.size(), size_t(1));
    // Z5 and Z6 follow P3 at 3 mm steps (243 and 246) even though P3 is printed at 12 points.
    QVERIFY(std::abs(p3[0].yMin - 240.0) <= kTolerance);
    QVERIFY(std::abs(z5[0].yMin - 243.0) <= kTolerance);
    QVERIFY(std::abs(z6[0].yMin - 246.0) <= kTolerance);
    // Centred in the same 77 mm box as FR3:P3.
    QVERIFY(std::abs((z5[0].xMin + z5[0].xMax) / 2 - (100.5 + 38.5)) <= kTolerance);
    // Line heights go with the size: 7 points against 12.
    const double ratio = (z5[0].yMax - z5[0].yMin) / (p3[0].yMax - p3[0].yMin);
    // 7/12 is about 0.583; the Z5 line keeps its own 7-point size whatever FONTSIZE says.
    QVERIFY2(std::abs(ratio - 7.0 / 12.0) <= 0.02, qPrintable(QString::number(ratio)));
}

void TestCertificatePrint::unusedPositionFieldsChangeNothing()
{
    // None of these four fields places any value. The record's position pairs keep the
    // testSettings() values for the later slots.
    QVERIFY(m_fx.changeSettings([](Last& rec) {
        rec.AZF1.setScaled(500);
        rec.AYF1.setScaled(600);
        rec.AXF20.setScaled(700);
        rec.AYF12.setScaled(800);
    }));
    const QString pdf = m_fx.dir.filePath(u"unused.pdf"_s);
    QCOMPARE(m_fx.print(valuesFor(555), pdf), RunOutcome::Done);
    const auto words = pdfWords(pdf);
    // The words are compared in order, so even their sequence in the PDF must match table.pdf.
    QCOMPARE(words.size(), m_words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        QCOMPARE(words[i].text, m_words[i].text);
        QVERIFY(std::abs(words[i].xMin - m_words[i].xMin) < 0.01);
        QVERIFY(std::abs(words[i].yMin - m_words[i].yMin) < 0.01);
    }
}

void TestCertificatePrint::certificatesOfOneNumberInPermitOrder()
{
    PrintFixture fx;
    // Three certificates numbered 42 are inserted out of permit order, with one numbered 43
    // between them.
    QVERIFY(fx.addCertificate({{u"FR3:NFORM"_s, u"42"_s}, {u"FR3:NLIC"_s, u"2/2013"_s}, {u"FR3:S7"_s, u"vtoroe"_s}}));
    QVERIFY(fx.addCertificate({{u"FR3:NFORM"_s, u"43"_s}, {u"FR3:S7"_s, u"chuzhoe"_s}}));
    QVERIFY(fx.addCertificate({{u"FR3:NFORM"_s, u"42"_s}, {u"FR3:NLIC"_s, u"1/2013"_s}, {u"FR3:S7"_s, u"pervoe"_s}}));
    QVERIFY(fx.addCertificate({{u"FR3:NFORM"_s, u"42"_s}, {u"FR3:S7"_s, u"bez"_s}}));
    const QString pdf = fx.dir.filePath(u"pages.pdf"_s);
    QCOMPARE(fx.print(valuesFor(42), pdf), RunOutcome::Done);
    const auto words = pdfWords(pdf);
    QStringList order;
    for (const PdfWord& w : words)
        if (w.text == u"vtoroe"_s || w.text == u"pervoe"_s || w.text == u"bez"_s || w.text == u"chuzhoe"_s)
            order << u"%1:%2"_s.arg(w.page).arg(w.text);
    // A certificate without a permit number first (it has no entry in the permit key).
    QCOMPARE(order, (QStringList{u"1:bez"_s, u"2:pervoe"_s, u"3:vtoroe"_s}));

    // No certificate numbered 44 gives NoRecords, and no PDF file is created.
    QCOMPARE(fx.print(valuesFor(44), fx.dir.filePath(u"none.pdf"_s)), RunOutcome::NoRecords);
    QVERIFY(!QFile::exists(fx.dir.filePath(u"none.pdf"_s)));
}

void TestCertificatePrint::emptySettingsFileUsesBuiltInPositions()
{
    PrintFixture fx;
    // With no settings record left, the source has to use the built-in positions.
    QVERIFY(fx.removeSettings());
    QVERIFY(fx.addCertificate(kValues));
    const QString pdf = fx.dir.filePath(u"builtin.pdf"_s);
    bool builtIn = false;
    QCOMPARE(fx.print(valuesFor(555), pdf, &builtIn), RunOutcome::Done);
    QVERIFY(builtIn);
    const auto words = pdfWords(pdf);
    for (const CertificateControl& c : certificateControls()) {
        const auto found = wordsNamed(words, printed(QString::fromUtf16(c.source)));
        QCOMPARE(found.size(), size_t(1));
        const Expected e = expectedPlace(c, PrintSettings::builtIn());
        const double x = e.centred ? (found[0].xMin + found[0].xMax) / 2 : found[0].xMin;
        QVERIFY2(std::abs(x - e.x) <= kTolerance && std::abs(found[0].yMin - e.y) <= kTolerance,
                 qPrintable(found[0].text));
    }
}

void TestCertificatePrint::commandLine()
{
    // The command prints what the run prints, shifted as asked; an unknown number is exit code 3.
    const QString pdf = m_fx.dir.filePath(u"cli.pdf"_s);
    int code = -1;
    // Command-line shifts are in millimetres; -5.0 and 2.5 match the -50 and 25 tenths used in
    // shiftMovesEveryValue.
    QString err = vetcertCli({u"--data"_s, m_fx.dir.path(), u"print-certificate"_s, u"--number"_s, u"555"_s,
                              u"--shift-x"_s, u"-5.0"_s, u"--shift-y"_s, u"2.5"_s, u"--pdf"_s, pdf},
                             &code);
    QVERIFY2(code == 0, qPrintable(err));
    const auto words = pdfWords(pdf);
    const auto s1 = wordsNamed(words, u"Sodin"_s);
    QCOMPARE(s1.size(), size_t(1));
    // "Sodin" is FR3:S1: its testSettings() position moved by -5.0 mm and +2.5 mm.
    QVERIFY(std::abs(s1[0].xMin - 149.0) <= kTolerance);
    QVERIFY(std::abs(s1[0].yMin - 75.5) <= kTolerance);

    err = vetcertCli({u"--data"_s, m_fx.dir.path(), u"print-certificate"_s, u"--number"_s, u"556"_s, u"--pdf"_s,
                      m_fx.dir.filePath(u"none.pdf"_s)},
                     &code);
    // Exit code 3 for a number with no certificate. Both the title and the text of the message go
    // to stderr, and no PDF is written.
    QCOMPARE(code, 3);
    QVERIFY2(err.contains(u"No Records"_s) && err.contains(u"There are no records available to process."_s),
             qPrintable(err));
    QVERIFY(!QFile::exists(m_fx.dir.filePath(u"none.pdf"_s)));

    err = vetcertCli({u"--data"_s, m_fx.dir.path(), u"print-certificate"_s, u"--number"_s, u"555"_s, u"--shift-x"_s,
                      u"1.25"_s, u"--pdf"_s, pdf},
                     &code);
    // A shift of 1.25 mm, between two tenths, ends with exit code 2.
    QCOMPARE(code, 2);
}

void TestCertificatePrint::calibrationCrossesAtPositions()
{
    // The sheet of the record in force, rendered at 600 dpi: a cross at every position, its name beside.
    const QString pdf = m_fx.dir.filePath(u"calibration.pdf"_s);
    int code = -1;
    // The record in force is m_fx's first settings record, still holding the testSettings()
    // positions.
    const QString err = vetcertCli({u"--data"_s, m_fx.dir.path(), u"print-calibration"_s, u"--pdf"_s, pdf}, &code);
    QVERIFY2(code == 0, qPrintable(err));
    const auto words = pdfWords(pdf);
    const QString prefix = m_fx.dir.filePath(u"calibration"_s);
    // Rendered to image files under the prefix path.
    const GrayImage image = renderFirstPage(pdf, prefix);
    QVERIFY(image.width > 0);
    const PrintSettings s = testSettings();
    for (int i = 0; i < kSettingsPairs; ++i) {
        // The label beside each cross is the pair's value without its first four characters.
        const QString name = QString::fromUtf16(settingsPairs()[size_t(i)].value).mid(4);
        // Each label's box starts at the cross centre, so its xMin and yMin are the position
        // itself.
        const double x = toMm(s.at[size_t(i)].x), y = toMm(s.at[size_t(i)].y);
        const auto found = wordsNamed(words, name);
        QVERIFY2(found.size() == 1, qPrintable(name));
        QVERIFY2(std::abs(found[0].xMin - x) <= kTolerance && std::abs(found[0].yMin - y) <= kTolerance,
                 qPrintable(name));
        // Ink on both arms left of and above the centre, none in the corner between them.
        QVERIFY2(dark(image, x - 1.5, y) && dark(image, x, y - 1.5), qPrintable(name));
        // The point 1 mm left of and 1 mm above the centre lies between the arms; ink there would
        // mean a filled block rather than a cross.
        QVERIFY2(!dark(image, x - 1.0, y - 1.0), qPrintable(name));
    }
    // The rulers: the 100 mm ticks are numbered where they stand.
    const auto hundred = wordsNamed(words, u"100"_s);
    // One "100" for each of the two rulers.
    QCOMPARE(hundred.size(), size_t(2));
}

QTEST_MAIN(TestCertificatePrint)
#include "tst_certificateprint.moc"
