// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/certificatestore.h"

#include "data/recordlayouts.h"

namespace vetcert::test {

// The context is built over the base fixture's store, and the certificate group stays open for the
// fixture's whole life, so add and all can use the file directly.
CertificateStore::CertificateStore() : ctx(std::make_unique<Context>(*store, QStringLiteral("test")))
{
    ctx->openGroup(FileId::Forma3);
}

qint64 CertificateStore::add(const Certificate& c)
{
    // Clearing the buffer keeps fields of the previous certificate from carrying over. An empty
    // date leaves both dates empty; otherwise the valid-until date is the issue date's day number
    // plus 5, e.g. 15.03.2013 gives 20.03.2013. A failed insert ends the whole test run.
    DataFile& f = ctx->file(FileId::Forma3);
    RecordRef rec = f.buffer();
    rec.clear();
    Forma3& r = f.record<Forma3>();
    r.NFORM.setInteger(c.nform);
    const QString d = QString::fromUtf16(c.datav);
    r.DATAV = d.isEmpty() ? Date() : *Date::parse(d);
    r.DATADST = d.isEmpty() ? Date() : Date(r.DATAV.dayNumber() + 5);
    r.S2.setCut(QString::fromUtf16(c.s2));
    rec.setFromText(rec.def().fieldIndex(u"CENA"), QString::fromUtf16(c.cena));
    if (f.insert() != Status::Ok)
        qFatal("insert failed");
    return f.position();
}

void CertificateStore::addAll()
{
    // All certificates are inserted between one begin and commit on the certificate file.
    ctx->beginTransaction(FileId::Forma3);
    for (const Certificate& c : kCertificates)
        add(c);
    ctx->commit(FileId::Forma3);
}

std::vector<std::pair<qint64, AnyRecord>> CertificateStore::all()
{
    std::vector<std::pair<qint64, AnyRecord>> out;
    DataFile& f = ctx->file(FileId::Forma3);
    // Starts from the beginning in stored order and copies each record, with its position, until
    // next stops returning Ok.
    f.setOrderStart(kStoredOrder);
    while (f.next() == Status::Ok) {
        AnyRecord r(FileId::Forma3);
        r.as<Forma3>() = f.record<Forma3>();
        out.emplace_back(f.position(), r);
    }
    return out;
}

} // namespace vetcert::test
