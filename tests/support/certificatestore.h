// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small certificate file in a temporary folder for the expression, query and export tests.

#include "data/record.h"
#include "data/sqliteengine.h"
#include "support/storefixture.h"

#include <memory>
#include <utility>
#include <vector>

namespace vetcert::test {

struct Certificate
{
    qint64 nform;
    const char16_t* datav; // dd.mm.yyyy or empty
    const char16_t* s2;
    const char16_t* cena = u"";
};

/// The certificates every expression test reads: duplicates, blanks, letter case, Ё, quotes.
inline const Certificate kCertificates[] = {
    {101, u"01.03.2013", u"ООО «Рассвет»"},
    {102, u"02.03.2013", u"ооо «рассвет»"},
    {103, u"15.03.2013", u"ЗАО «Ёлочка»"},
    {104, u"15.03.2013", u"ЗАО «ёлочка»"},
    {105, u"31.03.2013", u"ИП Петров А. И."},
    {106, u"01.04.2013", u"ЗАО «Елочка»"},
    {0, u"10.03.2013", u"Без номера"},
    {108, u"", u"Без даты"},
    {109, u"20.03.2013", u""},
    {101, u"28.02.2013", u"O'Brien & Co"},
    {111, u"14.03.2013", u"Рассвет-2"},
    {112, u"16.03.2013", u"Заря", u"12.50"},
    {113, u"15.03.2013", u"Заря", u"0.05"},
    {123456789, u"01.01.2013", u"' OR 1=1 --"},
    {115, u"15.03.2013", u"'); DROP TABLE x; --"},
    {116, u"05.03.2013", u"'"},
};

/// A store in a temporary folder with the certificate group open in a context.
struct CertificateStore : StoreFixture
{
    std::unique_ptr<Context> ctx;

    CertificateStore();

    /// Adds a certificate; its valid-until date is the issue date plus 5 days. Returns its position.
    qint64 add(const Certificate& c);
    /// Adds every certificate of kCertificates in one transaction.
    void addAll();
    /// Every record in stored order, with its position.
    std::vector<std::pair<qint64, AnyRecord>> all();

    sqlite3* db() { return sqliteHandle(*ctx, FileId::Forma3); }
};

} // namespace vetcert::test
