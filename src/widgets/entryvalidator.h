// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>
#include <QValidator>
#include <functional>

class QLineEdit;
class QWidget;

namespace vetcert {

/// The validator of an entry field: a rule names why a text cannot stand in the field, and an edit
/// that would make such a text (a keystroke, a paste, a drop) is refused as a whole, never cut.
/// Each refusal is told to the operator in the frame's status bar and to the program by `refused`.
class EntryValidator : public QValidator
{
    Q_OBJECT
public:
    /// The reason a text is refused, or an empty string when the field may hold it.
    using Rule = std::function<QString(QStringView text)>;

    explicit EntryValidator(Rule rule, QObject* parent = nullptr);

    /// Puts the validator on an entry and reports the edits it refuses there.
    void attachTo(QLineEdit* edit);
    State validate(QString& input, int& pos) const override;

    /// Shows why a field refused something: a status tip that travels from the field up to the
    /// frame's status bar.
    static void report(QWidget* field, const QString& reason);
    /// Takes a field's refusal out of the status bar once its cause is gone (the field took a value or an
    /// edit), unless another message has replaced it there.
    static void clearReport(QWidget* field);

signals:
    void refused(const QString& reason);

private:
    Rule m_rule;
};

/// "1 символа", "5 символов": a count after "не более" with the noun in the genitive.
QString genitiveCount(int n, const QString& one, const QString& many);

} // namespace vetcert
