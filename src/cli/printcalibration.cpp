// SPDX-License-Identifier: GPL-3.0-or-later
// The print-calibration command: the calibration sheet of the settings record printing uses.

#include "certprint/calibrationsheet.h"
#include "cli/commands.h"
#include "cli/printoutput.h"
#include "data/store.h"

using namespace Qt::StringLiterals;

namespace vetcert::cli {

int runPrintCalibration(Options& opt)
{
    int status = 0;
    PrintOutput out;
    // Takes --pdf, --printer and --profile; on false `status` already holds the exit code to
    // return.
    if (!out.take(opt, &status))
        return status;
    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    // The built-in positions stay in place when LAST has no settings record, so the sheet is still
    // written, with a message.
    PrintSettings settings = PrintSettings::builtIn();
    {
        Context ctx(store, u"print-calibration"_s);
        if (!ctx.openGroup(FileId::Last))
            return 1;
        if (!readFirstSettings(ctx.file(FileId::Last), &settings))
            Options::error(u"в файле LAST нет записи настройки: лист показывает встроенные позиции"_s);
        // The group is closed inside the block, before the sheet is written.
        ctx.closeGroup(FileId::Last);
    }
    // Exit 0 when written, 1 after write has given its own error message.
    return out.write(calibrationSheet(settings)) ? 0 : 1;
}

} // namespace vetcert::cli
