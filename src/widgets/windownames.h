// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The procedure names of the windows the frame starts through its registry: the registry, the window
// classes and every caller use these, so that a misspelt name does not build. A window that is started
// by a name the registry does not hold is a program error.
namespace vetcert::windowname {

inline const QString Browselicenziy = QStringLiteral("Browselicenziy");
inline const QString BrowseIssuers = QStringLiteral("BrowseIssuers");
inline const QString BrowseNastr = QStringLiteral("BrowseNastr");
inline const QString Print_F3 = QStringLiteral("Print_F3");
inline const QString Rep_data = QStringLiteral("Rep_data");
inline const QString Rep_input1 = QStringLiteral("Rep_input1");
inline const QString Rep_input11 = QStringLiteral("Rep_input11");
inline const QString RestoreBackup = QStringLiteral("RestoreBackup");
inline const QString Zast = QStringLiteral("Zast");

/// Every name above: what the program's registry must hold.
inline QStringList all()
{
    return {Browselicenziy, BrowseIssuers, BrowseNastr,   Print_F3, Rep_data,
            Rep_input1,     Rep_input11,   RestoreBackup, Zast};
}

} // namespace vetcert::windowname
