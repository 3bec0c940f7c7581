// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/print_f3.h"

#include "certprint/blankpicture.h"
#include "certprint/certificatesource.h"
#include "widgets/globals.h"
#include "widgets/reportprogresswindow.h"
#include "widgets/reportrunner.h"

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The blank under the settings record in force, for the preview's switch: only named here (reading LAST
// and whether the blank's info file is there); its picture is read when the switch is first turned on, on
// a worker. Empty, with `missing` saying why, when there is none.
UnderlayLoader blankUnderlay(Context& context, QString* missing)
{
    BlankPicture blank;
    QString notice;
    bool failed = false;
    if (!findBlankInForce(context, &blank, &notice, &failed)) {
        *missing =
            failed ? notice : u"Изображение бланка не загружено: загрузите его кнопкой «Бланк...» в настройке печати"_s;
        return {};
    }
    return [blank](QString* why) mutable -> PageUnderlay {
        switch (blank.load(why)) {
        case BlankPicture::Load::Loaded:
            return blank.underlay();
        case BlankPicture::Load::Failed:
            break;
        case BlankPicture::Load::None:
            *why = u"Изображение бланка не загружено: загрузите его кнопкой «Бланк...» в настройке печати"_s;
            break;
        }
        return {};
    };
}

} // namespace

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
    ReportRunOptions options{kProcedure, /*previewMaximized*/ true, /*openPreview*/ true};
    options.previewTitle = u"Ветеринарное удостоверение № %1"_s.arg(values.nform);
    options.pdfName = u"Удостоверение %1.pdf"_s.arg(values.nform);
    options.offerUnderlay = true;
    options.printerProfiles = true;
    options.underlay = blankUnderlay(*context, &options.underlayMissing);
    CertificateRun run = makeCertificateRun(env.store, values, kProcedure);
    ReportRunner* runner = startRun(env, std::move(run.layout), std::move(run.source), options);
    if (runner && runner->progressWindow()) {
        runner->progressWindow()->setStatus(builtIn ? u"Нет записи настройки печати: позиции и шрифт встроенные"_s
                                                    : QString());
    }
    return nullptr;
}

} // namespace vetcert
