// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// poppler's tools (pdftotext, pdfimages) read our PDFs with code that owes nothing to ours. A test
// built for Windows and run under Wine starts the host's Linux tools, which take Unix paths.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vetcert::test {

/// `path` as the tool must be given it: unchanged, or under Wine the file's Unix path.
QString popplerPath(const QString& path);
/// What poppler's `tool` writes to its standard output when run with `arguments` (file names given
/// through popplerPath); empty, with `error` set, when it fails or writes nothing.
QByteArray popplerOutput(const QString& tool, const QStringList& arguments, QString* error);

} // namespace vetcert::test
