// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/placement.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace placement {

namespace {
const QString kYes = u"Yes"_s;
const QString kNo = u"No"_s;

QString yesNo(bool b)
{
    return b ? kYes : kNo;
}
} // namespace

void restore(QWidget* window, SettingsFile& settings, const QString& procedure, bool resizable)
{
    const QString maximize = settings.value(procedure, inikey::Maximize).toString();
    if (maximize != kYes && maximize != kNo)
        return; // keep the designed position and size
    const bool max = maximize == kYes;
    const bool min = settings.value(procedure, inikey::Minimize).toString() == kYes;
    if (window->isMaximized() && !max)
        window->showNormal();
    bool ok1 = false, ok2 = false;
    const int x = settings.value(procedure, inikey::XPos).toInt(&ok1);
    const int y = settings.value(procedure, inikey::YPos).toInt(&ok2);
    if (ok1 && ok2)
        window->move(x, y);
    if (resizable) {
        const int w = settings.value(procedure, inikey::Width).toInt(&ok1);
        const int h = settings.value(procedure, inikey::Height).toInt(&ok2);
        if (ok1 && ok2 && w > 0 && h > 0)
            window->resize(w, h);
    }
    if (max)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    if (min)
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

void save(const QWidget* window, SettingsFile& settings, const QString& procedure, bool resizable)
{
    const bool max = window->isMaximized();
    const bool min = window->isMinimized();
    settings.setValue(procedure, inikey::Maximize, yesNo(max));
    settings.setValue(procedure, inikey::Minimize, yesNo(min));
    if (max || min) {
        for (const QString& k : {inikey::XPos, inikey::YPos, inikey::Width, inikey::Height})
            settings.remove(procedure, k);
    } else {
        settings.setValue(procedure, inikey::XPos, window->x());
        settings.setValue(procedure, inikey::YPos, window->y());
        if (resizable) {
            settings.setValue(procedure, inikey::Width, window->width());
            settings.setValue(procedure, inikey::Height, window->height());
        } else {
            settings.remove(procedure, inikey::Width);
            settings.remove(procedure, inikey::Height);
        }
    }
    settings.sync();
}

} // namespace placement
} // namespace vetcert
