// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dragsetting.h"

#include <windows.h>

namespace vetcert {

namespace {
class WindowsDragSetting final : public DesktopDragSetting
{
public:
    // Windows always has this setting for a program to switch.
    bool available() const override { return true; }
    bool isOn() const override
    {
        BOOL on = FALSE;
        // A failed query counts as off, so FullWindowDragOff then leaves the setting alone.
        return SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &on, 0) && on;
    }
    void setOn(bool on) override
    {
        // For this action the new value goes in the second argument, and no buffer is passed.
        SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, on ? TRUE : FALSE, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }
};
} // namespace

std::unique_ptr<DesktopDragSetting> createDesktopDragSetting()
{
    return std::make_unique<WindowsDragSetting>();
}

} // namespace vetcert
