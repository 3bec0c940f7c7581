// SPDX-License-Identifier: GPL-3.0-or-later
// "Подключение к базе данных…" on the tests' private server: the check of a database of the program, an
// empty one, a wrong password, a password from ~/.pgpass, an unknown computer and a database of another
// program; the choice kept in the settings file without its password.
#include "core/settingsfile.h"
#include "data/pgengine.h"
#include "data/store.h"
#include "shell/connectiondialog.h"
#include "shell/storechoice.h"
#include "support/pgserver.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace vetcert;
using namespace vetcert::test;
using namespace Qt::StringLiterals;

namespace {

// This role is made in initTestCase. The pg_hba.conf rule added there asks a password of this role
// alone, so the other rows can connect as postgres without one.
const QString kUser = u"operator_pw"_s;
const QString kPassword = u"пароль-42"_s;

// Finds a control by object name. A missing one stops the whole test program with qFatal instead
// of failing later on a null pointer.
template <class T> T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

/// Fills the server's fields as an operator types them and presses "Проверить"; the result shown.
QString checkIn(ConnectionDialog& d, const QString& host, int port, const QString& database, const QString& user,
                const QString& password)
{
    // The server kind is chosen before the fields are filled. Every control is found by object
    // name, so a renamed control stops these tests at once.
    child<QRadioButton>(&d, u"KindServer"_s)->setChecked(true);
    child<QLineEdit>(&d, u"Host"_s)->setText(host);
    child<QSpinBox>(&d, u"Port"_s)->setValue(port);
    child<QLineEdit>(&d, u"Database"_s)->setText(database);
    child<QLineEdit>(&d, u"User"_s)->setText(user);
    child<QLineEdit>(&d, u"Password"_s)->setText(password);
    // The spy exists before the click, so a checked signal sent during the click itself is still
    // caught. After 30 seconds without one, the caller gets a text that no row's expectation
    // contains.
    QSignalSpy done(&d, &ConnectionDialog::checked);
    QTest::mouseClick(child<QPushButton>(&d, u"Check"_s), Qt::LeftButton);
    if (!done.wait(30000))
        return u"(no result)"_s;
    return child<QLabel>(&d, u"CheckResult"_s)->text();
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT
    PgServer* server = nullptr;
    // These are the names of the three databases; they are set in initTestCase and used by the
    // data rows.
    QString ours, empty, foreign;

private slots:
    void initTestCase()
    {
        server = &PgServer::shared();
        VETCERT_REQUIRE_PGSERVER(*server);
        // A user who must give a password: the server asks it of this user only.
        QVERIFY(server->exec(u"postgres"_s, u"CREATE ROLE %1 LOGIN PASSWORD '%2'"_s.arg(kUser, kPassword)));
        // The new rule goes in front of the existing ones because PostgreSQL applies the first
        // line of pg_hba.conf that matches. It covers only local Unix-socket connections of kUser,
        // and the tests reach the server through its socket folder.
        QFile hba(server->dataDir() + u"/pg_hba.conf"_s);
        QVERIFY(hba.open(QIODevice::ReadOnly));
        const QByteArray rules = hba.readAll();
        hba.close();
        QVERIFY(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hba.write("local all " + kUser.toUtf8() + " scram-sha-256\n" + rules);
        hba.close();
        // pg_reload_conf makes the running server read pg_hba.conf again, so the new rule holds
        // without a restart.
        QVERIFY(server->exec(u"postgres"_s, u"SELECT pg_reload_conf()"_s));

        empty = u"c_empty"_s;
        ours = u"c_ours"_s;
        foreign = u"c_foreign"_s;
        // Each database is created and kUser is given all rights on its public schema.
        for (const QString& db : {empty, ours, foreign}) {
            QVERIFY(!server->createDatabase(db).isEmpty());
            QVERIFY(server->exec(db, u"GRANT ALL ON SCHEMA public TO %1"_s.arg(kUser)));
        }
        // The program's tables, as the first workstation makes them.
        RecordingReporter reporter;
        QTemporaryDir dir;
        {
            // This is a Store on c_ours through the PostgreSQL engine. Opening the Forma3 group
            // there leaves the program's tables in the database, and a count of 0 shows the
            // register opened empty. The inner scope ends the Context and the Store before the
            // reporter is checked.
            Store store(dir.path(), reporter, std::make_unique<PgEngine>(server->conninfo(ours)));
            Context ctx(store, u"test"_s);
            ctx.openGroup(FileId::Forma3);
            QCOMPARE(ctx.file(FileId::Forma3).count(), 0);
        }
        // Any message during that setup fails the test and is printed in full.
        QVERIFY2(!reporter.texts().size(), qPrintable(reporter.texts().join(u'\n')));
        // Read rights on the program's tables let a check made as kUser count the certificates in
        // c_ours.
        QVERIFY(server->exec(ours, u"GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1"_s.arg(kUser)));
        // One table of no known use makes c_foreign neither empty nor a database of the program.
        QVERIFY(server->exec(foreign, u"CREATE TABLE accounts (id int)"_s));
    }

    // The host "(server)" stands for the test server's socket folder. said is a piece of the
    // result text, and usable is the flag the checked signal must carry.
    void theCheckSaysWhatItFound_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("usable");
        const QString here = u"(server)"_s;
        // As postgres no password is asked. The count is 0 because initTestCase stored no
        // certificate.
        QTest::newRow("база программы") << here << ours << u"postgres"_s << QString()
                                        << u"Подключение установлено. База данных «c_ours»: удостоверений — 0."_s
                                        << true;
        QTest::newRow("пустая база") << here << empty << u"postgres"_s << QString() << u"пуста"_s << true;
        QTest::newRow("верный пароль") << here << ours << kUser << kPassword << u"Подключение установлено"_s << true;
        QTest::newRow("неверный пароль") << here << ours << kUser << u"не тот"_s
                                         << u"Сервер не принял пользователя «operator_pw»"_s << false;
        QTest::newRow("нет пароля") << here << ours << kUser << QString() << u"Сервер требует пароль"_s << false;
        // A name under .invalid never resolves, so the check must report the computer as not
        // found.
        QTest::newRow("неизвестный компьютер") << u"no-such-host.invalid"_s << ours << u"postgres"_s << QString()
                                               << u"Компьютер «no-such-host.invalid» не найден"_s << false;
        QTest::newRow("чужая база") << here << foreign << u"postgres"_s << QString()
                                    << u"уже есть таблицы другой программы"_s << false;
        // c_none is never created, unlike the three databases of initTestCase.
        QTest::newRow("нет такой базы") << here << u"c_none"_s << u"postgres"_s << QString()
                                        << u"На сервере нет базы данных «c_none»"_s << false;
    }
    void theCheckSaysWhatItFound()
    {
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, said);
        QFETCH(bool, usable);
        // No ~/.pgpass of the machine gives a password here.
        qputenv("PGPASSFILE", "/nonexistent");
        ConnectionDialog d({});
        d.show();
        // This spy is separate from the one in checkIn; it counts that exactly one checked signal
        // came and reads its flag.
        QSignalSpy checked(&d, &ConnectionDialog::checked);
        const QString text =
            checkIn(d, host == u"(server)"_s ? server->socketDir() : host, server->port(), database, user, password);
        QVERIFY2(text.contains(said), qPrintable(text));
        QCOMPARE(checked.size(), 1);
        // The first argument of checked tells whether the store can be used; it must agree with
        // the row.
        QCOMPARE(checked.first().at(0).toBool(), usable);
        // Nothing of the password shows in what the operator reads.
        if (!password.isEmpty())
            QVERIFY(!text.contains(password));
        // "Подключиться" closes the window only on a store that can be used.
        QTest::mouseClick(child<QPushButton>(&d, u"Connect"_s), Qt::LeftButton);
        // The dialog is Accepted only for a usable store. Any check started by "Подключиться" must
        // also finish before its visibility is compared; staying visible means it stayed open.
        QTRY_COMPARE_WITH_TIMEOUT(d.result() == QDialog::Accepted, usable, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!d.isChecking(), 30000);
        QCOMPARE(d.isVisible(), !usable);
    }

    // No password is typed here: it comes from a password file named by PGPASSFILE.
    void aPasswordFromPgpassIsUsedAndNoPasswordIsKept()
    {
        QTemporaryDir dir;
        const QString pgpass = dir.filePath(u"pgpass"_s);
        QFile f(pgpass);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // This is one line in the pgpass format host:port:database:user:password, where * matches
        // any host, port and database.
        f.write("*:*:*:" + kUser.toUtf8() + ":" + kPassword.toUtf8() + "\n");
        f.close();
        // libpq ignores a password file that anyone but its owner may read, so the permissions are
        // narrowed to the owner.
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        qputenv("PGPASSFILE", pgpass.toLocal8Bit());
        ConnectionDialog d({});
        d.show();
        const QString text = checkIn(d, server->socketDir(), server->port(), ours, kUser, QString());
        QVERIFY2(text.startsWith(u"Подключение установлено"_s), qPrintable(text));

        // The choice, typed password and all, goes to the settings file without the password.
        child<QLineEdit>(&d, u"Password"_s)->setText(kPassword);
        // The settings object used for the write lives in its own scope and is gone before the
        // file is read back as text.
        const QString ini = dir.filePath(u"Tesmar.INI"_s);
        {
            SettingsFile settings(ini);
            rememberStore(settings, d.choice());
        }
        QFile written(ini);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(written.readAll());
        QVERIFY2(!content.contains(kPassword), qPrintable(content));
        SettingsFile settings(ini);
        // Read back through the program's own functions, every part of the choice returns except
        // the password.
        const StoreChoice back = rememberedStore(settings);
        QVERIFY(back.isServer());
        QCOMPARE(back.host, server->socketDir());
        QCOMPARE(back.port, server->port());
        QCOMPARE(back.database, ours);
        QCOMPARE(back.user, kUser);
        QVERIFY(back.password.isEmpty());
        // PGPASSFILE is pointed away again before the temporary file goes with dir.
        qputenv("PGPASSFILE", "/nonexistent");
    }
};

QTEST_MAIN(TestConnection)
#include "tst_connection.moc"
