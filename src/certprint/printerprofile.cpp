// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/printerprofile.h"

#include "core/settingsfile.h"

#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The typographic minus sign marks a negative shift in text shown to the operator; the stored form
// keeps an ASCII '-'.
constexpr char16_t kMinus = u'\u2212';

// "+1,5", "−0,4", "0,0": the sign always shown, as a shift reads on paper.
QString signedTenths(Tenths t)
{
    // Works on the magnitude so the sign is added once below: −4 tenths gives "0,4" before the
    // minus is put in front.
    const QString digits = u"%1,%2"_s.arg(std::abs(t) / 10).arg(std::abs(t) % 10);
    return t > 0 ? u'+' + digits : (t < 0 ? kMinus + digits : digits);
}

QString percent(int hundredths)
{
    // The hundredths are padded to two digits: 10005 gives "100,05".
    return u"%1,%2"_s.arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
}

// The stored form: "15;-8;10030;9980", whole tenths of a millimetre and hundredths of a percent.
QString storedText(const PrinterProfile& p)
{
    return u"%1;%2;%3;%4"_s.arg(p.offsetX).arg(p.offsetY).arg(p.scaleX).arg(p.scaleY);
}

// Needs exactly four semicolon-separated integers, spaces around them allowed, that check()
// accepts. On any failure it returns false and leaves *p as it was, so a caller's identity default
// survives bad text.
bool parseStored(const QString& text, PrinterProfile* p)
{
    const QStringList parts = text.split(u';');
    if (parts.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    const PrinterProfile read{v[0], v[1], v[2], v[3]};
    if (!read.check().isEmpty())
        return false;
    *p = read;
    return true;
}

// QSettings takes '/' and '\' in a key for groups, and Windows printers are named "\\server\printer".
QString keyOf(const QString& queue)
{
    // printerProfiles decodes the key with QUrl::fromPercentEncoding, so a queue name survives the
    // round trip through the settings file.
    return QString::fromLatin1(QUrl::toPercentEncoding(queue));
}

} // namespace

QTransform PrinterProfile::sheetTransform() const
{
    // A point x goes to x · scaleX / 10000 + offsetX in millimetres. With scaleX 10030 and offsetX
    // 15 tenths, 100 mm lands at 100.3 + 1.5 = 101.8 mm.
    return QTransform(scaleX / double(kFullScale), 0, 0, scaleY / double(kFullScale), toMm(offsetX), toMm(offsetY));
}

QTransform PrinterProfile::deviceTransform(double dpiX, double dpiY) const
{
    // The scale is a ratio and stays as in sheetTransform; only the offset is turned into pixels,
    // so 1.5 mm at 1200 dpi is 1.5 · 1200 / 25.4 ≈ 70.9.
    return QTransform(scaleX / double(kFullScale), 0, 0, scaleY / double(kFullScale), toMm(offsetX) * dpiX / 25.4,
                      toMm(offsetY) * dpiY / 25.4);
}

QString PrinterProfile::check() const
{
    const auto offset = [](const char16_t* name, Tenths t) {
        return std::abs(t) > kMaxOffset ? u"%1: сдвиг %2 мм больше допустимого (от −50,0 до +50,0 мм)"_s.arg(
                                              QString::fromUtf16(name), signedTenths(t))
                                        : QString();
    };
    const auto scale = [](const char16_t* name, int s) {
        return s < kMinScale || s > kMaxScale ? u"%1: масштаб %2 % вне допустимого (от 90,00 до 110,00 %)"_s.arg(
                                                    QString::fromUtf16(name), percent(s))
                                              : QString();
    };
    // Returns only the first field out of range, in the order X shift, Y shift, X scale, Y scale.
    // The limits are inclusive, so 500 tenths or a scale of 11000 passes.
    for (const QString& why : {offset(u"сдвиг X", offsetX), offset(u"сдвиг Y", offsetY), scale(u"масштаб X", scaleX),
                               scale(u"масштаб Y", scaleY)})
        if (!why.isEmpty())
            return why;
    return {};
}

QString describeProfile(const PrinterProfile& p)
{
    const QString scale =
        p.scaleX == p.scaleY ? percent(p.scaleX) : u"%1 / %2"_s.arg(percent(p.scaleX), percent(p.scaleY));
    return u"сдвиг %1 / %2 мм, масштаб %3 %"_s.arg(signedTenths(p.offsetX), signedTenths(p.offsetY), scale);
}

QString printerProfileStatus(const QString& printer, const PrinterProfile& profile)
{
    return u"Принтер «%1»: %2"_s.arg(printer, describeProfile(profile));
}

const std::array<CalibrationMark, 2>& calibrationMarks()
{
    static const std::array<CalibrationMark, 2> marks{{{u"М1", QPointF(15, 15)}, {u"М2", QPointF(195, 282)}}};
    return marks;
}

MeasuredProfile profileFromMeasured(const PrinterProfile& printedWith, QPointF first, QPointF second)
{
    MeasuredProfile out;
    const QPointF a = calibrationMarks()[0].at, b = calibrationMarks()[1].at;
    for (double v : {first.x(), first.y(), second.x(), second.y()})
        if (!std::isfinite(v)) {
            out.error = u"Измерения должны быть числами миллиметров"_s;
            return out;
        }
    // Printed with the profile, a mark at m lands at k · (s · m + o) + c; measured, it is at f · m + g.
    // The printer's own k and c follow, and the new profile undoes them: s' = 1 / k, o' = −c / k.
    struct Axis
    {
        double scale = 1, offset = 0;
    };
    const auto fit = [](double intendedA, double intendedB, double measuredA, double measuredB, double s, double o,
                        Axis* printer) {
        const double f = (measuredB - measuredA) / (intendedB - intendedA);
        // The negated comparison also refuses a NaN slope. A slope of 0.5 or less means the marks
        // measured under half their real distance apart, and a negative one means they were
        // swapped.
        if (!(f > 0.5))
            return false;
        const double g = measuredA - f * intendedA;
        // From f = k · s and g = k · o + c: k = f / s and c = g − k · o.
        printer->scale = f / s;
        printer->offset = g - printer->scale * o;
        return true;
    };
    Axis x, y;
    const double sx = printedWith.scaleX / double(PrinterProfile::kFullScale);
    const double sy = printedWith.scaleY / double(PrinterProfile::kFullScale);
    if (!fit(a.x(), b.x(), first.x(), second.x(), sx, toMm(printedWith.offsetX), &x) ||
        !fit(a.y(), b.y(), first.y(), second.y(), sy, toMm(printedWith.offsetY), &y)) {
        out.error = u"Метки измерены слишком близко друг к другу или перепутаны: М1 - у левого верхнего угла листа, "
                    u"М2 - у правого нижнего"_s;
        return out;
    }
    // Worked X axis, printed with the identity: marks at 15 and 195 measured at 16.0 and 196.9
    // give f = 180.9 / 180 = 1.005 and g = 16 − 15.075 = 0.925. So scaleX = round(10000 / 1.005) =
    // 9950 and offsetX = round(−0.925 / 1.005 · 10) = −9 tenths.
    out.profile.scaleX = static_cast<int>(std::lround(PrinterProfile::kFullScale / x.scale));
    out.profile.scaleY = static_cast<int>(std::lround(PrinterProfile::kFullScale / y.scale));
    out.profile.offsetX = static_cast<Tenths>(std::lround(-x.offset / x.scale * 10));
    out.profile.offsetY = static_cast<Tenths>(std::lround(-y.offset / y.scale * 10));
    // The result is the whole correction for the printer and replaces printedWith. When it is out
    // of range it is still filled in, with error set so ok() is false.
    if (const QString why = out.profile.check(); !why.isEmpty())
        out.error = u"Измерения дают поправку, которой не бывает у исправного принтера (%1): проверьте их"_s.arg(why);
    return out;
}

PrinterProfile printerProfile(const SettingsFile& settings, const QString& queue)
{
    PrinterProfile p;
    const QVariant stored = settings.value(inikey::PrinterProfilesSection, keyOf(queue));
    // A missing key or a stored text that does not parse leaves the identity.
    if (stored.isValid())
        parseStored(stored.toString(), &p);
    return p;
}

void setPrinterProfile(SettingsFile& settings, const QString& queue, const PrinterProfile& profile)
{
    // Removing the key for the identity keeps the section to real corrections; printerProfile
    // reads a missing key as the identity anyway.
    if (profile.isIdentity())
        settings.remove(inikey::PrinterProfilesSection, keyOf(queue));
    else
        settings.setValue(inikey::PrinterProfilesSection, keyOf(queue), storedText(profile));
}

std::vector<std::pair<QString, PrinterProfile>> printerProfiles(const SettingsFile& settings)
{
    std::vector<std::pair<QString, PrinterProfile>> out;
    for (const QString& key : settings.keys(inikey::PrinterProfilesSection)) {
        PrinterProfile p;
        // Entries whose text does not parse are left out of the list.
        if (parseStored(settings.value(inikey::PrinterProfilesSection, key).toString(), &p))
            out.emplace_back(QUrl::fromPercentEncoding(key.toLatin1()), p);
    }
    std::sort(out.begin(), out.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    return out;
}

bool writeProfiledPdf(const ReportDocument& doc, const QString& path, const PrinterProfile& profile, QString* error)
{
    QPdfWriter writer(path);
    // At 1200 dpi a tenth of a millimetre is about 4.7 device pixels.
    writer.setResolution(1200);
    writer.setPageLayout(sheetLayout(doc));
    writer.setTitle(doc.title);
    writer.setCreator(u"vetcert"_s);
    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = u"Не удалось записать файл %1"_s.arg(path);
        return false;
    }
    const ReportPage blank;
    const int pages = static_cast<int>(doc.pages.size());
    // The device's origin is the sheet's corner: the profile moves and stretches everything drawn from there.
    painter.setWorldTransform(profile.deviceTransform(writer.logicalDpiX(), writer.logicalDpiY()), true);
    // A document without pages still yields a one-page file, drawn from an empty ReportPage.
    if (pages > 0)
        paintPages(painter, writer, doc, 1, pages);
    else
        paintPage(painter, doc, blank);
    if (!painter.end()) {
        *error = u"Не удалось записать файл %1"_s.arg(path);
        return false;
    }
    return true;
}

} // namespace vetcert
