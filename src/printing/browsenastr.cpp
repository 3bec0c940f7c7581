// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/browsenastr.h"

#include "certprint/calibrationsheet.h"
#include "data/store.h"
#include "printing/settingslistmodel.h"
#include "printing/updatenastr.h"
#include "widgets/dialogunits.h"
#include "widgets/help.h"
#include "widgets/reportpreview.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
const QString kInstructionTopic = u"Точная настройка печати.htm"_s;

// Cells drawn left-aligned a few dialog units in from the column's edge.
class IndentDelegate : public QStyledItemDelegate
{
public:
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
    return w;
}

BrowseNastr::BrowseNastr(std::unique_ptr<Context> context, const WindowEnv& env) : m_ctx(std::move(context)), m_env(env)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Содержание настройки"_s);
    setWindowIcon(QIcon(u":/icons/Sch-ord.ico"_s));
    setFont(QFont(u"Arial CYR"_s, 8));
    const DialogUnits du(font());
    resize(du.size(263, 153));

    m_open = m_ctx->openGroup(FileId::Last);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, u"Настройка по умолчанию"_s);

    m_list = new QTableView(page);
    m_list->setObjectName(u"LAS:K1"_s);
    m_list->setToolTip(u"Просмотр и редактирования настройки печати"_s);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(du.y(11));
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->horizontalHeader()->setStretchLastSection(true);
    if (m_open) {
        m_model = new SettingsListModel(m_ctx->file(FileId::Last), this);
        m_list->setModel(m_model);
        m_list->setColumnWidth(0, du.x(127));
        m_list->setColumnWidth(1, du.x(56));
        m_list->setItemDelegateForColumn(0, new IndentDelegate(du.x(2), m_list));
        m_list->setItemDelegateForColumn(1, new IndentDelegate(du.x(3), m_list));
        if (m_model->rowCount() > 0)
            m_list->selectRow(0);
    }

    m_change = new QPushButton(u"Изменить"_s, page);
    m_change->setObjectName(u"Change"_s);
    m_change->setToolTip(u"Изменить текущую настройку"_s);
    m_calibration = new QPushButton(u"Пробная печать"_s, page);
    m_calibration->setObjectName(u"Calibration"_s);
    m_calibration->setToolTip(u"Лист с крестиками на местах всех строк и линейками по краям"_s);
    m_lamp = new QToolButton(page);
    m_lamp->setObjectName(u"Lamp"_s);
    m_lamp->setIcon(QIcon(u":/icons/lampa.ico"_s));
    m_lamp->setToolTip(u"Инструкция по точной настройке"_s);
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
    auto* firstLine = new QHBoxLayout;
    firstLine->addWidget(greyLine(u"Настройка на стандартный лазерный принтер"_s, this));
    firstLine->addWidget(greyLine(u"практически на все"_s, this));
    firstLine->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs, 1);
    layout->addLayout(firstLine);
    layout->addWidget(greyLine(u"Можно настроить струйный, матричный. Шаг настройки 0.1 мм"_s, this));

    connect(m_change, &QPushButton::clicked, this, &BrowseNastr::change);
    connect(m_list, &QTableView::doubleClicked, this, &BrowseNastr::change);
    connect(m_calibration, &QPushButton::clicked, this, &BrowseNastr::printCalibration);
    connect(m_lamp, &QToolButton::pressed, this, [this] { m_env.help.showTopic(kInstructionTopic); });
}

BrowseNastr::~BrowseNastr()
{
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
    return QWidget::eventFilter(watched, event);
}

void BrowseNastr::change()
{
    if (!m_model || m_model->rowCount() == 0)
        return; // an empty list: nothing to change, and no record is added here
    const int row = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : 0;
    DataFile& last = m_ctx->file(FileId::Last);
    if (last.read(m_model->position(row)) != Status::Ok)
        return;
    auto* form = new UpdateNastr(*m_ctx, m_env.globals, m_env.help);
    m_env.help.install(form);
    form->open(m_env, this, [self = QPointer<BrowseNastr>(this)](const FormResult&) {
        if (self && self->m_model)
            self->m_model->refresh();
    });
}

void BrowseNastr::printCalibration()
{
    PrintSettings settings = PrintSettings::builtIn();
    if (m_open)
        readFirstSettings(m_ctx->file(FileId::Last), &settings);
    auto doc = std::make_shared<ReportDocument>(calibrationSheet(settings));
    auto* preview =
        new ReportPreview(doc, ReportPreview::sectionFor(kProcedure), m_env.settings, m_env.store.reporter(), false);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
}

} // namespace vetcert
