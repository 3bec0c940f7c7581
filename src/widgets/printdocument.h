// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"

#include <QMarginsF>
#include <QPointF>
#include <QStringList>
#include <QTransform>

class QPrinter;

namespace vetcert {

/// Prints the document on a printer set up for the sheet without margins; honours a page range
/// chosen in the print dialog. The underlay is for the preview's printer only, never a real one.
bool printDocument(const ReportDocument& doc, QPrinter& printer, const PageUnderlay& underlay = {});

class PageStore;

/// Prints the pages of a store, read one at a time, as printDocument prints a document; every page drawn
/// through `device` (a printer's profile in the printer's pixels).
bool printStore(const PageStore& store, QPrinter& printer, const PageUnderlay& underlay = {},
                const QTransform& device = {});

/// Sets a printer up for the document's sheet: its size and orientation, the printer's unprintable edges
/// as margins, its job name. False when the printer does not take a sheet of that size.
[[nodiscard]] bool setUpPrinter(QPrinter& printer, const ReportDocument& doc);
/// Where the sheet's corner lies from the printable area's, in device pixels: printDocument and printStore
/// move the painter there, so that the sheet's corner is the origin on every printer.
QPointF sheetCorner(const QPrinter& printer);

/// The printer chosen with the frame's "Выбрать принтер" for the rest of the run; empty: the
/// system's default printer. Every preview opened afterwards prints on it.
void setChosenPrinter(const QString& name);
QString chosenPrinter();
/// Makes the printer the chosen one (when one was chosen); call before setUpPrinter.
void selectChosenPrinter(QPrinter& printer);

/// The texts of the document that reach into the unprintable edge of a printer (`edges`, in mm from
/// each side of the sheet) and so would not appear on paper, each once, in the order printed.
QStringList unprintableTexts(const ReportDocument& doc, const QMarginsF& edges);
/// The same for the printer's own edges as its driver declares them.
QStringList unprintableTexts(const ReportDocument& doc, const QPrinter& printer);
/// The same for the pages of a store.
QStringList unprintableTexts(const PageStore& store, const QMarginsF& edges);
QStringList unprintableTexts(const PageStore& store, const QPrinter& printer);

} // namespace vetcert
