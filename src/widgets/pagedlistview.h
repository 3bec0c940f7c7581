// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/toolbar.h"

#include <QTableView>
#include <QTimer>

class QScrollBar;

namespace vetcert {

class PagedRecordModel;

/// A list over a PagedRecordModel: the arrow, page, Home and End keys and the mouse wheel move the
/// model through the file; typed characters locate (one-character step or incremental prefix);
/// Insert, Ctrl+Enter or a double click and Delete ask for the list's actions; Ctrl with the left
/// or right mouse button asks to sort the held rows by the column under the mouse. Its vertical scroll
/// bar stands for the whole order: it shows about where the current record lies, and dragged it moves
/// there.
class PagedListView : public QTableView
{
    Q_OBJECT
public:
    enum class Locator { None, Step, Incremental };

    explicit PagedListView(QWidget* parent = nullptr);

    void setPagedModel(PagedRecordModel* model);
    PagedRecordModel* pagedModel() const { return m_model; }
    void setLocator(Locator locator);
    Locator locator() const { return m_locator; }
    /// The prefix an incremental locator has collected so far.
    const QString& locatorText() const { return m_prefix; }
    /// Row height in pixels; the page size follows the view's height.
    void setRowHeight(int pixels);
    /// Sizes every column to its content.
    void autoSizeColumns();
    /// The scroll bar over the whole order.
    QScrollBar* orderScrollBar() const { return m_bar; }

signals:
    void insertRequested();
    void changeRequested();
    void deleteRequested();
    /// Ctrl + left button: descending; Ctrl + right button: ascending.
    void sortRequested(int column, bool descending);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;

private:
    void showModelCurrent();
    /// The bar shows the current record's place in the order.
    void updateOrderBar();
    /// The selected row in the highlight colour while the list has the focus, in a paler one otherwise:
    /// of two lists side by side the operator sees which one the keys move.
    void showSelectionFocused(bool focused);
    void orderBarAction(int action);
    /// Records per step of the bar: 1 unless the order is longer than a bar's range.
    static qint64 orderScale(qint64 total);
    void updatePageSize();

    PagedRecordModel* m_model = nullptr;
    Locator m_locator = Locator::None;
    QString m_prefix;
    int m_rowHeight = 20;
    bool m_syncing = false;
    QScrollBar* m_bar = nullptr;
    qint64 m_scale = 1; // records per step of the bar as last shown
};

/// The toolbar's moving buttons (last, first, page and record down and up) as every paged list window
/// offers them: enabled, with their tooltips.
void enableListMoves(Toolbar& toolbar);
/// Moves `model` as a moving button says; false for any other button.
bool moveByButton(PagedRecordModel& model, ToolButton button);

} // namespace vetcert
