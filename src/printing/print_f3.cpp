// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/print_f3.h"

#include "printing/certificatesource.h"
#include "widgets/globals.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/reportrunner.h"

using namespace Qt::StringLiterals;

namespace vetcert {

QWidget* Print_F3::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    // The values are copied now: a selection made in the register during the run changes nothing.
    CertificateValues values;
    values.nform = env.globals.NFORM.integerPart();
    values.shiftX = static_cast<Tenths>(env.globals.AX.scaled());
    values.shiftY = static_cast<Tenths>(env.globals.AY.scaled());
    values.z5 = env.globals.Z5.toString().trimmed();
    values.z6 = env.globals.Z6.toString().trimmed();
    const bool builtIn = !hasSettingsRecord(*context);
    CertificateRun run = makeCertificateRun(env.store, values, kProcedure);
    ReportRunner* runner = startRun(env, std::move(run.layout), std::move(run.source),
                                    ReportRunOptions{kProcedure, /*previewMaximized*/ true, /*openPreview*/ true});
    if (runner && runner->progressWindow()) {
        runner->progressWindow()->setStatus(builtIn ? u"Нет записи настройки печати: позиции и шрифт встроенные"_s
                                                    : QString());
    }
    return nullptr;
}

} // namespace vetcert
