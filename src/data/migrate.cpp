// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/migrate.h"

#include "core/platform.h"
#include "data/backup.h"
#include "data/installedrecords.h"
#include "data/store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

// Records read ahead at a time in the passes over whole files.
constexpr int kReadAhead = 4096;
// How often a long copy tells how far it is.
constexpr qint64 kProgressEvery = 50000;

// Whether the target's file holds nothing but the records a new file is made with.
bool holdsOnlyInstalled(Context& ctx, FileId id)
{
    DataFile& f = ctx.file(id);
    QString ignored;
    const std::vector<AnyRecord> installed = installedRecords(id, &ignored);
    if (f.count() > static_cast<qint64>(installed.size()))
        return false;
    if (f.setOrderStart(kStoredOrder) != Status::Ok)
        return false;
    while (f.next() == Status::Ok)
        if (std::none_of(installed.begin(), installed.end(),
                         [&f](const AnyRecord& r) { return r.ref().sameValues(f.buffer()); }))
            return false;
    return true;
}

// Reads both files in one order side by side; the first difference, or an empty text.
QString compareInOrder(DataFile& a, DataFile& b, int key)
{
    const QString order = key == kStoredOrder
                              ? u"в порядке хранения"_s
                              : u"в порядке ключа %1"_s.arg(a.def().keys[static_cast<size_t>(key)].name);
    if (a.setOrderStart(key) != Status::Ok || b.setOrderStart(key) != Status::Ok)
        return u"файл %1 не прочитан %2"_s.arg(a.def().messageName, order);
    for (qint64 n = 1;; ++n) {
        const Status sa = a.next();
        const Status sb = b.next();
        if (sa == Status::Failed || sb == Status::Failed)
            return u"файл %1 не прочитан %2"_s.arg(a.def().messageName, order);
        if (sa != sb)
            return u"в файле %1 %2 разное число записей"_s.arg(a.def().messageName, order);
        if (sa == Status::End)
            return {};
        if (!a.buffer().sameValues(b.buffer()))
            return u"в файле %1 %2 запись %3 не совпадает с исходной"_s.arg(a.def().messageName, order).arg(n);
    }
}

// Copies every file of `src` into `dst` and checks the copies, in transactions begun here and committed only when
// every copy is checked: one over every file when `dst` speaks through one connection, else one per group.
bool copyChecked(Context& src, Context& dst, bool oneTransaction, QString* error,
                 const std::function<void(const QString&)>& tell)
{
    const int transactions = oneTransaction ? 1 : 3;
    int begun = 0;
    auto rollbackAll = [&] {
        for (int g = 0; g < begun; ++g)
            dst.rollback(groupMain(g));
    };
    for (; begun < transactions; ++begun) {
        if (!dst.beginTransaction(groupMain(begun))) {
            rollbackAll();
            *error = u"хранилище назначения занято другой программой"_s;
            return false;
        }
    }
    auto fail = [&](const QString& why) {
        rollbackAll();
        *error = why;
        return false;
    };

    for (FileId id : kAllFiles) {
        const FileDef& def = fileDef(id);
        EngineConnection* out = dst.connection(id);
        if (!out)
            return fail(u"файл %1 хранилища назначения не открыт"_s.arg(def.messageName));
        // What a new file is made with goes: the source's own records take its place.
        DataFile& target = dst.file(id);
        std::vector<qint64> made;
        if (target.setOrderStart(kStoredOrder) != Status::Ok)
            return fail(u"файл %1 хранилища назначения не прочитан"_s.arg(def.messageName));
        while (target.next() == Status::Ok)
            made.push_back(target.position());
        for (qint64 pos : made)
            if (out->remove(def, pos) != EngineStatus::Ok)
                return fail(u"файл %1: %2"_s.arg(def.messageName, out->errorText()));

        DataFile& source = src.file(id);
        source.setReadAhead(kReadAhead);
        if (source.setOrderStart(kStoredOrder) != Status::Ok)
            return fail(u"файл %1 не прочитан"_s.arg(def.messageName));
        qint64 copied = 0;
        Status st;
        while ((st = source.next()) == Status::Ok) {
            qint64 pos = 0;
            if (out->insert(source.buffer(), &pos) != EngineStatus::Ok)
                return fail(u"файл %1, запись %2: %3"_s.arg(def.messageName).arg(copied + 1).arg(out->errorText()));
            if (++copied % kProgressEvery == 0)
                tell(u"%1: перенесено записей: %2"_s.arg(def.messageName).arg(copied));
        }
        if (st == Status::Failed)
            return fail(u"файл %1 не прочитан до конца"_s.arg(def.messageName));
        tell(u"%1: перенесено записей: %2"_s.arg(def.messageName).arg(copied));
    }

    // The copies, checked before anything is committed: counts, then every order read side by side.
    for (FileId id : kAllFiles) {
        const FileDef& def = fileDef(id);
        DataFile& a = src.file(id);
        DataFile& b = dst.file(id);
        a.setReadAhead(kReadAhead);
        b.setReadAhead(kReadAhead);
        const qint64 na = a.count();
        const qint64 nb = b.count();
        if (na < 0 || na != nb)
            return fail(u"в файле %1 после переноса %2 записей вместо %3"_s.arg(def.messageName).arg(nb).arg(na));
        for (int key = kStoredOrder; key < static_cast<int>(def.keys.size()); ++key)
            if (const QString diff = compareInOrder(a, b, key); !diff.isEmpty())
                return fail(diff);
        tell(u"%1: проверено, записей: %2"_s.arg(def.messageName).arg(na));
    }
    for (int g = 0; g < transactions; ++g) {
        if (!dst.commit(groupMain(g))) {
            // Only the files of a folder made aside are committed one group after another: they are put in place
            // only when all are.
            for (int later = g + 1; later < transactions; ++later)
                dst.rollback(groupMain(later));
            *error = u"перенос не сохранён"_s;
            return false;
        }
    }
    return true;
}

bool openAll(Context& ctx)
{
    for (int g = 0; g < 3; ++g)
        if (!ctx.openGroup(groupMain(g)))
            return false;
    return true;
}

// Whether every file of the target holds nothing but what a new file is made with; the reason when not.
bool targetEmpty(Context& dst, QString* error)
{
    for (FileId id : kAllFiles) {
        if (!holdsOnlyInstalled(dst, id)) {
            *error = u"в хранилище назначения уже есть записи файла %1: перенос делается только в пустое"_s.arg(
                fileDef(id).messageName);
            return false;
        }
    }
    return true;
}

// Into a database on a server: every file in one transaction, which the server keeps all or nothing.
bool migrateToServer(Store& from, Store& to, QString* error, const std::function<void(const QString&)>& tell)
{
    Context src(from, u"migrate"_s);
    Context dst(to, u"migrate"_s);
    dst.useOneConnection();
    if (!openAll(src) || !openAll(dst)) {
        *error = u"хранилища не открыты"_s;
        return false;
    }
    return targetEmpty(dst, error) && copyChecked(src, dst, true, error, tell);
}

// The name and the lines of the intent file by which restore puts checked files in place: the next start carries
// a put cut short by a crash through, so the folder ends with all the old files or all the new ones.
const QString kIntentName = u"VETCERT.RESTORE"_s;
const QString kIncoming = u".restoring"_s;

bool syncedFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    return platform::syncToDisk(f.handle());
}

// Into a folder of files: the files are made and checked in a folder aside, then put in place together.
bool migrateToFolder(Store& from, Store& to, QString* error, const std::function<void(const QString&)>& tell)
{
    {
        Context dst(to, u"migrate"_s);
        if (!openAll(dst)) {
            *error = u"хранилище назначения не открыто"_s;
            return false;
        }
        if (!targetEmpty(dst, error))
            return false;
    }
    if (!to.holdsFilesAlone()) {
        *error = u"файлы данных назначения открыты другой программой (vetcert): закройте её и повторите перенос"_s;
        return false;
    }
    const QDir data(QFileInfo(to.directory()).absoluteFilePath());
    // What a migrate cut short left aside: no other program holds the files, so none is making it now.
    for (const QString& left : data.entryList({u"migrating-*"_s}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(data.filePath(left)).removeRecursively();
    const QString moment = QDateTime::currentDateTime().toString(u"yyyy-MM-dd_HHmmss"_s);
    const QString aside = data.filePath(u"migrating-"_s + moment);
    const QString kept = data.filePath(u"replaced-"_s + moment);
    auto dropIncoming = [&] {
        QDir(aside).removeRecursively();
        for (FileId id : kAllFiles)
            QFile::remove(data.filePath(fileDef(id).fileName() + kIncoming));
    };
    if (!QDir().mkpath(aside)) {
        *error = u"не удалось создать каталог «%1»"_s.arg(aside);
        return false;
    }
    {
        Store staged(aside, to.reporter());
        Context src(from, u"migrate"_s);
        Context dst(staged, u"migrate"_s);
        if (!openAll(src) || !openAll(dst)) {
            dropIncoming();
            *error = u"хранилища не открыты"_s;
            return false;
        }
        if (!copyChecked(src, dst, false, error, tell)) {
            dropIncoming();
            return false;
        }
    }
    // The checked files beside the target's under names of their own; nothing of the target has changed yet.
    QStringList intent{u"kept "_s + QFileInfo(kept).fileName()};
    for (FileId id : kAllFiles) {
        const QString name = fileDef(id).fileName();
        const QString incoming = data.filePath(name + kIncoming);
        QFile::remove(incoming);
        if (!syncedFile(QDir(aside).filePath(name)) || !QFile::rename(QDir(aside).filePath(name), incoming)) {
            dropIncoming();
            *error = u"не удалось записать файл «%1»"_s.arg(incoming);
            return false;
        }
        intent << u"file "_s + name;
    }
    // From the intent on the files go in place: here, or at the next start after a crash.
    const QString intentPath = data.filePath(kIntentName);
    {
        QFile f(intentPath + u".new"_s);
        const bool written =
            f.open(QIODevice::WriteOnly) && f.write((intent.join(u'\n') + u'\n').toUtf8()) >= 0 && f.flush();
        f.close();
        if (!written || !syncedFile(intentPath + u".new"_s) || !QFile::rename(intentPath + u".new"_s, intentPath)) {
            QFile::remove(intentPath + u".new"_s);
            dropIncoming();
            *error = u"не удалось записать «%1»"_s.arg(intentPath);
            return false;
        }
    }
    finishInterruptedRestore(data.path());
    QDir(aside).removeRecursively();
    if (QFileInfo::exists(intentPath)) {
        *error = u"файлы перенесены, но не все поставлены на место; запустите программу на каталоге «%1» снова, и она "
                 u"завершит перенос"_s.arg(data.path());
        return false;
    }
    // The files put aside held only what a new file is made with.
    QDir(kept).removeRecursively();
    return true;
}

} // namespace

bool migrateStore(Store& from, Store& to, QString* error, const std::function<void(const QString&)>& progress)
{
    auto tell = [&progress](const QString& s) {
        if (progress)
            progress(s);
    };
    return to.engine().isServer() ? migrateToServer(from, to, error, tell) : migrateToFolder(from, to, error, tell);
}

} // namespace vetcert
