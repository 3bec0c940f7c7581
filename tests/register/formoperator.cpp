// SPDX-License-Identifier: GPL-3.0-or-later
// One operator in a program of its own: opens the certificate form on a certificate, types values, and
// saves when told to on stdin ("save"), settling a choice between two saves as told. Prints "ready" once
// the form shows the record, then every message it was shown ("message: …") and "saved" or "open".
//
//   formoperator DIR POSITION [--set FIELD=VALUE]... [--choose mine|theirs] [--database CONNINFO]
#include "core/settingsfile.h"
#include "data/store.h"
#include "register/updateforma3.h"
#include "widgets/globals.h"
#include "widgets/recordmerge.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <cstdio>
#include <iostream>
#include <string>

using namespace vetcert;
using namespace Qt::StringLiterals;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

bool waitForSave()
{
    std::string line;
    while (std::getline(std::cin, line))
        if (line == "save")
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3)
        return 2;
    QStringList sets;
    QString choose = u"mine"_s;
    QString database;
    for (qsizetype i = 3; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--set"_s)
            sets << args[i + 1];
        else if (args[i] == u"--choose"_s)
            choose = args[i + 1];
        else if (args[i] == u"--database"_s)
            database = args[i + 1];
    }
    RecordingReporter reporter;
    Store store(args[1], reporter, makeEngine(database));
    SettingsFile settings(QString{});
    Globals globals;
    QMdiArea area;
    area.resize(1400, 1000);
    auto* caller = new QWidget;
    area.addSubWindow(caller)->show();
    area.show();
    Context ctx(store, u"Browselicenziy"_s);
    ctx.openGroup(FileId::Forma3);
    if (ctx.file(FileId::Forma3).read(args[2].toLongLong()) != Status::Ok)
        return 3;
    bool closed = false;
    QPointer<Updateforma3> form = new Updateforma3(ctx, Request::Change, globals);
    form->open(&area, settings, nullptr, caller, [&](const FormResult&) { closed = true; });
    settle();
    for (const QString& set : sets) {
        const QString field = set.section(u'=', 0, 0);
        auto* entry = qobject_cast<QLineEdit*>(form->control(field));
        if (!entry)
            return 4;
        entry->setText(set.section(u'=', 1));
    }
    say(u"ready"_s);
    // Saved; after a merge the operator looks at the form and saves once more.
    for (int attempt = 0; attempt < 2 && form && !closed; ++attempt) {
        if (attempt == 0 && !waitForSave())
            return 5;
        form->findChild<QToolButton*>(u"OK"_s)->click();
        settle();
        if (auto* dialog = form ? form->findChild<MergeDialog*>() : nullptr) {
            for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
                if (b->objectName().startsWith(choose + u':'))
                    b->setChecked(true);
            dialog->accept();
            settle();
        }
    }
    for (const QString& text : reporter.texts())
        say(u"message: "_s + QString(text).replace(u'\n', u' '));
    say(closed ? u"saved"_s : u"open"_s);
    ctx.closeGroup(FileId::Forma3);
    return 0;
}
