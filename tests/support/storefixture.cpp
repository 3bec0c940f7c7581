// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/storefixture.h"

#include "data/recordlayouts.h"

#include <QFile>
#include <sqlite3.h>

namespace vetcert::test {

RawFile::RawFile(const QString& path)
{
    sqlite3_open(QFile::encodeName(path).constData(), &db);
}

RawFile::~RawFile()
{
    sqlite3_close_v2(db);
}

bool addCounterparty(Context& ctx, const QString& name, qint64* id)
{
    DataFile& kag = ctx.file(FileId::Kagent);
    if (kag.prime() != Status::Ok)
        return false;
    kag.record<Kagent>().NAME.setCut(name);
    if (id)
        *id = kag.record<Kagent>().ID.integerPart();
    return kag.insert() == Status::Ok;
}

bool addCertificate(Context& ctx, qint64 number, const QString& s2, Date issued)
{
    DataFile& fr3 = ctx.file(FileId::Forma3);
    if (fr3.prime() != Status::Ok)
        return false;
    Forma3& f = fr3.record<Forma3>();
    f.NFORM.setInteger(number);
    f.S2.setCut(s2);
    f.DATAV = issued;
    return fr3.insert() == Status::Ok;
}

QStringList readAll(Context& ctx, FileId id, const QString& key, const QString& field)
{
    DataFile& f = ctx.file(id);
    const int k = key.isEmpty() ? kStoredOrder : f.def().keyIndex(key);
    const int i = f.def().fieldIndex(field);
    QStringList out;
    if (f.setOrderStart(k) != Status::Ok)
        return {QStringLiteral("<failed>")};
    while (f.next() == Status::Ok)
        out << f.buffer().displayText(i);
    return out;
}

} // namespace vetcert::test
