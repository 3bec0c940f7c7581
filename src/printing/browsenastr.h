// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "widgets/toolbar.h"
#include "widgets/windownames.h"
#include "widgets/windowregistry.h"

#include <QWidget>
#include <memory>

class QPushButton;
class QToolButton;

namespace vetcert {

class PagedListView;
class PagedRecordModel;

/// The list of print-layout settings records ("Содержание настройки"): opens the layout editor for
/// the record in force and prints the calibration sheet. No insert, no delete. The frame's toolbar moves
/// in the list and presses "[Изменить]".
class BrowseNastr : public QWidget, public ToolbarTarget
{
    Q_OBJECT

public:
    static inline const QString kProcedure = windowname::BrowseNastr;
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);

    BrowseNastr(std::unique_ptr<Context> context, const WindowEnv& env);
    ~BrowseNastr() override;

    PagedListView* list() const { return m_list; }
    PagedRecordModel* model() const { return m_model; }
    /// "[Изменить]": the editor for the highlighted record (which edits the record in force).
    void change();
    /// "[Пробная печать]": the calibration sheet of the record printing uses, in the preview.
    void printCalibration();

    void toolbarActivated(Toolbar& toolbar) override;
    void toolbarPressed(ToolButton button) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Context> m_ctx;
    WindowEnv m_env;
    bool m_open = false;
    PagedRecordModel* m_model = nullptr;
    PagedListView* m_list = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_calibration = nullptr;
    QToolButton* m_lamp = nullptr;
};

} // namespace vetcert
