// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/connectiondialog.h"

#include "core/platform.h"

#include "data/serverengine.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// This is the result of a folder check, passed to showResult: usable picks the colour and decides
// whether a pending "Подключиться" accepts the dialog.
struct Outcome
{
    bool usable = false;
    QString text;
};

// The tests run in order: empty, exists, is a directory, writable, and then the data file. The
// first one that fails decides the result. A read-only folder and a folder without data files both
// count as usable; only the message differs.
Outcome checkFolder(const QString& folder)
{
    if (folder.trimmed().isEmpty())
        return {false, u"Укажите папку с данными."_s};
    const QFileInfo info(folder);
    if (!info.exists())
        return {false, u"Папки «%1» нет."_s.arg(QDir::toNativeSeparators(folder))};
    if (!info.isDir())
        return {false, u"«%1» — не папка."_s.arg(QDir::toNativeSeparators(folder))};
    if (!info.isWritable())
        return {true, u"Папка «%1» доступна только для чтения: файлы данных откроются только для чтения."_s.arg(
                          QDir::toNativeSeparators(folder))};
    // Only FORMA3.DAT is looked for. Finding it changes the message but not usability.
    const bool hasData = QFileInfo::exists(QDir(folder).filePath(u"FORMA3.DAT"_s));
    return {true, hasData ? u"В папке есть файлы данных программы."_s
                          : u"В папке нет файлов данных: они будут созданы при первой записи."_s};
}

} // namespace

// The constructor builds both groups of fields, then hides the server group when the build has no
// server engine. It checks the matching kind and calls kindChanged once, so the enabled states fit
// the checked button before any signal is connected.
ConnectionDialog::ConnectionDialog(const StoreChoice& current, QWidget* parent) : QDialog(parent)
{
    setObjectName(u"ConnectionDialog"_s);
    setWindowTitle(u"Подключение к базе данных"_s);

    m_folderKind = new QRadioButton(u"Папка с данными на этом компьютере"_s, this);
    m_folderKind->setObjectName(u"KindFolder"_s);
    m_serverKind = new QRadioButton(u"База данных на сервере (несколько рабочих мест)"_s, this);
    m_serverKind->setObjectName(u"KindServer"_s);
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_folderKind);
    kinds->addButton(m_serverKind);

    // The folder is shown with native separators; choice() turns them back with
    // fromNativeSeparators.
    m_folder = new QLineEdit(QDir::toNativeSeparators(current.folder), this);
    m_folder->setObjectName(u"Folder"_s);
    m_browse = new QPushButton(u"Обзор…"_s, this);
    m_browse->setObjectName(u"BrowseFolder"_s);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);

    m_host = new QLineEdit(current.host, this);
    m_host->setObjectName(u"Host"_s);
    m_host->setPlaceholderText(u"имя или адрес сервера"_s);
    m_port = new QSpinBox(this);
    m_port->setObjectName(u"Port"_s);
    m_port->setRange(1, 65535);
    // A stored port of 0 or less is replaced by 5432. The 1–65535 range keeps choice() from ever
    // returning a port outside it.
    m_port->setValue(current.port > 0 ? current.port : 5432);
    m_database = new QLineEdit(current.database, this);
    m_database->setObjectName(u"Database"_s);
    m_user = new QLineEdit(current.user, this);
    m_user->setObjectName(u"User"_s);
    m_password = new QLineEdit(current.password, this);
    m_password->setObjectName(u"Password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(u"не сохраняется"_s);

    auto* server = new QFormLayout;
    server->addRow(u"Сервер:"_s, m_host);
    server->addRow(u"Порт:"_s, m_port);
    server->addRow(u"База данных:"_s, m_database);
    server->addRow(u"Пользователь:"_s, m_user);
    server->addRow(u"Пароль:"_s, m_password);
    auto* note = new QLabel(
        u"Пароль в файле настроек не хранится: он берётся из файла %1 (или "
        u"pg_service.conf), а если его там нет, программа спросит его при запуске."_s.arg(platform::passwordFileName()),
        this);
    note->setObjectName(u"PasswordNote"_s);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);

    m_result = new QLabel(this);
    m_result->setObjectName(u"CheckResult"_s);
    m_result->setWordWrap(true);
    // Three lines of height are reserved, so a wrapped result of up to three lines does not resize
    // the layout.
    m_result->setMinimumHeight(m_result->fontMetrics().lineSpacing() * 3);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_check = new QPushButton(u"Проверить"_s, this);
    m_check->setObjectName(u"Check"_s);
    auto* buttons = new QDialogButtonBox(this);
    m_connect = buttons->addButton(u"Подключиться"_s, QDialogButtonBox::AcceptRole);
    m_connect->setObjectName(u"Connect"_s);
    QPushButton* cancel = buttons->addButton(u"Отмена"_s, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"Cancel"_s);
    // "Проверить" has the ActionRole in the box, so pressing it neither accepts nor rejects the
    // dialog.
    buttons->addButton(m_check, QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_folderKind);
    auto* folderBox = new QWidget(this);
    folderBox->setLayout(folderRow);
    // The 20-pixel left margin indents each group's fields under its radio button.
    folderRow->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(folderBox);
    layout->addSpacing(6);
    layout->addWidget(m_serverKind);
    auto* serverBox = new QWidget(this);
    serverBox->setLayout(server);
    server->setContentsMargins(20, 0, 0, 0);
    layout->addWidget(serverBox);
    layout->addWidget(note);
    layout->addWidget(m_result);
    layout->addWidget(buttons);
    setMinimumWidth(460);

    // A build that keeps its register in files only says so in place of the server's fields.
    const QString noServer = serverEngineMissing();
    if (!noServer.isEmpty()) {
        auto* why = new QLabel(noServer, this);
        why->setObjectName(u"NoServer"_s);
        why->setWordWrap(true);
        // The reason is inserted right below the disabled server button, where the hidden server
        // fields would be.
        layout->insertWidget(layout->indexOf(m_serverKind) + 1, why);
        m_serverKind->setEnabled(false);
        serverBox->hide();
        note->hide();
    }
    (current.isServer() && noServer.isEmpty() ? m_serverKind : m_folderKind)->setChecked(true);
    // The two buttons share an exclusive group, so every switch toggles the folder button; this
    // one connection covers both directions.
    connect(m_folderKind, &QRadioButton::toggled, this, &ConnectionDialog::kindChanged);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // An empty result means the chooser was cancelled, and the field keeps its text.
        const QString dir = QFileDialog::getExistingDirectory(this, u"Папка с данными"_s, m_folder->text());
        if (!dir.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(dir));
    });
    connect(m_check, &QPushButton::clicked, this, &ConnectionDialog::check);
    // accepted goes to connectPressed, not to accept, so the dialog closes only after a check
    // finds the store usable.
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::connectPressed);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This call is needed because setChecked ran before toggled was connected.
    kindChanged();
}

ConnectionDialog::~ConnectionDialog()
{
    // A QThread must not be destroyed while it runs, so the destructor blocks until a pending
    // server check returns.
    if (m_worker)
        m_worker->wait();
}

// Only the fields of the checked kind are enabled. The last result is cleared, since it describes
// the other kind.
void ConnectionDialog::kindChanged()
{
    const bool server = m_serverKind->isChecked();
    m_folder->setEnabled(!server);
    m_browse->setEnabled(!server);
    // The five server fields are cast to QWidget so one initializer list can hold the line edits
    // and the spin box together.
    for (QWidget* w : {static_cast<QWidget*>(m_host), static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_database),
                       static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password)})
        w->setEnabled(server);
    m_result->clear();
}

// Every field is read whatever kind is checked, so a folder choice still carries the server
// fields. Text is trimmed, except the password, which is taken as typed.
StoreChoice ConnectionDialog::choice() const
{
    StoreChoice c;
    c.kind = m_serverKind->isChecked() ? StoreChoice::Kind::Server : StoreChoice::Kind::Folder;
    c.folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
    c.host = m_host->text().trimmed();
    c.port = m_port->value();
    c.database = m_database->text().trimmed();
    c.user = m_user->text().trimmed();
    c.password = m_password->text();
    return c;
}

bool ConnectionDialog::isChecking() const
{
    // This is only true during a server check; folder checks finish within check() and never start
    // a thread.
    return m_worker && m_worker->isRunning();
}

QString ConnectionDialog::resultText() const
{
    return m_result->text();
}

// A folder check runs at once on this thread. A server check runs on m_worker and ends in its
// finished handler. Both paths end in showResult.
void ConnectionDialog::check()
{
    // A call made during a running server check is ignored; that check's result still shows when
    // it ends.
    if (isChecking())
        return;
    const StoreChoice c = choice();
    if (!c.isServer()) {
        const Outcome o = checkFolder(c.folder);
        showResult(o.usable, o.text);
        return;
    }
    // A server choice without a database name is refused before any connection is tried.
    if (c.database.isEmpty()) {
        showResult(false, u"Укажите имя базы данных."_s);
        return;
    }
    // A server that does not answer takes seconds to give up: the window stays responsive meanwhile.
    m_result->setText(u"Проверка подключения…"_s);
    // The previous result's colour is cleared, so the waiting text shows plain.
    m_result->setStyleSheet(QString());
    // Both buttons stay disabled until the worker finishes, which keeps a second check or a
    // "Подключиться" from starting mid-check.
    m_check->setEnabled(false);
    m_connect->setEnabled(false);
    // The outcome is shared by the thread and the finished handler; the thread writes it, and the
    // handler reads it after finished.
    auto outcome = std::make_shared<ServerCheck>();
    const QString conninfo = c.conninfo();
    // reset destroys the previous QThread object, so waiting first makes sure it has stopped; here
    // it has already finished.
    if (m_worker)
        m_worker->wait();
    // Only copies cross to the thread: the connection string and the shared outcome. The thread
    // never touches widgets.
    m_worker.reset(QThread::create([outcome, conninfo] { *outcome = checkServer(conninfo); }));
    // finished is emitted on the worker thread. With this as the context object the lambda is
    // queued to the dialog's thread, where the widgets can be updated.
    connect(m_worker.get(), &QThread::finished, this, [this, outcome] {
        m_check->setEnabled(true);
        m_connect->setEnabled(true);
        showResult(outcome->usable(), outcome->text);
    });
    m_worker->start();
}

// The result shows in green when usable and in red otherwise. checked is emitted, and the dialog
// is accepted only when this check came from "Подключиться" and found the store usable.
void ConnectionDialog::showResult(bool usable, const QString& text)
{
    m_result->setText(text);
    m_result->setStyleSheet(usable ? u"color: #1a6b1a;"_s : u"color: #b00000;"_s);
    emit checked(usable, text);
    // exchange clears the flag on every result, so a failed "Подключиться" does not make a later
    // plain "Проверить" close the dialog.
    if (std::exchange(m_acceptWhenUsable, false) && usable)
        accept();
}

void ConnectionDialog::connectPressed()
{
    // The flag is set before check(), since a folder check reaches showResult inside that call.
    m_acceptWhenUsable = true;
    check();
}

} // namespace vetcert
