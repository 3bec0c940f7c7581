// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"

#include <QPrinter>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QThread;
class QToolBar;

namespace vetcert {

class PageStore;
class PageView;
class ReportDocument;
class Reporter;
class SettingsFile;

/// Reads the picture under a preview's pages, on a worker thread: the underlay, or an empty one with
/// `why` (Russian, for the operator) set.
using UnderlayLoader = std::function<PageUnderlay(QString* why)>;

/// The print preview of a finished report: opens at 100 %, zooms at the operator's wish, prints
/// through the print dialog and saves to PDF. Its placement is kept in the settings file. The pages
/// stay in their store: only those in view are read and drawn, and printing and saving read them one
/// at a time.
class ReportPreview : public QWidget
{
    Q_OBJECT

public:
    /// `section` names the placement's section in the settings file.
    ReportPreview(std::shared_ptr<const PageStore> pages, const QString& section, SettingsFile& settings,
                  Reporter& reporter, bool maximized, QWidget* parent = nullptr);
    /// The preview of a document held in memory.
    ReportPreview(std::shared_ptr<const ReportDocument> document, const QString& section, SettingsFile& settings,
                  Reporter& reporter, bool maximized, QWidget* parent = nullptr);
    ~ReportPreview() override;

    /// The section of a run's preview placement, after the run's window name.
    static QString sectionFor(const QString& windowName);

    PageView* view() const { return m_view; }
    QPrinter& printer() { return m_printer; }
    /// The status line: which values the printer would not print.
    QString statusText() const;
    /// The title, sheet and fonts of the pages (and the pages themselves for a document held in memory).
    const ReportDocument& document() const;
    const PageStore& pages() const { return *m_pages; }

    /// What the window's title names after "Предварительный просмотр — " (the document's title by default).
    void setTitle(const QString& what);
    /// The file name "Сохранить в PDF" suggests ("Удостоверение 12345.pdf"); by default the title's.
    void setPdfName(const QString& fileName);
    QString pdfName() const;
    /// The size a preview takes when nothing is stored for it: every preview alike, the whole toolbar
    /// and a sheet's width at 100 % where the screen has room, as tall as the screen's free area.
    QRect designedGeometry() const;

    /// Opens the print dialog; the pages print when the operator accepts it.
    void print();
    /// Asks for a file name and saves the pages there as PDF.
    void saveAsPdf();
    /// Saves the pages as a PDF file; false when it cannot be written (the operator is told).
    bool savePdf(const QString& path);

    /// Adds a button beside "Сохранить в PDF..." (another form of saving the report) that calls `action`.
    QAction* addSaveAction(const QString& name, const QString& text, std::function<void()> action);

    /// Offers the switch "Бланк под текстом", off at first: on, the underlay is drawn under every page
    /// of the preview. Printing and saving to PDF never draw it. The underlay is read by `loader` when
    /// the switch is first turned on, on a worker thread, the switch's tip saying so meanwhile; one that
    /// cannot be read turns the switch off and disables it, the reason told to the operator and kept
    /// as its tip. Without a loader the switch is disabled, `whyMissing` as its tip.
    void setUnderlay(UnderlayLoader loader, const QString& whyMissing = {});
    /// Pages for blank forms: printed on a printer through that printer's profile (never into a file), the
    /// profile of the printer shown in the status line, and the button "Поправка принтера..." that opens its
    /// window, also offered in the print dialog for the printer chosen there.
    void usePrinterProfiles();
    bool usesPrinterProfiles() const { return m_profiles; }
    /// Opens the profile window for a printer; the status follows what is saved there. Without a printer's
    /// name the operator is told so and nothing opens (nullptr).
    QDialog* editPrinterProfile(const QString& printer, QWidget* parent = nullptr);

    /// The switch; nullptr until an underlay is offered.
    QAction* underlayAction() const { return m_underlayAction; }

    /// Placed from the settings file just before it first shows.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updatePageLabel();
    /// The most the preview's controls need across: the toolbar whole, the title not cut.
    int neededWidth() const;
    /// Names in the status line the printer's profile (for blanks) and the values that fall into the printer's
    /// unprintable edge.
    void updateEdgeWarning();
    /// The switch turned on: reads the underlay on a worker the first time.
    void underlaySwitched(bool on);
    void underlayRead(const PageUnderlay& underlay, const QString& why);
    /// Shows the underlay under the pages when the switch is on and it has been read.
    void showUnderlay();

    std::shared_ptr<const PageStore> m_pages;
    QString m_section;
    SettingsFile& m_settings;
    Reporter& m_reporter;
    bool m_maximized; // opens maximised when nothing is stored for it
    bool m_placed = false;
    bool m_zoomed = false;
    QPrinter m_printer;
    PageView* m_view;
    QLabel* m_pageLabel;
    QLabel* m_status = nullptr;
    QToolBar* m_bar = nullptr;
    QString m_pdfName;
    QString m_what; // what the title names
    UnderlayLoader m_underlayLoader;
    PageUnderlay m_underlay;
    QThread* m_underlayReader = nullptr; // reading the underlay; waited for by the destructor
    QAction* m_underlayAction = nullptr;
    bool m_profiles = false;
};

} // namespace vetcert
