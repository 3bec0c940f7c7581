// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli.h"

#include "data/messagevalue.h"

#include "cli/commands.h"
#include "core/platform.h"
#include "core/settingsfile.h"
#include "data/engine.h"
#include "data/serverengine.h"

#include "report/fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vetcert::cli {

namespace {

// Options of the program as a whole that take a value.
bool takesValue(const char* arg)
{
    // Used by isCommandLine to skip an option's value, so the folder in "--data DIR" is not taken
    // for a command name.
    return std::strcmp(arg, "--data") == 0 || std::strcmp(arg, "--settings") == 0 ||
           std::strcmp(arg, "--database") == 0;
}

void printErr(const QString& s)
{
    platform::writeText(stderr, terminalText(s) + u'\n');
}

// Printed in full for --help, and after usage errors reported by run() or Options::usageError.
const char16_t kUsage[] =
    u"Использование:\n"
    u"  vetcert [--data КАТАЛОГ] [--settings ФАЙЛ]             открыть программу (без --data - на текущем каталоге)\n"
    u"  vetcert --user-data [--settings ФАЙЛ]                  открыть программу на папке данных пользователя, как\n"
    u"                                                         из меню: выбранной в «Папка с данными…», иначе\n"
    u"                                                         «Документы/Ветеринарные удостоверения» (создаётся)\n"
    u"  vetcert --version                                      версия программы\n"
    u"  vetcert [--data КАТАЛОГ] import --file ИМЯ [--unlinked] ФАЙЛ.csv  добавить записи из CSV\n"
    u"  vetcert [--data КАТАЛОГ] export --file ИМЯ [--order ПОРЯДОК] [--filter ВЫРАЖЕНИЕ] [--xlsx ФАЙЛ.xlsx]\n"
    u"                                                         записи в CSV (стандартный вывод) или в книгу Excel\n"
    u"  vetcert [--data КАТАЛОГ] demo-data --certificates N [--counterparties M] [--seed S]\n"
    u"  vetcert [--data КАТАЛОГ] check                         проверить файлы данных и перестроить ключи\n"
    u"  vetcert [--data КАТАЛОГ] backup --to КАТАЛОГ           резервная копия файлов данных и настроек\n"
    u"  vetcert [--data КАТАЛОГ] restore --from КАТАЛОГ        вернуть файлы из резервной копии\n"
    u"  vetcert migrate --from ОТКУДА --to КУДА                перенести все записи в пустое хранилище\n"
    u"  vetcert [--data КАТАЛОГ] report-period --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ ОТЧЁТ  отчёт за период\n"
    u"  vetcert [--data КАТАЛОГ] report-query [--filter ВЫРАЖЕНИЕ] ОТЧЁТ  отчёт по условию фильтра\n"
    u"  vetcert [--data КАТАЛОГ] print-certificate --number N [--shift-x ММ] [--shift-y ММ] [--proof] ВЫВОД\n"
    u"                                                         [--profile ОЧЕРЕДЬ]\n"
    u"  vetcert [--data КАТАЛОГ] print-calibration ВЫВОД [--profile ОЧЕРЕДЬ]  лист пробной печати\n"
    u"  vetcert [--settings ФАЙЛ] printer-profile --printer ОЧЕРЕДЬ [--offset-x ММ] [--offset-y ММ] [--scale-x %]\n"
    u"          [--scale-y %]                                  показать или изменить поправку принтера\n"
    u"  vetcert [--settings ФАЙЛ] printer-profile --printer ОЧЕРЕДЬ --measured \"X1,Y1;X2,Y2\"\n"
    u"                                                         поправка по меткам М1 и М2 листа пробной печати\n"
    u"  vetcert [--settings ФАЙЛ] printer-profile --list       поправки всех принтеров\n"
    u"--database СТРОКА: файлы данных - таблицы базы данных PostgreSQL (строка подключения libpq или URI\n"
    u"  postgresql://...; также переменная VETCERT_DATABASE); пароль - в ~/.pgpass (в Windows -\n"
    u"  %APPDATA%\\postgresql\\pgpass.conf), не в строке.\n"
    u"ОТКУДА, КУДА: каталог файлов данных или строка подключения к базе данных PostgreSQL.\n"
    u"ИМЯ: FORMA3, KAGENT, LICENZIY, LAST или ISSUERS.\n"
    u"--unlinked: принять удостоверения, у которых получатель FR3:S2 - не контрагент из KAGENT (без него\n"
    u"  такая строка - ошибка, и ничего не добавляется).\n"
    u"ОТЧЁТ: --pdf ФАЙЛ.pdf и/или --xlsx ФАЙЛ.xlsx (книга Excel: те же строки, группы и итоги).\n"
    u"ВЫВОД: --pdf ФАЙЛ.pdf или --printer ОЧЕРЕДЬ (очередь печати системы: в Linux - очередь CUPS, CUPS_SERVER -\n"
    u"  сервер печати; в Windows - имя принтера).\n"
    u"Поправка принтера (сдвиг в мм, масштаб в %) хранится в файле настроек по имени очереди и применяется при\n"
    u"  печати на эту очередь (--printer); в PDF - только с --profile ОЧЕРЕДЬ.\n"
    u"--measured: где напечатаны центры крестов М1 и М2 листа print-calibration --printer ОЧЕРЕДЬ, в мм от левого\n"
    u"  и верхнего края листа (с точкой: \"15.5,14.2;196.0,281.3\").\n"
    u"--proof: пробный PDF - значения поверх изображения бланка записи настройки (только с --pdf).\n"
    u"ПОРЯДОК: ключ (FR3:K4), поля со знаками (+FR3:datav,-FR3:Nform) или ключ и за ним поля.\n"
    u"ВЫРАЖЕНИЕ: условие над полями, например \"FR3:NFORM >= 100 AND UPPER(FR3:S2) = 'ЗАРЯ'\".\n"
    u"Долгая выгрузка export - не снимок одного момента: файл читается короткими порциями, чтобы запись в\n"
    u"других окнах и программах не ждала. Запись, изменённая во время выгрузки, войдёт в прежнем или в новом\n"
    u"виде, добавленная или удалённая - войдёт или нет; при порядке ключа запись, у которой за это время\n"
    u"изменилось значение ключа, может войти дважды или не войти. Порции идут по ключу (без --order - в порядке\n"
    u"хранения); при порядке по полям номера отобранных записей отбираются и сортируются одним чтением (запись\n"
    u"в других программах ждёт его конца), затем записи читаются по этим номерам порциями.";

} // namespace

bool isCommandLine(int argc, char** argv)
{
    // Decides between the windows and a command. Any non-option word, or --help, -h or --version,
    // means a command: "vetcert --data DIR" alone opens the windows, while "vetcert --data DIR
    // check" runs a command.
    for (int i = 1; i < argc; ++i) {
        if (takesValue(argv[i])) {
            ++i;
            continue;
        }
        if (argv[i][0] != '-')
            return true;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

int run(const QStringList& arguments)
{
    Options opt;
    // The data folder defaults to the current directory and the database to
    // databaseFromEnvironment(); the options below override both.
    opt.dataDir = QDir::currentPath();
    opt.database = databaseFromEnvironment();
    QString command;
    QStringList rest;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Global options are recognised anywhere, even after the command word, and each one
        // consumes the next argument.
        if (a == u"--data"_s || a == u"--settings"_s || a == u"--database"_s) {
            // A global option given as the last argument is a usage error, with exit code 2.
            if (i + 1 >= arguments.size()) {
                printErr(u"vetcert: после %1 нужно значение\n"_s.arg(a) + QString::fromUtf16(kUsage));
                return 2;
            }
            if (a == u"--data"_s)
                opt.dataDir = arguments[++i];
            else if (a == u"--database"_s)
                opt.database = arguments[++i];
            else
                opt.settingsPath = arguments[++i];
        } else if (a == u"--help"_s || a == u"-h"_s) {
            platform::writeText(stdout, QString::fromUtf16(kUsage) + u'\n');
            return 0;
        } else if (a == u"--version"_s) {
            platform::writeText(stdout, u"vetcert " VETCERT_VERSION "\n"_s);
            return 0;
        } else if (command.isEmpty() && !a.startsWith(u'-')) {
            command = a;
        } else {
            rest << a;
        }
    }
    // migrate names its stores itself and refuses a server's there.
    if (!opt.database.isEmpty() && !serverEngineMissing().isEmpty() && command != u"migrate"_s) {
        printErr(u"vetcert: "_s + serverEngineMissing() +
                 u" Строка подключения к базе данных (--database или переменная VETCERT_DATABASE) здесь не "
                 u"действует: укажите папку с данными (--data)."_s);
        return 2;
    }
    // The data folder must exist for every command, even for a command that uses only the settings
    // file.
    if (!QDir(opt.dataDir).exists()) {
        printErr(u"vetcert: каталог данных «%1» не существует"_s.arg(opt.dataDir));
        return 1;
    }
    opt.args = rest;
    // Pages drawn where no font has Russian letters come out without them, and a blank form so printed
    // is spoilt: the commands that draw refuse instead.
    const bool draws = command.startsWith(u"report-"_s) || command.startsWith(u"print-"_s);
    // QFontDatabase::families(Cyrillic) lists the fonts that can show Russian letters. Only
    // commands whose names start with report- or print- are stopped when the list is empty.
    if (draws && QFontDatabase::families(QFontDatabase::Cyrillic).isEmpty()) {
        printErr(
            u"vetcert: не найдено ни одного шрифта с русскими буквами, страницы вышли бы пустыми. Установите шрифты "
            u"(в Linux, например, пакет fonts-liberation) или укажите папку со шрифтами в переменной "
            u"QT_QPA_FONTDIR."_s);
        return 1;
    }
    if (command == u"import"_s)
        return runImport(opt);
    if (command == u"export"_s)
        return runExport(opt);
    if (command == u"demo-data"_s)
        return runDemoData(opt);
    if (command == u"check"_s)
        return runCheck(opt);
    if (command == u"backup"_s)
        return runBackup(opt);
    if (command == u"restore"_s)
        return runRestore(opt);
    if (command == u"migrate"_s)
        return runMigrate(opt);
    if (command == u"report-period"_s)
        return runReportPeriod(opt);
    if (command == u"report-query"_s)
        return runReportQuery(opt);
    if (command == u"print-certificate"_s)
        return runPrintCertificate(opt);
    if (command == u"print-calibration"_s)
        return runPrintCalibration(opt);
    if (command == u"printer-profile"_s)
        return runPrinterProfile(opt);
    // An unknown command word, or an empty one, ends with the usage text and exit code 2.
    printErr(u"vetcert: неизвестная команда «%1»\n"_s.arg(command) + QString::fromUtf16(kUsage));
    return 2;
}

namespace {
// The handler installed before quietHandler, kept so that every other message still reaches it.
QtMessageHandler g_previousHandler = nullptr;

// A command's stderr carries its own messages only: the toolkit's note that a session without a
// runtime directory (a service, a cron job, ssh) gets a default one is not for the operator.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only this one warning is dropped, matched by how it starts; every other message goes on to
    // the earlier handler when there is one.
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set"_s))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}
} // namespace

std::unique_ptr<QGuiApplication> createApplication(int& argc, char** argv)
{
    // Commands never show a window: the offscreen platform draws fonts and pages without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::useDesktopFontsOffscreen();
    // The handler is installed before the application exists, so warnings printed while it starts
    // up are already filtered.
    g_previousHandler = qInstallMessageHandler(quietHandler);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // Font substitutions are installed only after the application, and with it the font database,
    // exists.
    installFontSubstitutions();
    return app;
}

int main(int argc, char** argv)
{
    platform::useStartingConsole();
    const std::unique_ptr<QGuiApplication> app = createApplication(argc, argv);
    return run(QCoreApplication::arguments());
}

bool Options::take(const QString& name, QString* value, int* status)
{
    // Only the first occurrence is taken. A repeated option stays in args, and the commands here
    // then report it as an extra argument.
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return false;
    // A name with no value after it prints its own message and sets *status to 2. A false result
    // with *status untouched means the option was simply absent.
    if (i + 1 >= args.size()) {
        printErr(u"vetcert: после %1 нужно значение"_s.arg(name));
        *status = 2;
        return false;
    }
    *value = args[i + 1];
    // The name and its value are removed, so the caller's check for leftover arguments sees only
    // what no option claimed: ["--to", "/b", "x"] leaves ["x"].
    args.remove(i, 2);
    return true;
}

QString Options::settingsFile() const
{
    // The same fallback as settingsOf in the backup commands: an empty path means the default
    // settings file.
    return settingsPath.isEmpty() ? SettingsFile::defaultPath() : settingsPath;
}

int Options::usageError(const QString& text)
{
    // Appends the full usage text and returns 2, so a command can return this call directly.
    printErr(u"vetcert: "_s + text + u'\n' + QString::fromUtf16(kUsage));
    return 2;
}

void Options::error(const QString& text)
{
    // error and tell both write the prefixed text to stderr without the usage text; unlike
    // usageError, they leave the exit code to the caller.
    printErr(u"vetcert: "_s + text);
}

void Options::tell(const QString& text)
{
    printErr(u"vetcert: "_s + text);
}

} // namespace vetcert::cli
