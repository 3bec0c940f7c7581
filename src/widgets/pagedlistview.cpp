// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/pagedlistview.h"

#include "widgets/pagedrecordmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vetcert {

PagedListView::PagedListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model holds a page: the file is scrolled by the keys and the wheel, not by a scroll bar.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setWordWrap(false);
    setTabKeyNavigation(false);
}

void PagedListView::setPagedModel(PagedRecordModel* model)
{
    m_model = model;
    setModel(model);
    connect(model, &PagedRecordModel::currentChanged, this, &PagedListView::showModelCurrent);
    updatePageSize();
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
    const int rows = std::max(1, viewport()->height() / m_rowHeight);
    if (rows != m_model->pageSize()) {
        m_model->setPageSize(rows);
        if (!m_model->isEmpty())
            m_model->refresh();
    }
}

void PagedListView::showModelCurrent()
{
    if (!m_model || m_model->currentRow() < 0)
        return;
    m_syncing = true;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex idx = m_model->index(m_model->currentRow(), column);
    setCurrentIndex(idx);
    scrollTo(idx);
    m_syncing = false;
}

void PagedListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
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
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid()) {
        emit changeRequested();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void PagedListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updatePageSize();
}

} // namespace vetcert
