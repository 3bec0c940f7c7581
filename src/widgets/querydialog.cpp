// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/querydialog.h"

#include "core/settingsfile.h"
#include "widgets/entryhighlight.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// The table's column order. conditions() reads each row's cell widgets by these indices.
enum Column { ItemColumn, ComparisonColumn, ValueColumn };

// Every button is made non-auto-default, so only OK (set default below) answers Enter.
QPushButton* button(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// The return after the switch covers Text and any value outside the listed kinds.
QString placeholder(const QbeItem& item)
{
    switch (item.kind) {
    case QbeKind::Integer:
        return u"число"_s;
    case QbeKind::Date:
        return u"дд.мм.гггг"_s;
    case QbeKind::Text:
        break;
    }
    return u"текст"_s;
}

} // namespace

// The items are moved into m_query, and every row's item drop-down lists them in that order. A
// condition stores its item as an index into that list.
QueryDialog::QueryDialog(const FileDef& file, std::vector<QbeItem> items, SettingsFile& settings, QString section,
                         QWidget* parent)
    : QDialog(parent), m_query(file, std::move(items)), m_settings(settings), m_section(std::move(section))
{
    setObjectName(u"QueryDialog"_s);
    setWindowTitle(u"Запрос по образцу"_s);
    // A window of the query component, as the toolkit's: no highlight of the register's over its entries.
    keepOwnLook(this);

    m_table = new QTableWidget(0, 3, this);
    m_table->setObjectName(u"conditions"_s);
    m_table->setHorizontalHeaderLabels({u"Поле"_s, u"Условие"_s, u"Значение"_s});
    m_table->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setMinimumWidth(520);
    QStringList itemTitles;
    for (const QbeItem& i : m_query.items())
        itemTitles << i.title;
    // Both choice columns are sized once, before any row exists, from every item title and every
    // comparison title. This way any row's drop-downs fit without resizing later.
    fitChoiceColumn(ItemColumn, itemTitles);
    fitChoiceColumn(ComparisonColumn, comparisonTitles());

    auto* add = button(u"Добавить условие"_s, u"addCondition"_s, this);
    auto* remove = button(u"Удалить условие"_s, u"removeCondition"_s, this);
    auto* clear = button(u"Очистить"_s, u"clearConditions"_s, this);
    connect(add, &QPushButton::clicked, this, [this] { addRow({}); });
    connect(remove, &QPushButton::clicked, this, &QueryDialog::removeCurrentRow);
    // Clearing goes through conditionsEdited so that an error about the conditions is checked
    // again against the now empty list.
    connect(clear, &QPushButton::clicked, this, [this] {
        m_table->setRowCount(0);
        conditionsEdited();
    });
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add);
    rowButtons->addWidget(remove);
    rowButtons->addWidget(clear);
    rowButtons->addStretch();

    m_names = new QComboBox(this);
    m_names->setObjectName(u"savedQueries"_s);
    m_names->setEditable(true);
    m_names->setMinimumContentsLength(20);
    m_names->lineEdit()->setPlaceholderText(u"имя запроса"_s);
    connect(m_names, &QComboBox::currentTextChanged, this, &QueryDialog::queryNameEdited);
    auto* save = button(u"Сохранить"_s, u"saveQuery"_s, this);
    auto* load = button(u"Загрузить"_s, u"loadQuery"_s, this);
    auto* del = button(u"Удалить"_s, u"deleteQuery"_s, this);
    connect(save, &QPushButton::clicked, this, &QueryDialog::saveQuery);
    connect(load, &QPushButton::clicked, this, &QueryDialog::loadQuery);
    connect(del, &QPushButton::clicked, this, &QueryDialog::deleteQuery);
    auto* named = new QHBoxLayout;
    named->addWidget(new QLabel(u"Запрос:"_s, this));
    named->addWidget(m_names, 1);
    named->addWidget(save);
    named->addWidget(load);
    named->addWidget(del);

    m_error = new QLabel(this);
    m_error->setObjectName(u"error"_s);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(u"color: #b00000"_s);

    auto* ok = button(u"ОК"_s, u"ok"_s, this);
    ok->setDefault(true);
    auto* cancel = button(u"Отмена"_s, u"cancel"_s, this);
    connect(ok, &QPushButton::clicked, this, &QueryDialog::takeConditions);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(named);
    layout->addWidget(m_error);
    layout->addLayout(bottom);

    // The saved names are filled in with an empty current text, so no name is preselected.
    refreshNames({});
}

QueryDialog::~QueryDialog() = default;

// Each row holds three cell widgets that the table owns. They are named by their row index at the
// time they are added. Their signals call conditionsEdited, which only acts while an error about
// the conditions is shown.
void QueryDialog::addRow(const QbeCondition& c)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* item = new QComboBox(m_table);
    item->setObjectName(u"item%1"_s.arg(row));
    for (const QbeItem& i : m_query.items())
        item->addItem(i.title);
    item->setCurrentIndex(c.item);
    auto* cmp = new QComboBox(m_table);
    cmp->setObjectName(u"comparison%1"_s.arg(row));
    cmp->addItems(comparisonTitles());
    cmp->setCurrentIndex(static_cast<int>(c.comparison));
    auto* value = new QLineEdit(c.value, m_table);
    value->setObjectName(u"value%1"_s.arg(row));
    // The value is typed as its item shows it: at most the item's width.
    auto fit = [this, value](int index) {
        if (index < 0 || index >= static_cast<int>(m_query.items().size()))
            return;
        const QbeItem& it = m_query.items()[static_cast<size_t>(index)];
        value->setPlaceholderText(placeholder(it));
        // A date takes 10 characters. A width above zero limits the text to that width, one more
        // for an Integer item, so width 5 allows 6. Width 0 leaves 32767, QLineEdit's usual
        // maximum.
        value->setMaxLength(
            it.kind == QbeKind::Date ? 10 : (it.width > 0 ? it.width + (it.kind == QbeKind::Integer) : 32767));
    };
    fit(c.item);
    // The line edit is the connection's context, so the connection ends when the row's value field
    // is deleted.
    connect(item, &QComboBox::currentIndexChanged, value, fit);
    connect(item, &QComboBox::currentIndexChanged, this, &QueryDialog::conditionsEdited);
    connect(cmp, &QComboBox::currentIndexChanged, this, &QueryDialog::conditionsEdited);
    connect(value, &QLineEdit::textChanged, this, &QueryDialog::conditionsEdited);
    m_table->setCellWidget(row, ItemColumn, item);
    m_table->setCellWidget(row, ComparisonColumn, cmp);
    m_table->setCellWidget(row, ValueColumn, value);
    // The new row becomes current, so "remove" takes it unless another row is chosen.
    m_table->setCurrentCell(row, ValueColumn);
}

void QueryDialog::removeCurrentRow()
{
    const int row = m_table->currentRow();
    // With no current row (-1) nothing is removed, but the conditions are still checked again.
    if (row >= 0)
        m_table->removeRow(row);
    conditionsEdited();
}

void QueryDialog::setConditions(const std::vector<QbeCondition>& conditions)
{
    // All rows are rebuilt from the list; the error state is left as it is.
    m_table->setRowCount(0);
    for (const QbeCondition& c : conditions)
        addRow(c);
}

std::vector<QbeCondition> QueryDialog::conditions() const
{
    std::vector<QbeCondition> out;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto* item = qobject_cast<QComboBox*>(m_table->cellWidget(row, ItemColumn));
        const auto* cmp = qobject_cast<QComboBox*>(m_table->cellWidget(row, ComparisonColumn));
        const auto* value = qobject_cast<QLineEdit*>(m_table->cellWidget(row, ValueColumn));
        // Every row is assumed to hold the three widgets addRow puts in it. The comparison's list
        // position is cast to QbeComparison, so comparisonTitles() must follow the enum's order.
        out.push_back({item->currentIndex(), static_cast<QbeComparison>(cmp->currentIndex()), value->text()});
    }
    return out;
}

void QueryDialog::fitChoiceColumn(int column, const QStringList& entries)
{
    // As wide as the drop-down needs for its longest entry, and never narrower than the heading.
    QComboBox sample;
    sample.setFont(m_table->font());
    sample.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    sample.addItems(entries);
    // The cell widget gets the column less its grid line.
    const int width = sample.sizeHint().width() + (m_table->showGrid() ? 1 : 0);
    m_table->setColumnWidth(column, std::max(width, m_table->horizontalHeader()->sectionSizeHint(column)));
}

void QueryDialog::showError(const QString& text, ErrorAbout about)
{
    m_error->setText(text);
    // Empty text always resets the subject to Nothing, whatever `about` says. That stops
    // conditionsEdited and queryNameEdited from acting on a cleared error.
    m_errorAbout = text.isEmpty() ? ErrorAbout::Nothing : about;
}

void QueryDialog::conditionsEdited()
{
    // An error about the conditions goes once they are put right, or tells what is still wrong.
    if (m_errorAbout != ErrorAbout::Conditions)
        return;
    m_query.conditions() = conditions();
    QString error;
    showError(m_query.filter(&error) ? QString() : error, ErrorAbout::Conditions);
}

void QueryDialog::queryNameEdited()
{
    // Editing the name clears only an error about the name, never one about the conditions.
    if (m_errorAbout == ErrorAbout::QueryName)
        showError({}, ErrorAbout::Nothing);
}

void QueryDialog::takeConditions()
{
    m_query.conditions() = conditions();
    QString error;
    const std::optional<QString> f = m_query.filter(&error);
    if (!f) {
        showError(error, ErrorAbout::Conditions);
        return;
    }
    showError({}, ErrorAbout::Nothing);
    // The filter is kept in m_filter and announced before the dialog closes.
    m_filter = *f;
    emit filterChosen(m_filter);
    accept();
}

void QueryDialog::refreshNames(const QString& current)
{
    // Clearing the list and setting the text can change the current text. Through queryNameEdited
    // that also removes an error about the name.
    m_names->clear();
    m_names->addItems(QueryByExample::savedNames(m_settings, m_section));
    m_names->setCurrentText(current);
}

void QueryDialog::saveQuery()
{
    // The name is trimmed, so a name of only spaces is refused as empty.
    const QString name = m_names->currentText().trimmed();
    if (name.isEmpty()) {
        showError(u"Введите имя запроса."_s, ErrorAbout::QueryName);
        return;
    }
    m_query.conditions() = conditions();
    QString error;
    // The conditions must form a valid filter before they are stored. A query that fails is not
    // saved, and the error is about the conditions, not the name.
    if (!m_query.filter(&error)) {
        showError(error, ErrorAbout::Conditions);
        return;
    }
    m_query.save(m_settings, m_section, name);
    showError({}, ErrorAbout::Nothing);
    // The list is reloaded with the saved name kept in the box.
    refreshNames(name);
}

void QueryDialog::loadQuery()
{
    const QString name = m_names->currentText().trimmed();
    // An empty name is also passed to load, and its failure is reported as no query of that name.
    if (!m_query.load(m_settings, m_section, name)) {
        showError(u"Нет запроса «%1»."_s.arg(name), ErrorAbout::QueryName);
        return;
    }
    showError({}, ErrorAbout::Nothing);
    // The rows are rebuilt from the conditions just loaded into m_query.
    setConditions(m_query.conditions());
}

void QueryDialog::deleteQuery()
{
    const QString name = m_names->currentText().trimmed();
    // An empty name is ignored without a message.
    if (name.isEmpty())
        return;
    QueryByExample::remove(m_settings, m_section, name);
    // After removal the list is reloaded and the name box emptied.
    refreshNames({});
}

} // namespace vetcert
