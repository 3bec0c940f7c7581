// SPDX-License-Identifier: GPL-3.0-or-later
// "Подключение к базе данных…" in a build without the PostgreSQL engine: it says the register is kept in
// files only, offers the data folder alone, and closes on a folder even when a server was chosen before.
#include "shell/connectiondialog.h"
#include "shell/storechoice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vetcert;
using namespace Qt::StringLiterals;

namespace {

template <class T> T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

} // namespace

class TestConnectionFilesOnly : public QObject
{
    Q_OBJECT
private slots:
    void onlyTheFolderIsOffered_data()
    {
        QTest::addColumn<bool>("serverBefore"); // a server kept in the settings file by another build
        QTest::newRow("folder chosen before") << false;
        QTest::newRow("server chosen before") << true;
    }
    void onlyTheFolderIsOffered()
    {
        QFETCH(bool, serverBefore);
        QTemporaryDir dir;
        StoreChoice current;
        current.folder = dir.path();
        if (serverBefore) {
            current.kind = StoreChoice::Kind::Server;
            current.host = u"server"_s;
            current.database = u"vetcert"_s;
        }
        ConnectionDialog d(current);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));

        const QString said = child<QLabel>(&d, u"NoServer"_s)->text();
        QVERIFY2(said.contains(u"В этой сборке программы нет работы с сервером PostgreSQL"_s), qPrintable(said));
        QVERIFY(said.contains(u"только в файлах SQLite"_s));
        QVERIFY(child<QLabel>(&d, u"NoServer"_s)->isVisible());
        QVERIFY(!child<QLineEdit>(&d, u"Host"_s)->isVisible());
        QVERIFY(!child<QLabel>(&d, u"PasswordNote"_s)->isVisible());

        auto* server = child<QRadioButton>(&d, u"KindServer"_s);
        QVERIFY(!server->isEnabled());
        QVERIFY(child<QRadioButton>(&d, u"KindFolder"_s)->isChecked());
        QTest::mouseClick(server, Qt::LeftButton);
        QVERIFY(!server->isChecked());

        // "Подключиться" closes on the folder.
        QTest::mouseClick(child<QPushButton>(&d, u"Connect"_s), Qt::LeftButton);
        QTRY_COMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(!d.choice().isServer());
        QCOMPARE(QDir(d.choice().folder), QDir(dir.path()));
    }
};

QTEST_MAIN(TestConnectionFilesOnly)
#include "tst_connectionfilesonly.moc"
