// SPDX-License-Identifier: GPL-3.0-or-later
// The workbook through libxlsxwriter, in its constant-memory mode: each row goes to a temporary file
// as soon as the next one begins.
#include "spreadsheet/xlsxbook.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The spreadsheet's day 0 (its dates count from 30 December 1899); before 1 March 1900 its calendar
// counts a day that never was, so such dates are written as texts.
constexpr qint32 kSerialZero = 36161;      // 30.12.1899 (77436, 01.01.2013, is its day 41275)
constexpr qint32 kFirstSerialDate = 36222; // 01.03.1900, its day 61
} // namespace

struct XlsxBook::Impl
{
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    QByteArray tmpdir; // kept alive: the library holds the pointer
    lxw_format* formats[4] = {};
    lxw_format* numberFormats[4][7] = {}; // by style and places (0 … 6)
    lxw_format* dateFormats[4] = {};
    QString path;
    lxw_error firstError = LXW_NO_ERROR;

    lxw_format* style(Style s) const { return formats[static_cast<int>(s)]; }
    void note(lxw_error e)
    {
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR)
            firstError = e;
    }
};

XlsxBook::XlsxBook() : m_impl(std::make_unique<Impl>()) {}

XlsxBook::~XlsxBook()
{
    // A workbook given up is dropped unwritten (its temporary files go with it); the caller removes the file.
    if (m_impl->book)
        lxw_workbook_free(m_impl->book);
}

bool XlsxBook::available()
{
    return true;
}

QString XlsxBook::unavailableText()
{
    return u"Сохранение в Excel в этой сборке недоступно."_s;
}

bool XlsxBook::open(const QString& path)
{
    Impl& d = *m_impl;
    d.path = path;
    d.tmpdir = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = d.tmpdir.data();
    // Past 4 GB of rows the container needs its 64-bit form; every reader of today opens it.
    options.use_zip64 = LXW_TRUE;
    d.book = workbook_new_opt(QDir::toNativeSeparators(path).toUtf8().constData(), &options);
    if (!d.book) {
        m_error = u"Не удалось создать файл «%1»."_s.arg(QDir::toNativeSeparators(path));
        return false;
    }
    for (int s = 0; s < 4; ++s) {
        auto make = [&d, s](const char* numFormat) {
            lxw_format* f = workbook_add_format(d.book);
            if (numFormat)
                format_set_num_format(f, numFormat);
            switch (static_cast<Style>(s)) {
            case Style::Plain:
                break;
            case Style::Bold:
                format_set_bold(f);
                break;
            case Style::Header:
                format_set_bold(f);
                format_set_text_wrap(f);
                format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
                format_set_bottom(f, LXW_BORDER_THIN);
                break;
            case Style::Title:
                format_set_bold(f);
                format_set_font_size(f, 12);
                break;
            }
            return f;
        };
        d.formats[s] = make(nullptr);
        d.dateFormats[s] = make("dd.mm.yyyy");
        static const char* const places[7] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};
        for (int p = 0; p < 7; ++p)
            d.numberFormats[s][p] = make(places[p]);
    }
    return true;
}

bool XlsxBook::addSheet(const QString& name)
{
    Impl& d = *m_impl;
    if (!d.book)
        return false;
    d.sheet = workbook_add_worksheet(d.book, name.isEmpty() ? nullptr : name.left(31).toUtf8().constData());
    if (!d.sheet) {
        m_error = u"Не удалось добавить лист «%1»."_s.arg(name);
        return false;
    }
    return true;
}

void XlsxBook::text(int row, int column, const QString& value, Style style)
{
    Impl& d = *m_impl;
    if (!d.sheet || value.isEmpty())
        return;
    // A string cell always: a text that looks like a formula stays the text it is.
    d.note(worksheet_write_string(d.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                  value.toUtf8().constData(), d.style(style)));
}

void XlsxBook::number(int row, int column, double value, int places, Style style)
{
    Impl& d = *m_impl;
    if (!d.sheet)
        return;
    d.note(worksheet_write_number(d.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                  d.numberFormats[static_cast<int>(style)][std::clamp(places, 0, 6)]));
}

void XlsxBook::date(int row, int column, Date value, Style style)
{
    Impl& d = *m_impl;
    if (!d.sheet || value.isNull())
        return;
    if (value.dayNumber() < kFirstSerialDate) {
        text(row, column, value.toString(), style);
        return;
    }
    d.note(worksheet_write_number(d.sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                  value.dayNumber() - kSerialZero, d.dateFormats[static_cast<int>(style)]));
}

void XlsxBook::freezeRowsAbove(int row)
{
    if (m_impl->sheet)
        worksheet_freeze_panes(m_impl->sheet, static_cast<lxw_row_t>(row), 0);
}

void XlsxBook::autofilter(int headerRow, int lastRow, int lastColumn)
{
    Impl& d = *m_impl;
    if (d.sheet)
        d.note(worksheet_autofilter(d.sheet, static_cast<lxw_row_t>(headerRow), 0, static_cast<lxw_row_t>(lastRow),
                                    static_cast<lxw_col_t>(lastColumn)));
}

void XlsxBook::columnWidth(int column, double characters)
{
    Impl& d = *m_impl;
    if (d.sheet)
        d.note(worksheet_set_column(d.sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), characters,
                                    nullptr));
}

bool XlsxBook::close()
{
    Impl& d = *m_impl;
    if (!d.book)
        return false;
    const lxw_error e = workbook_close(d.book);
    d.book = nullptr;
    d.sheet = nullptr;
    const lxw_error first = d.firstError != LXW_NO_ERROR ? d.firstError : e;
    if (first == LXW_NO_ERROR)
        return true;
    m_error = u"Не удалось записать файл «%1»: %2."_s.arg(QDir::toNativeSeparators(d.path),
                                                          QString::fromUtf8(lxw_strerror(first)));
    return false;
}

} // namespace vetcert
