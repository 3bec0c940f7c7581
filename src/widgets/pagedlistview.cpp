// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pagedlistview.h"

#include "widgets/pagedrecordmodel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace vetcert {

namespace {

// Titles placed on the part of their column that shows: a column wider than the list (the counterparty
// list's) has its centred title in the middle of what the operator sees, not half of it under the order's
// bar; a column scrolled half out of view keeps its title in view.
class ShownTitlesHeader : public QHeaderView
{
public:
    // A horizontal header set up as QTableView sets up its own header, so clicking and
    // highlighting sections behave as with the default one.
    explicit ShownTitlesHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // As the table's own header is made.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The section is painted only on its visible part, so a centred title centres within what
        // shows. A section wholly out of view has an empty intersection and keeps its full rect.
        const QRect shown = rect.intersected(viewport()->rect());
        QHeaderView::paintSection(painter, shown.isEmpty() ? rect : shown, logicalIndex);
    }
};

} // namespace

PagedListView::PagedListView(QWidget* parent) : QTableView(parent)
{
    setHorizontalHeader(new ShownTitlesHeader(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model holds a page: the view's own bar would only scroll that page. The file is scrolled by
    // the keys, the wheel and a bar of its own over the whole order.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is a child of the view, not the view's own scroll bar; updateGeometries() places it
    // in the right viewport margin.
    m_bar = new QScrollBar(Qt::Vertical, this);
    m_bar->setObjectName(QStringLiteral("orderScrollBar"));
    m_bar->setFocusPolicy(Qt::NoFocus);
    m_bar->setSingleStep(1);
    // Only actionTriggered is followed, which comes from the operator, so the model's own updates
    // to the bar never feed back as moves.
    connect(m_bar, &QScrollBar::actionTriggered, this, &PagedListView::orderBarAction);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Lists start in the pale unfocused colours until they get the focus.
    showSelectionFocused(false);
}

void PagedListView::showSelectionFocused(bool focused)
{
    const QPalette own = QApplication::palette(this);
    const QColor highlight = own.color(QPalette::Active, QPalette::Highlight);
    const QColor base = own.color(QPalette::Active, QPalette::Base);
    // Unfocused: a third of the highlight over the list's background, the text as in other rows.
    const QColor pale = QColor::fromRgbF(base.redF() + (highlight.redF() - base.redF()) / 3,
                                         base.greenF() + (highlight.greenF() - base.greenF()) / 3,
                                         base.blueF() + (highlight.blueF() - base.blueF()) / 3);
    QPalette p = palette();
    // Active and Inactive both get the same colours, so the pale look comes only from this method
    // and not from the window's activation state.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, focused ? highlight : pale);
        p.setColor(group, QPalette::HighlightedText,
                   focused ? own.color(QPalette::Active, QPalette::HighlightedText)
                           : own.color(QPalette::Active, QPalette::Text));
    }
    setPalette(p);
}

void PagedListView::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    showSelectionFocused(true);
}

void PagedListView::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // A menu of the list's own keeps it the list the operator works in.
    if (event->reason() != Qt::PopupFocusReason)
        showSelectionFocused(false);
}

void PagedListView::setPagedModel(PagedRecordModel* model)
{
    m_model = model;
    setModel(model);
    // Both the selection and the bar follow each change of the model's current row, and the bar
    // also follows a counted place that arrives later from the worker.
    connect(model, &PagedRecordModel::currentChanged, this, &PagedListView::showModelCurrent);
    connect(model, &PagedRecordModel::currentChanged, this, &PagedListView::updateOrderBar);
    connect(model, &PagedRecordModel::placeCounted, this, &PagedListView::updateOrderBar);
    updatePageSize();
    updateOrderBar();
}

qint64 PagedListView::orderScale(qint64 total)
{
    // A bar's range is an int: a longer order is shown in proportion.
    return std::max<qint64>(1, total / (1 << 30) + 1);
}

void PagedListView::updateOrderBar()
{
    if (!m_model)
        return;
    // The figures known, or estimates until the model has counted them off the window's thread.
    const PagedRecordModel::Place place = m_model->place();
    m_scale = orderScale(place.total);
    // The blocker keeps the bar's value and range signals quiet while the bar is set from the
    // model.
    const QSignalBlocker quiet(m_bar);
    // An empty order gives the range 0..0 rather than a negative maximum.
    m_bar->setRange(0, static_cast<int>(std::max<qint64>(0, place.total - 1) / m_scale));
    m_bar->setPageStep(std::max(1, m_model->pageSize()));
    // While dragged the bar stays where the mouse holds it.
    if (!m_bar->isSliderDown())
        m_bar->setValue(static_cast<int>(place.rank / m_scale));
}

void PagedListView::orderBarAction(int action)
{
    if (!m_model)
        return;
    // Moving with the bar ends any prefix the incremental locator was collecting.
    m_prefix.clear();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        m_model->stepDown();
        break;
    case QAbstractSlider::SliderSingleStepSub:
        m_model->stepUp();
        break;
    case QAbstractSlider::SliderPageStepAdd:
        m_model->pageDown();
        break;
    case QAbstractSlider::SliderPageStepSub:
        m_model->pageUp();
        break;
    case QAbstractSlider::SliderToMinimum:
        m_model->first();
        break;
    case QAbstractSlider::SliderToMaximum:
        m_model->last();
        break;
    case QAbstractSlider::SliderMove: // dragged, or the wheel over the bar
        // The dragged position is scaled back to a rank: position 500 at scale 2 asks for rank
        // 1000.
        m_model->showRank(static_cast<qint64>(m_bar->sliderPosition()) * m_scale);
        return; // the slider stays under the mouse
    default:
        return;
    }
    // The bar takes the place the model reached, not the one its own step would give.
    m_bar->setSliderPosition(static_cast<int>(m_model->place().rank / m_scale));
}

void PagedListView::updateGeometries()
{
    QTableView::updateGeometries();
    // Room for the order's bar at the right of the rows, the header's height included.
    const int width = m_bar->sizeHint().width();
    const QMargins margins = viewportMargins();
    // The margin is set only when it differs, because setViewportMargins relayouts the view and
    // would come back here.
    if (margins.right() != width)
        setViewportMargins(margins.left(), margins.top(), width, margins.bottom());
    const QRect rows = viewport()->geometry();
    const int top = horizontalHeader()->isVisible() ? horizontalHeader()->geometry().top() : rows.top();
    // The bar starts at the header's top when the header shows, so it runs along the header and
    // the rows together.
    m_bar->setGeometry(rows.right() + 1, top, width, rows.bottom() - top + 1);
}

void PagedListView::setLocator(Locator locator)
{
    m_locator = locator;
    m_prefix.clear();
}

void PagedListView::setRowHeight(int pixels)
{
    m_rowHeight = std::max(1, pixels);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // The header's minimum section size is lowered when needed, so rows lower than its default
    // minimum keep their height; a height of 0 or less becomes 1.
    verticalHeader()->setMinimumSectionSize(std::min(m_rowHeight, verticalHeader()->minimumSectionSize()));
    updatePageSize();
}

void PagedListView::autoSizeColumns()
{
    resizeColumnsToContents();
}

void PagedListView::updatePageSize()
{
    if (!m_model)
        return;
    // The page holds as many whole rows as the viewport fits: 400 pixels at 20 per row give 20
    // rows, and a viewport lower than one row still gives 1.
    const int rows = std::max(1, viewport()->height() / m_rowHeight);
    if (rows != m_model->pageSize()) {
        m_model->setPageSize(rows);
        // Only a changed size of a non-empty model refetches the page.
        if (!m_model->isEmpty())
            m_model->refresh();
    }
}

void PagedListView::showModelCurrent()
{
    if (!m_model || m_model->currentRow() < 0)
        return;
    // m_syncing stops currentChanged() from handing this same row back to the model.
    m_syncing = true;
    // The cell keeps the current column, so moving by rows does not send the cursor back to the
    // first column.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex idx = m_model->index(m_model->currentRow(), column);
    setCurrentIndex(idx);
    scrollTo(idx);
    m_syncing = false;
}

void PagedListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    // Only a row the operator picked in the view is passed to the model; setting the same row
    // again is skipped.
    if (!m_syncing && m_model && current.isValid() && current.row() != m_model->currentRow())
        m_model->setCurrentRow(current.row());
}

void PagedListView::keyPressEvent(QKeyEvent* event)
{
    if (!m_model)
        return QTableView::keyPressEvent(event);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        m_prefix.clear();
        m_model->stepDown();
        return;
    case Qt::Key_Up:
        m_prefix.clear();
        m_model->stepUp();
        return;
    case Qt::Key_PageDown:
        m_prefix.clear();
        m_model->pageDown();
        return;
    case Qt::Key_PageUp:
        m_prefix.clear();
        m_model->pageUp();
        return;
    case Qt::Key_Home:
        m_prefix.clear();
        m_model->first();
        return;
    case Qt::Key_End:
        m_prefix.clear();
        m_model->last();
        return;
    case Qt::Key_Insert:
        emit insertRequested();
        return;
    case Qt::Key_Delete:
        emit deleteRequested();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl) {
            emit changeRequested();
            return;
        }
        break;
    case Qt::Key_Backspace:
        // Backspace shortens a collected prefix and locates by what is left; once the prefix is
        // empty nothing is located. With no prefix the key goes on to QTableView.
        if (m_locator == Locator::Incremental && !m_prefix.isEmpty()) {
            m_prefix.chop(1);
            if (!m_prefix.isEmpty())
                m_model->locate(m_prefix);
            return;
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    // A printable character typed without Ctrl locates: a Step locator by that character alone, an
    // Incremental one by the prefix it grows. Plain Enter has no printable text, so it reaches
    // QTableView.
    if (m_locator != Locator::None && !ctrl && text.size() == 1 && text.at(0).isPrint()) {
        if (m_locator == Locator::Step)
            m_model->locate(text);
        else {
            m_prefix += text;
            m_model->locate(m_prefix);
        }
        return;
    }
    QTableView::keyPressEvent(event);
}

void PagedListView::wheelEvent(QWheelEvent* event)
{
    if (!m_model)
        return QTableView::wheelEvent(event);
    // A standard wheel notch of 120 gives 3 steps; forward (positive) steps up and backward steps
    // down. The loop stops at the first step the model refuses.
    const int steps = event->angleDelta().y() / 40;
    for (int i = 0; i < std::abs(steps); ++i)
        if (!(steps < 0 ? m_model->stepDown() : m_model->stepUp()))
            break;
    event->accept();
}

void PagedListView::mousePressEvent(QMouseEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier &&
        (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        const int column = columnAt(event->position().toPoint().x());
        // A click right of the last column gives -1 and emits nothing, but the event is still
        // consumed.
        if (column >= 0)
            emit sortRequested(column, event->button() == Qt::LeftButton);
        event->accept();
        return;
    }
    m_prefix.clear();
    QTableView::mousePressEvent(event);
}

void PagedListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a double click on a cell asks for a change; one on empty space gets the default
    // handling.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        emit changeRequested();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void PagedListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // A new height can change how many rows a page holds.
    updatePageSize();
}

void enableListMoves(Toolbar& toolbar)
{
    const std::pair<ToolButton, QString> buttons[] = {
        {ToolButton::Bottom, QStringLiteral("Последняя страница")},
        {ToolButton::Top, QStringLiteral("Первая страница")},
        {ToolButton::PageDown, QStringLiteral("Следующая страница")},
        {ToolButton::PageUp, QStringLiteral("Предыдущая страница")},
        {ToolButton::Down, QStringLiteral("Следующая запись")},
        {ToolButton::Up, QStringLiteral("Предыдущая запись")},
    };
    // The same six buttons and tips are set in each window that calls this, so the lists' toolbars
    // stay alike.
    for (const auto& [button, tip] : buttons) {
        toolbar.setButtonEnabled(button, true);
        toolbar.setButtonTip(button, tip);
    }
}

bool moveByButton(PagedRecordModel& model, ToolButton button)
{
    // These cases match the moves of the keys and the bar, so a button moves the model as its key
    // does.
    switch (button) {
    case ToolButton::Bottom:
        model.last();
        return true;
    case ToolButton::Top:
        model.first();
        return true;
    case ToolButton::PageDown:
        model.pageDown();
        return true;
    case ToolButton::PageUp:
        model.pageUp();
        return true;
    case ToolButton::Down:
        model.stepDown();
        return true;
    case ToolButton::Up:
        model.stepUp();
        return true;
    default:
        return false;
    }
}

} // namespace vetcert
