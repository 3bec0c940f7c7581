// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/migrate.h"

#include "data/installedrecords.h"
#include "data/store.h"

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

} // namespace

bool migrateStore(Store& from, Store& to, QString* error, const std::function<void(const QString&)>& progress)
{
    auto tell = [&progress](const QString& s) {
        if (progress)
            progress(s);
    };
    Context src(from, u"migrate"_s);
    Context dst(to, u"migrate"_s);
    for (int g = 0; g < 3; ++g) {
        if (!src.openGroup(groupMain(g)) || !dst.openGroup(groupMain(g))) {
            *error = u"хранилища не открыты"_s;
            return false;
        }
    }
    for (FileId id : kAllFiles) {
        if (!holdsOnlyInstalled(dst, id)) {
            *error = u"в хранилище назначения уже есть записи файла %1: перенос делается только в пустое"_s.arg(
                fileDef(id).messageName);
            return false;
        }
    }

    int begun = 0;
    auto rollbackAll = [&] {
        for (int g = 0; g < begun; ++g)
            dst.rollback(groupMain(g));
    };
    for (; begun < 3; ++begun) {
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
    for (int g = 0; g < 3; ++g) {
        if (!dst.commit(groupMain(g))) {
            // Groups committed before this one stay: said plainly, since the target is no longer empty.
            for (int later = g + 1; later < 3; ++later)
                dst.rollback(groupMain(later));
            *error = g == 0 ? u"перенос не сохранён"_s
                            : u"перенос сохранён не целиком: очистите хранилище назначения и повторите"_s;
            return false;
        }
    }
    return true;
}

} // namespace vetcert
