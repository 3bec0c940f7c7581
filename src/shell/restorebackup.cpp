// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/restorebackup.h"

#include "data/store.h"
#include "data/storekeeping.h"
#include "shell/mainframe.h"
#include "widgets/dialogkeys.h"
#include "widgets/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// A negative count shows as a dash, any other as its number: -1 gives "—", 12 gives "12". The list
// and the restore question both use it.
QString count(qint64 n)
{
    return n < 0 ? u"—"_s : QString::number(n);
}

// A size as the operator reads it: "850 байт", "12,4 КБ", "3,1 МБ" (1 КБ = 1024 байт).
QString dataSize(qint64 bytes)
{
    static const char16_t* const units[] = {u"КБ", u"МБ", u"ГБ", u"ТБ"};
    // Below 1024 the bytes are shown as they are, and a negative size is raised to 0: 850 gives
    // "850 байт", -5 gives "0 байт".
    if (bytes < 1024)
        return u"%1 байт"_s.arg(std::max<qint64>(0, bytes));
    // The first division already gives КБ. The loop divides again while the value is still 1024 or
    // more and a larger unit is left, so sizes past 1024 ТБ stay in ТБ.
    double v = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (v >= 1024 && unit + 1 < std::size(units)) {
        v /= 1024;
        ++unit;
    }
    // The Russian locale writes the decimal comma. For example, 3250585 bytes gives 3174.4, which
    // gives 3.1, which is shown as "3,1 МБ".
    return QLocale(QLocale::Russian).toString(v, 'f', 1) + u' ' + QString::fromUtf16(units[unit]);
}
} // namespace

// Builds the window and places it in the frame under its procedure name. The widget is returned to
// the caller.
QWidget* RestoreBackup::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* w = new RestoreBackup(std::move(context), env);
    openInFrame(env, w, kProcedure, true);
    return w;
}

RestoreBackup::RestoreBackup(std::unique_ptr<Context> context, const WindowEnv& env, QWidget* parent)
    : QWidget(parent), m_ctx(std::move(context)), m_env(env)
{
    setObjectName(kProcedure);
    setWindowTitle(u"Восстановить из резервной копии"_s);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(u"Выберите резервную копию. Перед восстановлением все окна программы закрываются; "
                            u"нынешние файлы данных откладываются в каталог replaced-… рядом с ними."_s,
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_list = new QTableWidget(0, 5, this);
    m_list->setObjectName(u"LIST"_s);
    m_list->setHorizontalHeaderLabels(
        {u"Резервная копия"_s, u"Размер"_s, u"Удостоверений"_s, u"Контрагентов"_s, u"Состояние"_s});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    // The columns as wide as their texts, the state taking what is left: nothing cut, nothing to scroll.
    for (int c = 0; c < 4; ++c)
        m_list->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* other = new QPushButton(u"Другой каталог…"_s, this);
    other->setObjectName(u"FOLDER"_s);
    m_restore = new QPushButton(u"Восстановить"_s, this);
    m_restore->setObjectName(u"RESTORE"_s);
    auto* close = new QPushButton(u"Закрыть"_s, this);
    close->setObjectName(u"CLOSE"_s);
    buttons->addWidget(other);
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(other, &QPushButton::clicked, this, &RestoreBackup::chooseFolder);
    connect(m_restore, &QPushButton::clicked, this, &RestoreBackup::restoreSelected);
    // Close acts on the parent widget, the one holding this form, rather than on the form itself.
    // Without a parent the button does nothing.
    connect(close, &QPushButton::clicked, this, [this] {
        if (parentWidget())
            parentWidget()->close();
    });
    dialogkeys::closeOnEscape(this);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &RestoreBackup::selectionChanged);
    // A double-click runs the same checks as the button, so a damaged or missing row is still
    // refused there.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, &RestoreBackup::restoreSelected);

    // When the store keeping gives a non-empty text, that text replaces the note. The list stays
    // empty and disabled, so Restore stays off. Otherwise the BACKUP folder inside the store's
    // directory is listed.
    if (const QString elsewhere = storeKeeping(m_env.store, {})->windowsLeaveItTo(); !elsewhere.isEmpty()) {
        note->setText(elsewhere);
        other->setEnabled(false);
        m_list->setEnabled(false);
    } else {
        showFolder(QDir(m_env.store.directory()).filePath(u"BACKUP"_s));
    }
    // Sets Restore's state for whatever was listed; it is off when nothing is selected.
    selectionChanged();
}

RestoreBackup::~RestoreBackup() = default;

void RestoreBackup::showFolder(const QString& dir)
{
    QStringList folders = backupFolders(dir);
    const QString forma3 = QDir(dir).filePath(fileDef(FileId::Forma3).fileName());
    // With no backup folders found, a folder that holds the Forma3 file, plain or with ".zst", is
    // itself taken as the one backup.
    if (folders.isEmpty() && (QFileInfo::exists(forma3) || QFileInfo::exists(forma3 + u".zst"_s)))
        folders << dir; // the folder is a backup itself
    // Row r of the table is m_backups[r]. selectionChanged and restoreSelected both rely on that
    // when they index by the current row.
    m_backups.clear();
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) // newest first
        m_backups.push_back(describeBackup(*it));
    m_list->setRowCount(static_cast<int>(m_backups.size()));
    for (int r = 0; r < static_cast<int>(m_backups.size()); ++r) {
        const BackupSummary& b = m_backups[static_cast<size_t>(r)];
        const QString when =
            b.made.isValid() ? b.made.toString(u"dd.MM.yyyy HH:mm:ss"_s) : QFileInfo(b.folder).fileName();
        auto* date = new QTableWidgetItem(when);
        date->setToolTip(QDir::toNativeSeparators(b.folder));
        m_list->setItem(r, 0, date);
        m_list->setItem(r, 1, new QTableWidgetItem(dataSize(b.bytes)));
        m_list->setItem(r, 2, new QTableWidgetItem(count(b.certificates)));
        m_list->setItem(r, 3, new QTableWidgetItem(count(b.counterparties)));
        for (int c = 1; c < 4; ++c)
            m_list->item(r, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Why a backup cannot be restored, in the list itself.
        auto* state = new QTableWidgetItem(b.error.isEmpty() ? u"исправна"_s : u"повреждена: "_s + b.error);
        state->setToolTip(b.error);
        m_list->setItem(r, 4, state);
    }
    // The list's contents changed, so the frame asks sizeHint again.
    updateGeometry();
    // The first row, the newest, is preselected when there is one.
    if (!m_backups.empty())
        m_list->selectRow(0);
    selectionChanged();
}

QSize RestoreBackup::sizeHint() const
{
    // Every column whole and the title in the window's caption whole, a few rows high.
    const QSize own = QWidget::sizeHint();
    const int margins = layout() ? layout()->contentsMargins().left() + layout()->contentsMargins().right() : 0;
    // Width is the frame on both sides, the vertical scroll bar and the layout margins. To that
    // each column adds the larger of its header hint and its widest text, plus two average
    // characters and 8 pixels.
    int columns = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() + margins;
    const QFontMetrics fm(m_list->font());
    for (int c = 0; c < m_list->columnCount(); ++c) {
        int width = m_list->horizontalHeader()->sectionSizeHint(c);
        for (int r = 0; r < m_list->rowCount(); ++r)
            if (const QTableWidgetItem* item = m_list->item(r, c))
                width = std::max(width, fm.horizontalAdvance(item->text()) + 2 * fm.averageCharWidth() + 8);
        columns += width;
    }
    // The caption's text, measured in the title-bar font, plus eight line heights.
    const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle()) +
                      fontMetrics().height() * 8;
    const int rows = m_list->horizontalHeader()->height() + 6 * m_list->verticalHeader()->defaultSectionSize();
    // The width is the largest of the three, capped at 900: columns of 650 against a title of 500
    // give 650, while columns of 1100 give 900. The height allows the header, six rows and 120
    // more pixels.
    return {std::clamp(std::max({own.width(), columns, title}), 0, 900), std::max(own.height(), rows + 120)};
}

void RestoreBackup::selectionChanged()
{
    const int row = m_list->currentRow();
    // Restore is on only for a selected row whose backup has no error.
    m_restore->setEnabled(row >= 0 && row < static_cast<int>(m_backups.size()) &&
                          m_backups[static_cast<size_t>(row)].error.isEmpty());
}

void RestoreBackup::chooseFolder()
{
    // Opened without blocking and deleted when closed. A chosen folder replaces the list through
    // showFolder.
    auto* dialog = new QFileDialog(this, u"Каталог резервных копий"_s);
    dialog->setObjectName(u"BackupFolder"_s);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &RestoreBackup::showFolder);
    dialog->open();
}

void RestoreBackup::restoreSelected()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_backups.size()))
        return;
    // A copy rather than a reference: restoreFrom closes this window too, while b.folder is still
    // handed on.
    const BackupSummary b = m_backups[static_cast<size_t>(row)];
    if (!b.error.isEmpty())
        return;
    Message q;
    q.level = Level::Question;
    q.icon = Icon::Question;
    q.title = windowTitle();
    q.text =
        u"Заменить файлы данных резервной копией от %1 (удостоверений: %2, контрагентов: %3)?\n"
        u"Все окна программы будут закрыты; нынешние файлы данных будут отложены в каталог replaced-… рядом "
        u"с ними."_s.arg(b.made.toString(u"dd.MM.yyyy HH:mm:ss"_s), count(b.certificates), count(b.counterparties));
    q.buttons = Button::Yes | Button::No;
    // No is the default, so pressing Enter does not replace the data.
    q.defaultButton = Button::No;
    if (m_env.store.reporter().report(q) != Button::Yes)
        return;
    // The frame closes every window, this one too, and hands the folder to whoever holds the store.
    if (auto* frame = dynamic_cast<Main*>(&m_env.toolbar))
        frame->restoreFrom(b.folder);
}

} // namespace vetcert
