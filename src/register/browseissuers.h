// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/formrequest.h"
#include "widgets/toolbar.h"
#include "widgets/windownames.h"
#include "widgets/windowregistry.h"

#include <QWidget>
#include <memory>
#include <span>
#include <vector>

class QPushButton;

namespace vetcert {

class Context;
class PagedListView;
class PagedRecordModel;
struct FixedItem;

/// The stored issuer-line sets, in stored order: adding, changing, deleting and moving a set up or
/// down. The last set of the list is the one the program takes as its current lines at start-up. The
/// list is the register's kind: its keys, the frame's toolbar and Esc act on it alike.
class Browseissuers : public QWidget, public ToolbarTarget
{
    Q_OBJECT
public:
    static inline const QString kProcedure = windowname::BrowseIssuers;

    /// The registry's factory: builds the window and opens it in the frame.
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);
    /// The window's controls as laid out, what it is built from and the fit checks read.
    static std::span<const FixedItem> layoutTable();

    Browseissuers(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent = nullptr);
    ~Browseissuers() override;

    PagedListView* list() const { return m_list; }
    PagedRecordModel* model() const { return m_model; }
    /// Moves the selected set one place up (-1) or down (+1) in the stored order.
    void moveSelected(int step);

    void toolbarActivated(Toolbar& toolbar) override;
    void toolbarPressed(ToolButton button) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void refresh(qint64 select = 0);
    bool readSelected();
    void openForm(Request request);
    void updateButtons();
    /// The place of the current set in the stored order, -1 when there is none.
    int currentIndex() const;

    std::unique_ptr<Context> m_ctx;
    const WindowEnv& m_env;
    PagedRecordModel* m_model = nullptr;
    PagedListView* m_list = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    std::vector<qint64> m_positions; // every set's, in stored order
    QString m_statusText;            // what the list last said in the status bar
};

} // namespace vetcert
