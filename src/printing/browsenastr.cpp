// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/browsenastr.h"

#include "certprint/calibrationsheet.h"
#include "data/store.h"
#include "printing/updatenastr.h"
#include "widgets/dialogkeys.h"
#include "widgets/dialogunits.h"
#include "widgets/help.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"
#include "widgets/reportpreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The topic that both pressing the lamp and moving the focus onto it open.
const QString kInstructionTopic = u"Точная настройка печати.htm"_s;
// The key order the list is sorted by; the list's object name LAS:K1 names the same key.
constexpr int kKeyNform = 0; // LAS:K1

// Two columns of the Last file, shown for the display role only: the trimmed name, and the whole
// part of the NFORM decimal as text.
std::vector<PagedColumn> settingsColumns()
{
    const FileDef& d = fileDef(FileId::Last);
    const int name = d.fieldIndex(u"NAME"), nform = d.fieldIndex(u"NFORM");
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    return {
        {u"[Наименование настройки]"_s, left,
         [name](const RecordRef& r, int role) {
             return role == Qt::DisplayRole ? QVariant(r.displayText(name).trimmed()) : QVariant();
         }},
        {u"[№ последней редакт. формы]"_s, left,
         [nform](const RecordRef& r, int role) {
             return role == Qt::DisplayRole ? QVariant(QString::number(r.decimal(nform).integerPart())) : QVariant();
         }},
    };
}

// Cells drawn left-aligned a few dialog units in from the column's edge.
class IndentDelegate : public QStyledItemDelegate
{
public:
    // The cell's rectangle loses `pixels` on its left before the standard painting, so text and
    // background both start further in.
    IndentDelegate(int pixels, QObject* parent) : QStyledItemDelegate(parent), m_pixels(pixels) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.adjust(m_pixels, 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }

private:
    int m_pixels;
};

// A 7-point grey label for the notes under the tabs.
QLabel* greyLine(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(7);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::gray);
    label->setPalette(p);
    return label;
}
} // namespace

QWidget* BrowseNastr::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* w = new BrowseNastr(std::move(context), env);
    env.help.install(w);
    openInFrame(env, w, kProcedure, true);
    // The focus goes to the list only after the window is placed in its frame.
    w->m_list->setFocus();
    return w;
}

BrowseNastr::BrowseNastr(std::unique_ptr<Context> context, const WindowEnv& env) : m_ctx(std::move(context)), m_env(env)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Содержание настройки"_s);
    setWindowIcon(QIcon(u":/icons/Sch-ord.ico"_s));
    setFont(QFont(u"Arial CYR"_s, 8));
    // Sizes are in dialog units of the window's 8-point font, so the 263 × 153 window follows the
    // font.
    const DialogUnits du(font());
    resize(du.size(263, 153));

    // When the group does not open, no model is made, the list stays empty, change does nothing
    // and the destructor closes nothing.
    m_open = m_ctx->openGroup(FileId::Last);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, u"[Настройка по умолчанию]"_s);
    // One tab, nothing to choose: the keyboard starts in the list.
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);

    // The same list as the register's: keys, toolbar and the order's scroll bar alike.
    m_list = new PagedListView(page);
    m_list->setObjectName(u"LAS:K1"_s);
    m_list->setToolTip(u"Просмотр и редактирования настройки печати"_s);
    m_list->setRowHeight(du.y(11));
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->horizontalHeader()->setStretchLastSection(true);
    if (m_open) {
        m_model = new PagedRecordModel(*m_ctx, FileId::Last, settingsColumns(), this);
        m_model->setKeyOrder(kKeyNform);
        m_list->setPagedModel(m_model);
        // A column is never narrower than its title (drawn bold while the column is current): the second
        // one's is wider than its designed 56 units, and the list and the window grow to hold it whole.
        QHeaderView* header = m_list->horizontalHeader();
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        // The list's width: both frame edges, the scroll bar and every column.
        int listWidth = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
        const int designed[] = {du.x(127), du.x(56)};
        for (int c : {0, 1}) {
            const QString title = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // Each column is the wider of its designed width and its bold title plus a header
            // margin on each side and 2 units; a 56-unit column of 84 px whose title needs 110 px
            // becomes 110 px wide.
            const int width = std::max(designed[c], fm.horizontalAdvance(title) + 2 * margin + du.x(2));
            m_list->setColumnWidth(c, width);
            listWidth += width;
        }
        m_list->setMinimumWidth(listWidth);
        m_list->setItemDelegateForColumn(0, new IndentDelegate(du.x(2), m_list));
        m_list->setItemDelegateForColumn(1, new IndentDelegate(du.x(3), m_list));
        // The list opens on the first record in key order.
        m_model->first();
    }

    m_change = new QPushButton(u"[Изменить]"_s, page);
    m_change->setObjectName(u"Change"_s);
    m_change->setToolTip(u"Изменить текущую настройку"_s);
    m_calibration = new QPushButton(u"Пробная печать"_s, page);
    m_calibration->setObjectName(u"Calibration"_s);
    m_calibration->setToolTip(u"Лист с крестиками на местах всех строк и линейками по краям"_s);
    m_lamp = new QToolButton(page);
    m_lamp->setObjectName(u"Lamp"_s);
    m_lamp->setIcon(QIcon(u":/icons/lampa.ico"_s));
    m_lamp->setToolTip(u"Инструкция по точной настройке"_s);
    // These four widgets report their focus to eventFilter, which sets the help topic.
    for (QWidget* w : std::initializer_list<QWidget*>{m_list, m_change, m_calibration, m_lamp})
        w->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_lamp);
    buttons->addStretch();
    buttons->addWidget(m_calibration);
    buttons->addWidget(m_change);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(m_list, 1);
    pageLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addWidget(greyLine(u"[Настройка на стандартный лазерный принтер][практически на все]"_s, this));
    layout->addWidget(greyLine(u"[Можно настроить струйный, матричный. Шаг настройки 0.1 мм]"_s, this));

    // When the list's minimum width is more than the designed width, the window grows to hold it.
    resize(size().expandedTo(minimumSizeHint()));

    connect(m_change, &QPushButton::clicked, this, &BrowseNastr::change);
    // The list's own request to change a row takes the same path as the button.
    connect(m_list, &PagedListView::changeRequested, this, &BrowseNastr::change);
    setFocusProxy(m_list);
    dialogkeys::closeOnEscape(this);
    connect(m_calibration, &QPushButton::clicked, this, &BrowseNastr::printCalibration);
    // The lamp acts on press, before a click completes.
    connect(m_lamp, &QToolButton::pressed, this, [this] { m_env.help.showTopic(kInstructionTopic); });
}

BrowseNastr::~BrowseNastr()
{
    // The list's model reads through the context: it goes first.
    delete m_model;
    m_model = nullptr;
    if (m_open)
        m_ctx->closeGroup(FileId::Last);
}

bool BrowseNastr::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // The lamp opens the instruction when it is pressed and also when the focus moves onto it;
        // elsewhere in the window the help key shows the window's own topic.
        if (watched == m_lamp)
            m_env.help.showTopic(kInstructionTopic);
        else
            m_env.help.setCurrentTopic(kProcedure);
    }
    // The event is only watched, never consumed.
    return QWidget::eventFilter(watched, event);
}

void BrowseNastr::change()
{
    // The list's being empty, or unopened, leaves nothing to edit.
    if (!m_model || m_model->isEmpty())
        return; // an empty list: nothing to change, and no record is added here
    DataFile& last = m_ctx->file(FileId::Last);
    // The current record is read into the Last file before the form opens, and no form opens when
    // that read fails.
    if (last.read(m_model->currentPosition()) != Status::Ok)
        return;
    auto* form = new UpdateNastr(*m_ctx, m_env.globals, m_env.help);
    m_env.help.install(form);
    // The window may be gone when the form ends: the QPointer guards the refresh.
    form->open(m_env, this, [self = QPointer<BrowseNastr>(this)](const FormResult&) {
        if (self && self->m_model)
            self->m_model->refresh();
    });
}

void BrowseNastr::toolbarActivated(Toolbar& toolbar)
{
    // No insert, no delete, no select and no locator here: those stay disabled.
    toolbar.setButtonEnabled(ToolButton::Change, m_change->isEnabled());
    enableListMoves(toolbar);
}

void BrowseNastr::toolbarPressed(ToolButton button)
{
    // Without an opened file, the toolbar does nothing.
    if (!m_model)
        return;
    if (button == ToolButton::Change)
        change();
    else
        moveByButton(*m_model, button);
}

void BrowseNastr::printCalibration()
{
    // The built-in positions serve when the file is not open; otherwise the first record of Last
    // is read into them.
    PrintSettings settings = PrintSettings::builtIn();
    if (m_open)
        readFirstSettings(m_ctx->file(FileId::Last), &settings);
    auto doc = std::make_shared<ReportDocument>(calibrationSheet(settings));
    auto* preview =
        new ReportPreview(doc, ReportPreview::sectionFor(kProcedure), m_env.settings, m_env.store.reporter(), false);
    // The preview deletes itself on closing and is not owned by this window.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setPdfName(u"Пробная печать.pdf"_s);
    preview->usePrinterProfiles();
    preview->show();
}

} // namespace vetcert
