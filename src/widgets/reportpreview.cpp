// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/reportpreview.h"

#include "core/settingsfile.h"
#include "data/reporter.h"
#include "report/pagestore.h"
#include "report/reportdocument.h"
#include "widgets/dialogkeys.h"
#include "widgets/fixedwindow.h"
#include "widgets/pageview.h"
#include "widgets/placement.h"
#include "widgets/printdocument.h"
#include "widgets/printerprofiledialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageRanges>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vetcert {

ReportPreview::ReportPreview(std::shared_ptr<const ReportDocument> document, const QString& section,
                             SettingsFile& settings, Reporter& reporter, bool maximized, QWidget* parent)
    : ReportPreview(std::make_shared<const PageStore>(std::move(document)), section, settings, reporter, maximized,
                    parent)
{
}

ReportPreview::ReportPreview(std::shared_ptr<const PageStore> pages, const QString& section, SettingsFile& settings,
                             Reporter& reporter, bool maximized, QWidget* parent)
    : QWidget(parent, Qt::Window), m_pages(std::move(pages)), m_section(section), m_settings(settings),
      m_reporter(reporter), m_maximized(maximized), m_printer(QPrinter::HighResolution)
{
    const ReportDocument& doc = m_pages->document();
    setObjectName(u"ReportPreview"_s);
    setAttribute(Qt::WA_DeleteOnClose);
    selectChosenPrinter(m_printer);
    // A sheet the printer does not take is told when printing; here the set-up only gives the edges.
    static_cast<void>(setUpPrinter(m_printer, doc));

    m_view = new PageView(m_pages, this);
    m_view->setObjectName(u"view"_s);
    connect(m_view, &PageView::previewChanged, this, &ReportPreview::updatePageLabel);

    auto* bar = new QToolBar(this);
    m_bar = bar;
    auto add = [this, bar](const QString& name, const QString& text, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(u"print"_s, u"Печать..."_s, [this] { print(); });
    add(u"savePdf"_s, u"Сохранить в PDF..."_s, [this] { saveAsPdf(); });
    bar->addSeparator();
    add(u"zoomIn"_s, u"Крупнее"_s, [this] { m_view->zoomIn(); });
    add(u"zoomOut"_s, u"Мельче"_s, [this] { m_view->zoomOut(); });
    add(u"zoom100"_s, u"100 %"_s, [this] { m_view->setZoomFactor(1.0); });
    add(u"fitWidth"_s, u"По ширине"_s, [this] { m_view->fitToWidth(); });
    add(u"fitPage"_s, u"Страница целиком"_s, [this] { m_view->fitInView(); });
    bar->addSeparator();
    add(u"firstPage"_s, u"<<"_s, [this] { m_view->setCurrentPage(1); });
    add(u"previousPage"_s, u"<"_s, [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setObjectName(u"page"_s);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    // As wide as the widest count it will show: the buttons beside it stay where they are.
    const QString digits(QString::number(m_view->pageCount()).size(), u'8');
    m_pageLabel->setMinimumWidth(m_pageLabel->fontMetrics().horizontalAdvance(u" %1 / %1 "_s.arg(digits)));
    bar->addWidget(m_pageLabel);
    add(u"nextPage"_s, u">"_s, [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
    add(u"lastPage"_s, u">>"_s, [this] { m_view->setCurrentPage(m_view->pageCount()); });
    bar->addSeparator();
    add(u"close"_s, u"Закрыть"_s, [this] { close(); });
    // Under the pages, not on the toolbar: a long warning must not push the buttons out of sight.
    m_status = new QLabel(this);
    m_status->setObjectName(u"status"_s);
    m_status->setWordWrap(true);
    m_status->setContentsMargins(6, 2, 6, 2);
    updateEdgeWarning();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view);
    layout->addWidget(m_status);
    dialogkeys::closeOnEscape(this);
    setTitle(doc.title);
    resize(designedGeometry().size());

    m_view->setZoomFactor(1.0);
    updatePageLabel();
}

ReportPreview::~ReportPreview()
{
    // The reader holds no pointer to the preview: it is only waited for.
    if (m_underlayReader) {
        m_underlayReader->wait();
        delete m_underlayReader;
    }
}

const ReportDocument& ReportPreview::document() const
{
    return m_pages->document();
}

QString ReportPreview::sectionFor(const QString& windowName)
{
    return windowName + u"_Preview"_s;
}

void ReportPreview::setTitle(const QString& what)
{
    m_what = what;
    setWindowTitle(what.isEmpty() ? u"Предварительный просмотр"_s : u"Предварительный просмотр — %1"_s.arg(what));
    setMinimumWidth(std::min(neededWidth(), designedGeometry().width()));
}

void ReportPreview::setPdfName(const QString& fileName)
{
    m_pdfName = fileName;
}

QString ReportPreview::pdfName() const
{
    if (!m_pdfName.isEmpty())
        return m_pdfName;
    return (m_what.isEmpty() ? u"Отчёт"_s : m_what) + u".pdf"_s;
}

int ReportPreview::neededWidth() const
{
    // However narrow it was stored or is made, the title and the toolbar show whole where the screen has room.
    // The toolbar's own size hint is not to be trusted before it is laid out on the screen: its items are
    // added up as its layout places them.
    const QStyle* st = m_bar->style();
    const int spacing = st->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, m_bar);
    int bar = 2 * (st->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, m_bar) +
                   st->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, m_bar)) +
              st->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, m_bar);
    for (QAction* a : m_bar->actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            bar += st->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, m_bar) + spacing;
            continue;
        }
        if (const QWidget* w = m_bar->widgetForAction(a))
            bar += w->sizeHint().width() + spacing;
    }
    return std::max({fixedwindow::titleWidth(this), m_bar->sizeHint().width(), bar});
}

QRect ReportPreview::designedGeometry() const
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The desktop's frame around the window: title bar and borders, as much as a common one takes.
    const QSize frame(12, 40);
    const int sheet = static_cast<int>(std::ceil(m_pages->document().paperMm.width() * logicalDpiX() / 25.4));
    const int wanted = std::max(neededWidth(), sheet + 2 * 12 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    const QSize size(std::min(wanted, room.width() - frame.width()), room.height() - frame.height());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(room.center());
    r.moveTop(room.top() + frame.height() - frame.width() / 2);
    return r;
}

void ReportPreview::setVisible(bool visible)
{
    // Placed before the desktop frames it: a position given once it is framed is taken as the inside's,
    // and the stored frame position would then move up by the title bar at every opening.
    if (visible && !m_placed) {
        m_placed = true;
        const QString stored = m_settings.value(m_section, inikey::Maximize).toString();
        const bool remembered = stored == u"Yes"_s || stored == u"No"_s;
        // Every preview opens by one rule the first time, then as the operator left it.
        setGeometry(designedGeometry());
        placement::restore(this, m_settings, m_section, true);
        if (m_maximized && !remembered)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    QWidget::setVisible(visible);
}

void ReportPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_zoomed)
        return;
    m_zoomed = true;
    m_view->setZoomFactor(1.0);
}

void ReportPreview::closeEvent(QCloseEvent* event)
{
    if (m_placed && isVisible())
        placement::save(this, m_settings, m_section, true);
    event->accept();
}

void ReportPreview::updatePageLabel()
{
    m_pageLabel->setText(u" %1 / %2 "_s.arg(m_view->currentPage()).arg(m_view->pageCount()));
}

QString ReportPreview::statusText() const
{
    return m_status->text();
}

void ReportPreview::updateEdgeWarning()
{
    QStringList lines;
    if (m_profiles && !m_printer.printerName().isEmpty())
        lines << printerProfileStatus(m_printer.printerName(), printerProfile(m_settings, m_printer.printerName()));
    const QStringList lost = unprintableTexts(*m_pages, m_printer);
    if (!lost.isEmpty()) {
        QStringList named;
        for (const QString& t : lost.mid(0, 3))
            named << u"«%1»"_s.arg(t);
        lines << u"Принтер «%1» не печатает у края листа: не будет видно %2%3"_s.arg(
            m_printer.printerName(), named.join(u", "_s),
            lost.size() > 3 ? u" и ещё %1"_s.arg(lost.size() - 3) : QString());
    }
    m_status->setHidden(lines.isEmpty());
    m_status->setText(lines.join(u'\n'));
}

void ReportPreview::usePrinterProfiles()
{
    if (m_profiles)
        return;
    m_profiles = true;
    auto* a = new QAction(u"Поправка принтера..."_s, this);
    a->setObjectName(u"printerProfile"_s);
    a->setToolTip(u"Сдвиг и масштаб, которые исправляют печать этого принтера"_s);
    connect(a, &QAction::triggered, this, [this] { editPrinterProfile(m_printer.printerName()); });
    const QList<QAction*> actions = m_bar->actions();
    const qsizetype print = actions.indexOf(m_bar->findChild<QAction*>(u"print"_s));
    m_bar->insertAction(print >= 0 && print + 1 < actions.size() ? actions[print + 1] : nullptr, a);
    setMinimumWidth(std::min(neededWidth(), designedGeometry().width()));
    updateEdgeWarning();
}

QDialog* ReportPreview::editPrinterProfile(const QString& printer, QWidget* parent)
{
    if (printer.isEmpty()) {
        // Without a printer (none in the system) there is no queue to keep a profile for.
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Warning;
        m.title = u"Поправка принтера"_s;
        m.text = u"Принтер не выбран: поправка хранится для каждого принтера отдельно."_s;
        m_reporter.report(m);
        return nullptr;
    }
    auto* dialog = new PrinterProfileDialog(printer, m_settings, parent ? parent : this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PrinterProfileDialog::saved, this, &ReportPreview::updateEdgeWarning);
    dialog->open();
    return dialog;
}

QAction* ReportPreview::addSaveAction(const QString& name, const QString& text, std::function<void()> action)
{
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [action = std::move(action)] { action(); });
    const QList<QAction*> actions = m_bar->actions();
    const qsizetype pdf = actions.indexOf(m_bar->findChild<QAction*>(u"savePdf"_s));
    m_bar->insertAction(pdf >= 0 && pdf + 1 < actions.size() ? actions[pdf + 1] : nullptr, a);
    setMinimumWidth(std::min(neededWidth(), designedGeometry().width()));
    return a;
}

void ReportPreview::setUnderlay(UnderlayLoader loader, const QString& whyMissing)
{
    m_underlayLoader = std::move(loader);
    m_underlay = {};
    if (!m_underlayAction) {
        m_underlayAction = new QAction(u"Бланк под текстом"_s, this);
        m_underlayAction->setObjectName(u"blankUnder"_s);
        m_underlayAction->setCheckable(true);
        connect(m_underlayAction, &QAction::toggled, this, &ReportPreview::underlaySwitched);
        // Beside the zoom, before the page buttons.
        QAction* before = m_bar->findChild<QAction*>(u"firstPage"_s);
        m_bar->insertAction(before, m_underlayAction);
        m_bar->insertSeparator(before);
    }
    m_underlayAction->setChecked(false);
    m_underlayAction->setEnabled(bool(m_underlayLoader));
    m_underlayAction->setToolTip(
        m_underlayLoader ? u"Показать изображение бланка под значениями (на печать не выводится)"_s : whyMissing);
}

void ReportPreview::underlaySwitched(bool on)
{
    if (!on || m_underlay || m_underlayReader || !m_underlayLoader) {
        showUnderlay();
        return;
    }
    // Decoding a scan takes a few hundred milliseconds: never on the GUI thread.
    m_underlayAction->setToolTip(u"Изображение бланка читается..."_s);
    auto read = std::make_shared<std::pair<PageUnderlay, QString>>();
    m_underlayReader = QThread::create([loader = m_underlayLoader, read] { read->first = loader(&read->second); });
    connect(m_underlayReader, &QThread::finished, this, [this, read] {
        m_underlayReader->wait();
        delete m_underlayReader;
        m_underlayReader = nullptr;
        underlayRead(read->first, read->second);
    });
    m_underlayReader->start();
}

void ReportPreview::underlayRead(const PageUnderlay& underlay, const QString& why)
{
    m_underlayLoader = {};
    m_underlay = underlay;
    if (m_underlay) {
        m_underlayAction->setToolTip(u"Показать изображение бланка под значениями (на печать не выводится)"_s);
        showUnderlay();
        return;
    }
    const QString reason = why.isEmpty() ? u"Не удалось прочитать изображение бланка."_s : why;
    {
        const QSignalBlocker quiet(m_underlayAction);
        m_underlayAction->setChecked(false);
    }
    m_underlayAction->setEnabled(false);
    m_underlayAction->setToolTip(reason);
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Warning;
    m.title = u"Бланк под текстом"_s;
    m.text = reason;
    m_reporter.report(m);
    // The notice is shown over the frame, which is active once it closes: the preview the operator was
    // looking at comes back on top after that.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

void ReportPreview::showUnderlay()
{
    const bool on = m_underlayAction && m_underlayAction->isChecked() && m_underlay;
    m_view->setUnderlay(on ? m_underlay : PageUnderlay{});
}

namespace {

// The print dialog whose "Страницы" field ("2", "1,3-5") prints the pages named. The toolkit hands such a
// list to the print server and refuses it itself on some versions; the program prints the pages itself,
// on any printer and into a file alike.
class PagesPrintDialog : public QPrintDialog
{
public:
    PagesPrintDialog(QPrinter* printer, int pageCount, std::function<void(const QString&)> refuse, QWidget* parent)
        : QPrintDialog(printer, parent), m_pageCount(pageCount), m_refuse(std::move(refuse))
    {
        setMinMax(1, std::max(1, pageCount));
    }

    /// Adds "Поправка принтера..." beside the dialog's own buttons: `edit` is called with the printer chosen now.
    void offerProfile(std::function<void(const QString&)> edit)
    {
        auto* box = findChild<QDialogButtonBox*>();
        if (!box)
            return;
        QPushButton* button = box->addButton(u"Поправка принтера..."_s, QDialogButtonBox::ActionRole);
        button->setObjectName(u"printerProfile"_s);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, edit = std::move(edit)] {
            const auto* printers = findChild<QComboBox*>(u"printers"_s);
            edit(printers && !printers->currentText().isEmpty() ? printers->currentText() : printer()->printerName());
        });
    }

    void accept() override
    {
        auto* pages = findChild<QRadioButton*>(u"pagesRadioButton"_s);
        auto* text = findChild<QLineEdit*>(u"pagesLineEdit"_s);
        auto* all = findChild<QRadioButton*>(u"printAll"_s);
        if (!pages || !text || !all || !pages->isChecked())
            return QPrintDialog::accept();
        const QString typed = text->text().remove(u' ');
        const QPageRanges ranges = QPageRanges::fromString(typed);
        if (ranges.isEmpty() || ranges.lastPage() > m_pageCount) {
            m_refuse(u"Страницы «%1» не напечатать: укажите номера от 1 до %2 через запятую, диапазоны через "
                     u"дефис (например: 2 или 1,3-5)."_s.arg(text->text())
                         .arg(m_pageCount));
            return;
        }
        // Past the toolkit's own handling of the field: all pages for it, the pages named for the program.
        m_named = ranges;
        all->setChecked(true);
        QPrintDialog::accept();
    }

    /// The pages named in "Страницы", empty when the field was not chosen.
    const QPageRanges& namedPages() const { return m_named; }

private:
    QPageRanges m_named;
    int m_pageCount;
    std::function<void(const QString&)> m_refuse;
};

} // namespace

void ReportPreview::print()
{
    // Said before printing, while the operator can still move the values.
    updateEdgeWarning();
    auto* dialog = new PagesPrintDialog(
        &m_printer, m_pages->pageCount(),
        [this](const QString& why) {
            Message m;
            m.level = Level::Notice;
            m.icon = Icon::Warning;
            m.title = u"Страницы"_s;
            m.text = why;
            m_reporter.report(m);
        },
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_profiles)
        dialog->offerProfile([this, dialog](const QString& printer) { editPrinterProfile(printer, dialog); });
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // A printer picked in the dialog comes with its own page set-up: the sheet again, within its edges.
        const ReportDocument& doc = m_pages->document();
        if (!setUpPrinter(m_printer, doc)) {
            Message m;
            m.level = Level::Notice;
            m.icon = Icon::Warning;
            m.title = u"Ошибка печати"_s;
            m.text = u"Принтер «%1» не берёт лист %2 × %3 мм."_s.arg(m_printer.printerName())
                         .arg(doc.paperMm.width())
                         .arg(doc.paperMm.height());
            m_reporter.report(m);
            return;
        }
        if (!dialog->namedPages().isEmpty()) {
            m_printer.setPrintRange(QPrinter::PageRange);
            m_printer.setPageRanges(dialog->namedPages());
        }
        // A blank goes through its printer's profile; a file is exact and gets none.
        PrinterProfile profile;
        if (m_profiles && m_printer.outputFormat() == QPrinter::NativeFormat && m_printer.outputFileName().isEmpty())
            profile = printerProfile(m_settings, m_printer.printerName());
        updateEdgeWarning();
        if (!printStore(*m_pages, m_printer, {},
                        profile.deviceTransform(m_printer.logicalDpiX(), m_printer.logicalDpiY()))) {
            Message m;
            m.level = Level::Notice;
            m.icon = Icon::Warning;
            m.title = u"Ошибка печати"_s;
            m.text = u"Не удалось напечатать на принтере «%1»."_s.arg(m_printer.printerName());
            m_reporter.report(m);
        }
        // The preview goes on showing every page whatever range was printed.
        m_printer.setPrintRange(QPrinter::AllPages);
        m_printer.setPageRanges(QPageRanges());
    });
    dialog->open();
}

void ReportPreview::saveAsPdf()
{
    // The name says what is saved; the folder is the one saved to last in this run, or the documents'.
    static QString lastFolder;
    if (lastFolder.isEmpty() || !QDir(lastFolder).exists()) {
        lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QDir(lastFolder).exists())
            lastFolder = QDir::homePath();
    }
    QString name = pdfName();
    // A file name never holds a path separator or a character the desktop's file systems refuse.
    static const QRegularExpression refused(u"[/\\\\:*?\"<>|]"_s);
    name.replace(refused, u"_"_s);
    auto* dialog = new QFileDialog(this, u"Сохранить в PDF"_s, QDir(lastFolder).filePath(name), u"PDF (*.pdf)"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(u"pdf"_s);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        lastFolder = QFileInfo(path).absolutePath();
        savePdf(path);
    });
    dialog->open();
}

bool ReportPreview::savePdf(const QString& path)
{
    QString error;
    if (writeStoredPdf(*m_pages, path, &error))
        return true;
    Message m;
    m.level = Level::Notice;
    m.icon = Icon::Warning;
    m.title = u"Ошибка записи"_s;
    m.text = error;
    m_reporter.report(m);
    return false;
}

} // namespace vetcert
