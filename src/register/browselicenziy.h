// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "data/store.h"
#include "query/querybyexample.h"
#include "widgets/formrequest.h"
#include "widgets/toolbar.h"
#include "widgets/windownames.h"
#include "widgets/windowregistry.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <span>
#include <vector>

class QLineEdit;
class QPushButton;
class QShortcut;
class QTabWidget;
class QTimer;
class QToolButton;

namespace vetcert {

class Context;
class FixedLayout;
struct FixedItem;
class PagedListView;
class PagedRecordModel;
class OrderComputation;
class PermitEditor;
class QueryDialog;

/// The register of issued certificates: the counterparty list, the certificate list on three tabs
/// (by the selected counterparty, by number, by recipient) or in the order of a text search, and the
/// export permit list, edited in place.
class Browselicenziy : public QWidget, public ToolbarTarget
{
    Q_OBJECT
public:
    static inline const QString kProcedure = windowname::Browselicenziy;
    /// The window's entry in the registry: opens the window in the frame.
    static QWidget* start(std::unique_ptr<Context> context, const WindowEnv& env);

    /// The certificate list's sort orders, numbered as the list defines them.
    enum class SortOrder { ByNumber = 1, ByName = 2, ByCounterparty = 3, Fuzzy = 4 };

    Browselicenziy(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent = nullptr);
    ~Browselicenziy() override;

    SortOrder sortOrder() const { return m_order; }
    /// The text search's order is being worked out (on a worker); Esc gives it up.
    bool isSearching() const;
    PagedRecordModel& counterparties() const { return *m_agents; }
    PagedRecordModel& certificates() const { return *m_certificates; }
    PagedRecordModel& permits() const { return *m_permits; }
    /// The colour a tab of the certificate sheet is drawn in.
    QColor tabColor(int tab) const;
    /// The filter of the current query (empty: every record).
    const QString& queryFilter() const { return m_filter; }

    // What the buttons do.
    void findText();
    void clearText();
    /// Restricts the certificate list to a query's filter (empty: every record).
    void applyQuery(const QString& filter);
    void openQuery();
    void printCertificate();
    void reportOverQuery();
    /// Saves the certificate list as it is filtered and ordered into an .xlsx workbook: the list's
    /// columns, and with `allFields` every other field of the certificate; asks for the file when no
    /// path is given. Runs on a worker with its progress window.
    void saveList(bool allFields, const QString& path = {});
    void insertCounterparty();
    void changeCounterparty();
    void deleteCounterparty();
    void insertCertificate();
    /// Whether a certificate can be added now: on the counterparty tab, for a selected counterparty.
    bool canAddCertificate() const;
    void changeCertificate();
    void deleteCertificate();

    void toolbarActivated(Toolbar& toolbar) override;
    void toolbarPressed(ToolButton button) override;
    /// The designed size, which the window opens with when no placement is stored.
    QSize sizeHint() const override;
    /// The window's controls where the design puts them, in dialog units.
    static std::span<const FixedItem> layoutTable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// A word in the status bar that lasts until its cause is gone (unsay(): the list reloaded, the window closed).
    void say(const QString& text);
    void unsay();
    enum class SortEvent { Reload, Find, Clear };
    void build();
    /// What the list selects when the search order is there: its first row, or a record.
    struct Select
    {
        enum Kind { First, Position } kind = First;
        qint64 position = 0;
    };
    void resetSort(SortEvent event);
    SortOrder tabOrder() const;
    void startSearch(const QString& query, Select select);
    void showSearchProgress();
    void searchEnded();
    void giveUpSearch();
    void searchComputed(const std::vector<qint64>& positions);
    void searchFailed(const QString& error);
    void selectOrder(SortOrder order);
    void tabChanged(int tab);
    void colourTabs();
    void certificateEvent();
    void counterpartyEvent();
    void sortCertificates(int column, bool descending);
    void sortCounterparties(bool descending);
    void askCounterpartyForm(Request request);
    void askCertificateForm(Request request);
    void saveThenMove(ToolButton then);
    void saveThenMoveCertificate(ToolButton then);
    void enableButtons();
    /// Sets the frame's toolbar anew for the list it acts on, while this window is the active one.
    void updateToolbar();
    /// Whether the operator may only read a file (a role or a file without the right to write).
    bool readOnly(FileId id) const;
    /// Told by the store: files written by others (on a server), the server gone and back.
    void othersSaved(quint32 files);
    void serverBack();
    /// Re-reads the rows a list shows, keeping its current record (its successor when it is gone) on
    /// the same line of the view.
    void followList(PagedListView* view);
    PagedListView* toolbarList() const;
    void showContextMenu(const QPoint& pos);

    std::unique_ptr<Context> m_ctx;
    const WindowEnv& m_env;
    QString m_fuzzyQuery;  // FuzzyQuery4: the text of the order shown
    QString m_searchText;  // typed when "Найти" was pressed
    QString m_searchQuery; // the text of the order being worked out
    QString m_said;        // what say() put in the status bar
    Select m_select;
    qint64 m_searchTotal = 1;
    OrderComputation* m_search = nullptr;
    QTimer* m_searchTimer = nullptr;
    QShortcut* m_giveUp = nullptr;
    SortOrder m_order = SortOrder::ByCounterparty;
    bool m_following = false; // the lists are re-read for the others' saves
    QString m_range;          // the counterparty whose certificates the first tab shows
    QString m_filter;
    QueryByExample m_qbe;
    QPointer<QueryDialog> m_queryDialog;

    PagedRecordModel* m_agents = nullptr;
    PagedRecordModel* m_certificates = nullptr;
    PagedRecordModel* m_permits = nullptr;
    PagedListView* m_agentList = nullptr;
    PagedListView* m_certificateList = nullptr;
    PagedListView* m_permitList = nullptr;
    PermitEditor* m_permitEditor = nullptr;
    PagedListView* m_lastToolbarList = nullptr;
    FixedLayout* m_layout = nullptr;
    QTabWidget* m_sheet = nullptr;
    QLineEdit* m_datatec = nullptr;
    QLineEdit* m_kolAgent = nullptr;
    QLineEdit* m_kolForm = nullptr;
    QLineEdit* m_fuzzyEntry = nullptr;
    std::array<QToolButton*, 3> m_certificateButtons{}; // insert, change, delete
    std::array<QPushButton*, 3> m_agentButtons{};
    std::array<QToolButton*, 3> m_permitButtons{};
    std::array<QString, 9> m_writeTips; // the write buttons' own tooltips, for when writing is allowed again
};

} // namespace vetcert
