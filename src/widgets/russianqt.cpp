// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/russianqt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Texts of Qt 6 that its Russian file lacks: the file dialog names a folder's type with them.
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        if (qstrcmp(sourceText, "Folder") == 0)
            return u"Папка"_s;
        if (qstrcmp(sourceText, "Drive") == 0)
            return u"Диск"_s;
        return {};
    }
};

} // namespace

void installRussianQt(QCoreApplication* app)
{
    // Installed first, consulted last: Qt's own file wins wherever it has the text.
    QCoreApplication::installTranslator(new MissingQtTexts(app));
    auto* qt = new QTranslator(app);
    if (qt->load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
}

} // namespace vetcert
