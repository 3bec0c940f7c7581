// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/keyreads.h"

#include "data/store.h"

using namespace Qt::StringLiterals;

namespace vetcert::test {

namespace {

QString orderName(const FileDef& def, int key)
{
    // A negative key stands for the stored order; any other key is an index into the file's keys.
    return key < 0 ? u"stored"_s : def.keys[static_cast<size_t>(key)].name;
}

// Positions read by `step` until the end, at most `most`.
QString walk(DataFile& f, bool forward, int most = 1 << 20)
{
    // Calls next or previous while it returns Ok, up to `most` times (default 1 << 20), and joins
    // the positions by spaces. Only a Failed status adds "FAILED"; any other stop, such as the
    // end, adds nothing, e.g. "3 1 2 FAILED".
    QStringList out;
    Status s = Status::Ok;
    for (int i = 0; i < most && (s = forward ? f.next() : f.previous()) == Status::Ok; ++i)
        out << QString::number(f.position());
    if (s == Status::Failed)
        out << u"FAILED"_s;
    return out.join(u' ');
}

} // namespace

QStringList keyReads(Store& store)
{
    QStringList lines;
    Context ctx(store, u"keyreads"_s);
    for (FileId id : kAllFiles) {
        // A group that does not open discards every line gathered so far.
        if (!ctx.openGroup(id))
            return {u"open failed"_s};
        DataFile& f = ctx.file(id);
        const FileDef& def = f.def();
        // A read-ahead of 2 makes batches end inside runs of equal key values, so resuming there
        // is tested as well as the 32 case.
        for (int readAhead : {32, 2}) {
            f.setReadAhead(readAhead);
            // Covers the stored order as well as every key of the file.
            for (int key = kStoredOrder; key < static_cast<int>(def.keys.size()); ++key) {
                const QString head = def.name + u' ' + orderName(def, key) + u" ahead "_s + QString::number(readAhead);
                f.setOrderStart(key);
                lines << head + u" forward: "_s + walk(f, true);
                f.setOrderEnd(key);
                lines << head + u" backward: "_s + walk(f, false);
                // From the value of the third record in stored order, both ways.
                f.setOrderStart(kStoredOrder);
                // Two next calls skip the first two records, so the third Ok gives the third
                // record's position. Files with fewer than three records skip the value and
                // positional readings for that order.
                f.next();
                f.next();
                if (f.next() != Status::Ok)
                    continue;
                const qint64 third = f.position();
                // setOrder after reading a record places reading at that record's value in the
                // key's order. The record is read again by position before the backward walk
                // because the forward walk moved off it.
                f.setOrder(key);
                lines << head + u" from value of "_s + QString::number(third) + u": "_s + walk(f, true);
                f.read(third);
                f.setOrder(key);
                lines << head + u" back from value of "_s + QString::number(third) + u": "_s + walk(f, false);
                // Reading on from a record read by position.
                f.setOrderStart(key);
                // After a positional read, the walks show where next and then previous continue:
                // up to 5 forward, then up to 8 back from there.
                if (f.read(third) == Status::Ok) {
                    const QString on = walk(f, true, 5);
                    const QString back = walk(f, false, 8);
                    lines << head + u" after reading "_s + QString::number(third) + u": "_s + on + u" | back "_s + back;
                }
            }
        }
        ctx.closeGroup(id);
    }
    // Resuming after an entry deleted by another context between batches.
    Context other(store, u"other"_s);
    if (!ctx.openGroup(FileId::Forma3) || !other.openGroup(FileId::Forma3))
        return lines << u"open failed"_s;
    DataFile& f = ctx.file(FileId::Forma3);
    for (const QString& keyName : {u"FR3:K4"_s, u"FR3:K2"_s}) {
        const int key = f.def().keyIndex(keyName);
        // With a read-ahead of 3, four reads have already started a second batch. The record at
        // the fourth position is then deleted through the other context before ctx walks on to the
        // end and back up to 6.
        f.setReadAhead(3);
        f.setOrderStart(key);
        const QString first = walk(f, true, 4);
        DataFile& g = other.file(FileId::Forma3);
        const qint64 gone = f.position();
        // Deletions persist, so the K2 reading runs without the record deleted under K4.
        if (g.read(gone) != Status::Ok || g.remove() != Status::Ok)
            return lines << u"delete failed"_s;
        const QString on = walk(f, true);
        const QString back = walk(f, false, 6);
        lines << u"FORMA3 "_s + keyName + u" deleted "_s + QString::number(gone) + u": "_s + first + u" | "_s + on +
                     u" | back "_s + back;
    }
    return lines;
}

} // namespace vetcert::test
