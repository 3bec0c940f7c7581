// SPDX-License-Identifier: GPL-3.0-or-later
// A build without Qt PDF: the blank's picture is taken as PNG or JPEG only.
#include "certprint/blankpdf.h"
#include "certprint/blankpicture.h"

using namespace Qt::StringLiterals;

namespace vetcert {

bool BlankPicture::readsPdf()
{
    return false;
}

QByteArray blankpdf::pageAsPng(const QString&, qint64, QString* why)
{
    *why = u"картинка бланка в PDF в этой сборке программы не читается; сохраните бланк как PNG или JPEG и "
           u"загрузите его"_s;
    return {};
}

} // namespace vetcert
