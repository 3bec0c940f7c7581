// SPDX-License-Identifier: GPL-3.0-or-later
// A build without the .xlsx library: every workbook fails to open with the reason.
#include "spreadsheet/xlsxbook.h"

using namespace Qt::StringLiterals;

namespace vetcert {

struct XlsxBook::Impl
{
};

XlsxBook::XlsxBook() : m_impl(std::make_unique<Impl>()) {}
XlsxBook::~XlsxBook() = default;

bool XlsxBook::available()
{
    return false;
}

QString XlsxBook::unavailableText()
{
    return u"Сохранение в Excel в этой сборке недоступно."_s;
}

bool XlsxBook::open(const QString& /*path*/)
{
    m_error = unavailableText();
    return false;
}

bool XlsxBook::addSheet(const QString& /*name*/)
{
    return false;
}

void XlsxBook::text(int, int, const QString&, Style) {}
void XlsxBook::number(int, int, double, int, Style) {}
void XlsxBook::date(int, int, Date, Style) {}
void XlsxBook::freezeRowsAbove(int) {}
void XlsxBook::autofilter(int, int, int) {}
void XlsxBook::columnWidth(int, double) {}

bool XlsxBook::close()
{
    m_error = unavailableText();
    return false;
}

} // namespace vetcert
