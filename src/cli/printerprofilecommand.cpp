// SPDX-License-Identifier: GPL-3.0-or-later
// The printer-profile command: a printer's correction of offset and scale, typed or measured on the
// calibration sheet, kept in the settings file by the queue's name.

#include "certprint/printerprofile.h"
#include "cli/commands.h"
#include "core/decimal.h"
#include "core/platform.h"
#include "core/settingsfile.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

// "1.5", "-0.8", "100.30": as the options take them.
QString plain(qint64 scaled, int places)
{
    // Nine digits in all, `places` of them after the point: setScaled takes the value times ten to
    // `places`, so 15 with one place gives "1.5" and 10030 with two gives "100.30"; trimmed drops
    // any padding toString leaves.
    Decimal d(9, places);
    d.setScaled(scaled);
    return d.toString().trimmed();
}

QString line(const QString& queue, const PrinterProfile& p)
{
    // One tab-separated line per queue: the name, both offsets in millimetres to one place, both
    // scales in percent to two places. Both --list and a single queue print this form.
    return u"%1\t%2\t%3\t%4\t%5\n"_s.arg(queue, plain(p.offsetX, 1), plain(p.offsetY, 1), plain(p.scaleX, 2),
                                         plain(p.scaleY, 2));
}

// A number with at most `places` decimals (a point or a comma before them), scaled; false after a usage error.
bool takeNumber(Options& opt, const QString& name, int places, const QString& what, int* value, bool* given,
                int* status)
{
    QString text;
    // A false take means the option is absent (status stays 0, so true with `given` untouched) or
    // its value is missing (status set, so false).
    if (!opt.take(name, &text, status))
        return *status == 0;
    Decimal d(6, places);
    // A comma is read as the point, so "-0,8" with one place gives scaled -8; six digits in all
    // bound the value.
    if (d.parse(text.trimmed().replace(u',', u'.')) != Decimal::ParseError::None) {
        *status = Options::usageError(u"%1: «%2» - не %3"_s.arg(name, text, what));
        return false;
    }
    *value = static_cast<int>(d.scaled());
    *given = true;
    return true;
}

// "X1,Y1;X2,Y2" in millimetres; false with the part named in `error`.
bool parseMeasured(const QString& text, QPointF* first, QPointF* second, QString* error)
{
    // Exactly two marks are needed, e.g. "10.2,15.0;190.1,270.3"; a third ';' or none fails here.
    const QStringList marks = text.split(u';');
    if (marks.size() != 2) {
        *error = u"«%1» - нужно «X1,Y1;X2,Y2»: две метки через точку с запятой"_s.arg(text);
        return false;
    }
    QPointF* points[2] = {first, second};
    for (int m = 0; m < 2; ++m) {
        const QStringList xy = marks[m].split(u',');
        // The calibration mark's own label names the mark in the messages, in the order the sheet
        // gives them.
        const QString mark = QString::fromUtf16(calibrationMarks()[size_t(m)].label);
        if (xy.size() != 2) {
            *error = u"%1: «%2» - нужно «X,Y»: два числа через запятую"_s.arg(mark, marks[m]);
            return false;
        }
        double v[2];
        for (int i = 0; i < 2; ++i) {
            bool ok = false;
            v[i] = xy[i].trimmed().toDouble(&ok);
            // Each coordinate must parse and lie from 0 to 400 millimetres inclusive.
            if (!ok || v[i] < 0 || v[i] > 400) {
                *error =
                    u"%1 %2: «%3» - не число миллиметров от края листа"_s.arg(mark, i == 0 ? u"X"_s : u"Y"_s, xy[i]);
                return false;
            }
        }
        *points[m] = QPointF(v[0], v[1]);
    }
    return true;
}

} // namespace

int runPrinterProfile(Options& opt)
{
    int status = 0;
    // --list is a bare flag, removed wherever it stands in the arguments.
    const bool list = opt.args.removeAll(u"--list"_s) > 0;
    QString queue;
    // `named` is true only when --printer came with a value; a missing value sets `status`
    // instead.
    const bool named = opt.take(u"--printer"_s, &queue, &status);
    if (status)
        return status;
    QString measured;
    const bool fromMarks = opt.take(u"--measured"_s, &measured, &status);
    if (status)
        return status;
    PrinterProfile typed;
    // Flags in the order offset-x, offset-y, scale-x, scale-y; a typed field whose flag stays
    // false is never copied.
    bool given[4] = {};
    const QString mm = u"число миллиметров с одним знаком после точки"_s;
    const QString pct = u"число процентов с двумя знаками после точки"_s;
    // The chain stops at the first usage error, whose exit code is already in `status`.
    if (!takeNumber(opt, u"--offset-x"_s, 1, mm, &typed.offsetX, &given[0], &status) ||
        !takeNumber(opt, u"--offset-y"_s, 1, mm, &typed.offsetY, &given[1], &status) ||
        !takeNumber(opt, u"--scale-x"_s, 2, pct, &typed.scaleX, &given[2], &status) ||
        !takeNumber(opt, u"--scale-y"_s, 2, pct, &typed.scaleY, &given[3], &status))
        return status;
    const bool anyTyped = given[0] || given[1] || given[2] || given[3];
    // Every option has been taken by now, so anything left is unknown.
    if (!opt.args.isEmpty())
        return Options::usageError(u"printer-profile: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    // --list stands alone; otherwise a queue is required, and --measured excludes the four typed
    // values.
    if (list && (named || fromMarks || anyTyped))
        return Options::usageError(u"printer-profile: --list не сочетается с другими параметрами"_s);
    if (!list && !named)
        return Options::usageError(u"printer-profile: нужен --printer ОЧЕРЕДЬ или --list"_s);
    if (named && queue.trimmed().isEmpty())
        return Options::usageError(u"--printer: пустое имя очереди"_s);
    if (fromMarks && anyTyped)
        return Options::usageError(u"printer-profile: --measured не сочетается с --offset-x, --offset-y, --scale-x, "
                                   u"--scale-y"_s);

    SettingsFile settings(opt.settingsFile());
    if (list) {
        QString out;
        // Listing prints every kept profile and writes nothing.
        for (const auto& [name, profile] : printerProfiles(settings))
            out += line(name, profile);
        platform::writeText(stdout, out);
        return 0;
    }
    PrinterProfile profile = printerProfile(settings, queue);
    if (fromMarks) {
        QPointF first, second;
        QString error;
        if (!parseMeasured(measured, &first, &second, &error))
            return Options::usageError(u"--measured: "_s + error);
        // The sheet was printed with the profile kept now: the new one corrects on top of it.
        const MeasuredProfile result = profileFromMeasured(profile, first, second);
        // A measurement that gives no profile is refused with its reason, and nothing is saved.
        if (!result.ok()) {
            Options::error(u"--measured: "_s + result.error);
            return 1;
        }
        profile = result.profile;
    } else if (anyTyped) {
        // Only the given fields replace kept ones: "--offset-x 1.5" alone keeps the other offset
        // and both scales.
        if (given[0])
            profile.offsetX = typed.offsetX;
        if (given[1])
            profile.offsetY = typed.offsetY;
        if (given[2])
            profile.scaleX = typed.scaleX;
        if (given[3])
            profile.scaleY = typed.scaleY;
        // The merged profile is checked as a whole; a non-empty reason refuses saving.
        if (const QString why = profile.check(); !why.isEmpty()) {
            Options::error(u"printer-profile: "_s + why);
            return 1;
        }
    }
    // With neither --measured nor typed values, the command only prints the kept profile.
    if (fromMarks || anyTyped) {
        setPrinterProfile(settings, queue, profile);
        // If sync fails the profile is not persisted, so the run ends with exit 1 rather than a
        // confirmation.
        if (!settings.sync()) {
            Options::error(u"printer-profile: не удалось записать файл настроек «%1»: поправка не сохранена"_s.arg(
                settings.path()));
            return 1;
        }
        // The confirmation goes through Options::error, leaving stdout to the data line below.
        Options::error(u"поправка принтера «%1» сохранена: %2"_s.arg(queue, describeProfile(profile)));
    }
    // The same line format as --list, so the output of either can be read the same way.
    platform::writeText(stdout, line(queue, profile));
    return 0;
}

} // namespace vetcert::cli
