// SPDX-License-Identifier: GPL-3.0-or-later
// A printer's profile: computed from the marks measured on the calibration sheet, told to the operator,
// kept by the queue's name.
#include "certprint/calibrationsheet.h"
#include "certprint/printerprofile.h"
#include "core/settingsfile.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace vetcert;

namespace {

/// A misprinting printer on one axis: a point drawn at d lands at d · scale + shift.
struct Feed
{
    double scaleX = 1, shiftX = 0, scaleY = 1, shiftY = 0;
    QPointF print(QPointF drawn) const { return {drawn.x() * scaleX + shiftX, drawn.y() * scaleY + shiftY}; }
};

QPointF through(const PrinterProfile& p, QPointF at)
{
    return p.sheetTransform().map(at);
}

} // namespace

Q_DECLARE_METATYPE(vetcert::PrinterProfile)

class TestPrinterProfile : public QObject
{
    Q_OBJECT

private slots:
    // The marks printed with one profile on a misprinting printer, measured exactly: the new profile puts
    // every point of the sheet back where it belongs, to within a tenth of a millimetre.
    void measuredMarksUndoThePrinter_data()
    {
        QTest::addColumn<PrinterProfile>("printedWith");
        QTest::addColumn<double>("scaleX");
        QTest::addColumn<double>("shiftX");
        QTest::addColumn<double>("scaleY");
        QTest::addColumn<double>("shiftY");
        QTest::addColumn<PrinterProfile>("expected");
        QTest::newRow("exact printer") << PrinterProfile{} << 1.0 << 0.0 << 1.0 << 0.0 << PrinterProfile{};
        QTest::newRow("shift and stretch")
            << PrinterProfile{} << 1.003 << 1.5 << 0.998 << -0.8 << PrinterProfile{-15, 8, 9970, 10020};
        // Printed already through the right profile: measured where they belong, the profile stays.
        QTest::newRow("already corrected") << PrinterProfile{-15, 8, 9970, 10020} << 1.003 << 1.5 << 0.998 << -0.8
                                           << PrinterProfile{-15, 8, 9970, 10020};
        // Printed through a wrong profile on an exact printer: the marks show the profile's own error.
        QTest::newRow("wrong profile, exact printer")
            << PrinterProfile{20, -10, 10100, 9900} << 1.0 << 0.0 << 1.0 << 0.0 << PrinterProfile{};
        QTest::newRow("shrinking printer") << PrinterProfile{5, 5, 10000, 10000} << 0.985 << -3.0 << 1.012 << 2.4
                                           << PrinterProfile{30, -24, 10152, 9881};
    }
    void measuredMarksUndoThePrinter()
    {
        QFETCH(PrinterProfile, printedWith);
        QFETCH(double, scaleX);
        QFETCH(double, shiftX);
        QFETCH(double, scaleY);
        QFETCH(double, shiftY);
        QFETCH(PrinterProfile, expected);
        const Feed printer{scaleX, shiftX, scaleY, shiftY};
        const auto& marks = calibrationMarks();
        const QPointF first = printer.print(through(printedWith, marks[0].at));
        const QPointF second = printer.print(through(printedWith, marks[1].at));
        const MeasuredProfile got = profileFromMeasured(printedWith, first, second);
        QVERIFY2(got.ok(), qPrintable(got.error));
        QCOMPARE(got.profile, expected);
        for (const QPointF at : {QPointF(0, 0), QPointF(105, 148.5), QPointF(210, 297), QPointF(15, 282)}) {
            const QPointF landed = printer.print(through(got.profile, at));
            QVERIFY2(std::abs(landed.x() - at.x()) < 0.1 && std::abs(landed.y() - at.y()) < 0.1,
                     qPrintable(u"%1,%2 lands at %3,%4"_s.arg(at.x()).arg(at.y()).arg(landed.x()).arg(landed.y())));
        }
    }

    void measurementsRefused_data()
    {
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<QPointF>("second");
        QTest::addColumn<QString>("says");
        QTest::newRow("swapped") << QPointF(195, 282) << QPointF(15, 15) << u"перепутаны"_s;
        QTest::newRow("same place") << QPointF(15, 15) << QPointF(15.2, 15.1) << u"близко"_s;
        QTest::newRow("not a number") << QPointF(qQNaN(), 15) << QPointF(195, 282) << u"числами"_s;
        QTest::newRow("15 % stretch") << QPointF(15, 15) << QPointF(15 + 180 * 1.15, 282) << u"масштаб X"_s;
        QTest::newRow("6 cm off") << QPointF(75, 15) << QPointF(255, 282) << u"сдвиг X"_s;
    }
    void measurementsRefused()
    {
        QFETCH(QPointF, first);
        QFETCH(QPointF, second);
        QFETCH(QString, says);
        const MeasuredProfile got = profileFromMeasured(PrinterProfile{}, first, second);
        QVERIFY(!got.ok());
        QVERIFY2(got.error.contains(says), qPrintable(got.error));
    }

    void describedForTheOperator_data()
    {
        QTest::addColumn<PrinterProfile>("profile");
        QTest::addColumn<QString>("text");
        QTest::newRow("one scale") << PrinterProfile{15, -4, 10030, 10030}
                                   << u"Принтер «HP»: сдвиг +1,5 / −0,4 мм, масштаб 100,30 %"_s;
        QTest::newRow("two scales") << PrinterProfile{-15, 8, 9970, 10020}
                                    << u"Принтер «HP»: сдвиг −1,5 / +0,8 мм, масштаб 99,70 / 100,20 %"_s;
        QTest::newRow("none") << PrinterProfile{} << u"Принтер «HP»: сдвиг 0,0 / 0,0 мм, масштаб 100,00 %"_s;
        QTest::newRow("under a millimetre")
            << PrinterProfile{-3, 7, 10005, 9999} << u"Принтер «HP»: сдвиг −0,3 / +0,7 мм, масштаб 100,05 / 99,99 %"_s;
    }
    void describedForTheOperator()
    {
        QFETCH(PrinterProfile, profile);
        QFETCH(QString, text);
        QCOMPARE(printerProfileStatus(u"HP"_s, profile), text);
    }

    void keptByTheQueuesName()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"Tesmar.INI"_s);
        // Names a settings file would take for groups or escapes, and one in Russian.
        const QString windows = u"\\\\office\\HP LaserJet 1020"_s;
        const QString slash = u"hp/upstairs"_s;
        const QString russian = u"Принтер_кабинет 2"_s;
        {
            SettingsFile s(ini);
            setPrinterProfile(s, windows, PrinterProfile{15, -4, 10030, 10030});
            setPrinterProfile(s, slash, PrinterProfile{-15, 8, 9970, 10020});
            setPrinterProfile(s, russian, PrinterProfile{1, 0, 10000, 10000});
            setPrinterProfile(s, russian, PrinterProfile{}); // back to none: nothing kept
            QVERIFY(s.sync());
        }
        SettingsFile s(ini);
        QCOMPARE(printerProfile(s, windows), (PrinterProfile{15, -4, 10030, 10030}));
        QCOMPARE(printerProfile(s, slash), (PrinterProfile{-15, 8, 9970, 10020}));
        QCOMPARE(printerProfile(s, u"hp"_s), PrinterProfile{});
        QCOMPARE(printerProfile(s, u"HP/UPSTAIRS"_s), PrinterProfile{});
        const auto all = printerProfiles(s);
        QCOMPARE(all.size(), size_t(2));
        QCOMPARE(all[0].first, windows);
        QCOMPARE(all[1].first, slash);

        // A value damaged in the file is no profile at all, never a wild one.
        s.setValue(inikey::PrinterProfilesSection, u"broken"_s, u"15;-4;999999;10000"_s);
        s.setValue(inikey::PrinterProfilesSection, u"text"_s, u"поправка"_s);
        QCOMPARE(printerProfile(s, u"broken"_s), PrinterProfile{});
        QCOMPARE(printerProfile(s, u"text"_s), PrinterProfile{});
        QCOMPARE(printerProfiles(s).size(), size_t(2));
    }

    void calibrationSheetCarriesTheMarks()
    {
        const ReportDocument doc = calibrationSheet(PrintSettings::builtIn());
        for (const CalibrationMark& mark : calibrationMarks()) {
            const QString label = QString::fromUtf16(mark.label);
            const auto it = std::find_if(doc.pages[0].items.begin(), doc.pages[0].items.end(),
                                         [&](const PageItem& i) { return i.text == label; });
            QVERIFY(it != doc.pages[0].items.end());
            QCOMPARE(it->box.topLeft(), mark.at);
        }
        // Far apart on both axes: a ruler's half millimetre is then a small part of the distance.
        const QPointF span = calibrationMarks()[1].at - calibrationMarks()[0].at;
        QVERIFY(span.x() >= 150 && span.y() >= 250);
    }
};

QTEST_GUILESS_MAIN(TestPrinterProfile)
#include "tst_printerprofile.moc"
