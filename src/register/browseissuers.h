// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "widgets/formrequest.h"
#include "widgets/windownames.h"
#include "widgets/windowregistry.h"

#include <QWidget>
#include <memory>
#include <vector>

class QListWidget;
class QPushButton;

namespace vetcert {

class Context;

/// The stored issuer-line sets, in stored order: adding, changing, deleting and moving a set up or
/// down. The last set of the list is the one the program takes as its current lines at start-up.
class Browseissuers : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kProcedure = windowname::BrowseIssuers;

    /// The registry's factory: builds the window and opens it in the frame.
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);

    Browseissuers(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent = nullptr);
    ~Browseissuers() override;

    QListWidget* list() const { return m_list; }
    /// Moves the selected set one place up (-1) or down (+1) in the stored order.
    void moveSelected(int step);

private:
    void build();
    void refresh(qint64 select = 0);
    bool readSelected();
    void openForm(Request request);
    void updateButtons();

    std::unique_ptr<Context> m_ctx;
    const WindowEnv& m_env;
    QListWidget* m_list = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    std::vector<qint64> m_positions;
};

} // namespace vetcert
