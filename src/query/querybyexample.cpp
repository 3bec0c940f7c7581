// SPDX-License-Identifier: GPL-3.0-or-later
#include "query/querybyexample.h"

#include "core/cp1251.h"
#include "core/date.h"
#include "core/settingsfile.h"
#include "query/expression.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Kept in the order of QbeComparison: comparisonTitle() indexes this array by the enum's value,
// and load() turns a saved title back into a comparison by its position here.
const char16_t* const kComparisonTitles[] = {u"равно",     u"не равно",  u"больше",   u"меньше",
                                             u"не меньше", u"не больше", u"содержит", u"начинается с"};

// A text as a string literal of the expression language: in quotes, a quote inside doubled.
QString quoted(const QString& s)
{
    // For example O'Neil becomes 'O''Neil'.
    QString out = s;
    out.replace(u'\'', u"''"_s);
    return u'\'' + out + u'\'';
}

QJsonObject readAll(const SettingsFile& settings, const QString& section)
{
    // All named queries of a section live under one key as a single JSON object, name to array of
    // conditions; a missing or unparsable value gives an empty object.
    const QByteArray json = settings.value(section, inikey::SavedQueries).toString().toUtf8();
    return QJsonDocument::fromJson(json).object();
}

void writeAll(SettingsFile& settings, const QString& section, const QJsonObject& all)
{
    // With no query left the key is removed rather than kept as an empty object; sync() then
    // writes the file at once.
    if (all.isEmpty())
        settings.remove(section, inikey::SavedQueries);
    else
        settings.setValue(section, inikey::SavedQueries,
                          QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    settings.sync();
}

} // namespace

QString comparisonTitle(QbeComparison c)
{
    // `c` must be one of the eight comparisons, since its value is used directly as the index.
    return QString::fromUtf16(kComparisonTitles[static_cast<int>(c)]);
}

QStringList comparisonTitles()
{
    QStringList out;
    for (const char16_t* t : kComparisonTitles)
        out << QString::fromUtf16(t);
    return out;
}

QueryByExample::QueryByExample(const FileDef& file, std::vector<QbeItem> items)
    : m_file(&file), m_items(std::move(items))
{
}

std::optional<QString> QueryByExample::condition(const QbeItem& item, QbeComparison comparison, const QString& value,
                                                 QString* error)
{
    QString literal;
    // Numbers and dates are checked trimmed; a text is checked and quoted as typed, spaces at its
    // ends included.
    const QString v = value.trimmed();
    switch (item.kind) {
    case QbeKind::Integer: {
        // An empty value is accepted and becomes 0. With width 3, "-123" passes (the minus is not
        // counted), while "-", "+5" and "1234" are errors.
        bool ok = v.isEmpty();
        qint64 n = 0;
        const qsizetype digits = v.startsWith(u'-') ? v.size() - 1 : v.size();
        if (!v.isEmpty() && digits > 0 && (item.width <= 0 || digits <= item.width)) {
            ok = true;
            for (qsizetype i = v.startsWith(u'-') ? 1 : 0; i < v.size(); ++i)
                ok = ok && v[i] >= u'0' && v[i] <= u'9';
            if (ok)
                n = v.toLongLong(&ok);
        }
        if (!ok) {
            *error = u"«%1»: «%2» не целое число%3"_s.arg(
                item.title, value.left(40), item.width > 0 ? u" до %1 цифр"_s.arg(item.width) : QString());
            return std::nullopt;
        }
        literal = QString::number(n);
        if (n < 0)
            literal = u'(' + literal + u')';
        break;
    }
    case QbeKind::Date: {
        const std::optional<Date> d = Date::parse(v);
        if (!d) {
            *error = u"«%1»: «%2» не дата в виде дд.мм.гггг"_s.arg(item.title, value.left(40));
            return std::nullopt;
        }
        // The literal is the date's day number, so the item's expression is compared with a
        // number.
        literal = QString::number(d->dayNumber());
        break;
    }
    case QbeKind::Text: {
        for (qsizetype i = 0; i < value.size(); ++i) {
            const char16_t c = value[i].unicode();
            // Control characters (below 0x20, and 0x7F) and characters with no Windows-1251 code
            // are refused; positions in the message count from 1.
            if (c < 0x20 || c == 0x7F) {
                *error = u"«%1»: в значении управляющий символ (код %2, позиция %3)"_s.arg(item.title)
                             .arg(int(c))
                             .arg(i + 1);
                return std::nullopt;
            }
            if (cp1251::encodeChar(c) < 0) {
                *error = u"«%1»: символ «%2» (позиция %3) не может быть в данных"_s.arg(item.title, value.mid(i, 1))
                             .arg(i + 1);
                return std::nullopt;
            }
        }
        // The width counts the value's UTF-16 units as typed.
        if (item.width > 0 && value.size() > item.width) {
            *error = u"«%1»: значение длиннее %2 символов"_s.arg(item.title).arg(item.width);
            return std::nullopt;
        }
        literal = quoted(value);
        // An item compared in upper case compares the typed value in upper case too.
        if (item.expression.trimmed().startsWith(u"UPPER(", Qt::CaseInsensitive))
            literal = u"UPPER("_s + literal + u')';
        break;
    }
    }
    const QString e = item.expression;
    switch (comparison) {
    case QbeComparison::Equal:
        return e + u" = "_s + literal;
    case QbeComparison::NotEqual:
        return e + u" <> "_s + literal;
    case QbeComparison::Greater:
        return e + u" > "_s + literal;
    case QbeComparison::Less:
        return e + u" < "_s + literal;
    case QbeComparison::NotLess:
        return e + u" >= "_s + literal;
    case QbeComparison::NotGreater:
        return e + u" <= "_s + literal;
    case QbeComparison::Contains:
        return u"CONTAINS("_s + e + u", "_s + literal + u')';
    case QbeComparison::BeginsWith:
        return u"BEGINSWITH("_s + e + u", "_s + literal + u')';
    }
    // Reached only for a comparison outside the enum's eight values.
    return std::nullopt;
}

std::optional<QString> QueryByExample::filter(QString* error) const
{
    QStringList parts;
    for (const QbeCondition& c : m_conditions) {
        // Unlike save(), which skips such a condition, here it fails the whole filter.
        if (c.item < 0 || c.item >= static_cast<int>(m_items.size())) {
            *error = u"условие без поля"_s;
            return std::nullopt;
        }
        const std::optional<QString> e = condition(m_items[static_cast<size_t>(c.item)], c.comparison, c.value, error);
        if (!e)
            return std::nullopt;
        // Parentheses only when there are several conditions, e.g. "(a = 1) AND (b > 2)"; a single
        // one stays bare.
        parts << (m_conditions.size() > 1 ? u'(' + *e + u')' : *e);
    }
    const QString text = parts.join(u" AND "_s);
    if (text.isEmpty())
        return text;
    // The items are the program's own; a filter of them that does not parse is a fault of the program.
    expr::ParseError pe;
    expr::Variables none;
    // Parsed with no variables, as a condition over the file, only to check it; the parsed result
    // is dropped and the text returned.
    if (!expr::Expression::parse(text, *m_file, none, expr::Expression::Kind::Condition, &pe)) {
        *error = u"условие не разобрано: "_s + pe.toString();
        return std::nullopt;
    }
    return text;
}

QStringList QueryByExample::savedNames(const SettingsFile& settings, const QString& section)
{
    QStringList names = readAll(settings, section).keys();
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool QueryByExample::save(SettingsFile& settings, const QString& section, const QString& name) const
{
    // A blank name changes nothing; names are stored trimmed, so " A " and "A" are one query.
    if (name.trimmed().isEmpty())
        return false;
    QJsonArray conds;
    for (const QbeCondition& c : m_conditions) {
        if (c.item < 0 || c.item >= static_cast<int>(m_items.size()))
            continue;
        // Item and comparison are stored by title, not by index, so load() can match them against
        // the item list it is given.
        conds.append(QJsonObject{{u"item"_s, m_items[static_cast<size_t>(c.item)].title},
                                 {u"comparison"_s, comparisonTitle(c.comparison)},
                                 {u"value"_s, c.value}});
    }
    QJsonObject all = readAll(settings, section);
    // A query already kept under this name is replaced.
    all.insert(name.trimmed(), conds);
    writeAll(settings, section, all);
    return true;
}

bool QueryByExample::load(const SettingsFile& settings, const QString& section, const QString& name)
{
    const QJsonObject all = readAll(settings, section);
    if (!all.contains(name.trimmed()))
        return false;
    std::vector<QbeCondition> loaded;
    const QStringList titles = comparisonTitles();
    for (const QJsonValue& v : all.value(name.trimmed()).toArray()) {
        const QJsonObject o = v.toObject();
        QbeCondition c;
        c.item = -1;
        // There is no break, so when titles repeat, the last matching item is taken.
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].title == o.value(u"item"_s).toString())
                c.item = static_cast<int>(i);
        const qsizetype cmp = titles.indexOf(o.value(u"comparison"_s).toString());
        // A condition whose item or comparison title is not found is dropped; the others still
        // load.
        if (c.item < 0 || cmp < 0)
            continue; // an item this list no longer offers
        c.comparison = static_cast<QbeComparison>(cmp);
        c.value = o.value(u"value"_s).toString();
        loaded.push_back(c);
    }
    // The conditions are replaced only after the whole array is read; a found name with no
    // readable condition leaves an empty list and returns true.
    m_conditions = std::move(loaded);
    return true;
}

void QueryByExample::remove(SettingsFile& settings, const QString& section, const QString& name)
{
    QJsonObject all = readAll(settings, section);
    // The section is rewritten and synced even when the name was not there.
    all.remove(name.trimmed());
    writeAll(settings, section, all);
}

} // namespace vetcert
