// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

namespace vetcert {

/// Qt's own texts in Russian (the file dialog, the print dialog, message box buttons): Qt's translation
/// files, and the few texts they leave in English. Installed for the application's lifetime.
void installRussianQt(QCoreApplication* app);

} // namespace vetcert
