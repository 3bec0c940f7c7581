// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/chmfile.h"

#include "core/cp1251.h"
#include "core/platform.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <chm_lib.h>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// chmlib object paths begin with '/': "a.htm" becomes "/a.htm", and "/a.htm" stays as it is; the
// result is UTF-8.
QByteArray objectPath(const QString& name)
{
    return (name.startsWith(u'/') ? name : u'/' + name).toUtf8();
}

// Reads a little-endian 16-bit word from the bytes at `at` and `at + 1`, which the caller keeps in
// range: bytes 0x34, 0x12 give 0x1234.
quint16 le16(const QByteArray& b, qsizetype at)
{
    return static_cast<quint16>(static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8));
}

QString htmlUnescape(QString s)
{
    s.replace(u"&quot;"_s, u"\""_s).replace(u"&#39;"_s, u"'"_s).replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s);
    // "&amp;" goes last, so "&amp;lt;" becomes "&lt;" rather than "<".
    return s.replace(u"&amp;"_s, u"&"_s);
}
} // namespace

// Texts in a help file are UTF-8 when they decode as such, else Windows-1251 as older compilers wrote them.
QString decodeHelpText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(bytes);
    // The decoder reports an error once any byte sequence in the whole buffer is not valid UTF-8.
    if (!utf8.hasError())
        return s;
    return cp1251::decode(bytes);
}

ChmFile::ChmFile(const QString& path) : m_path(path)
{
    // A missing file leaves the handle null: isOpen() is false and every read, lookup and listing
    // comes back empty.
    if (path.isEmpty() || !QFile::exists(path))
        return;
    m_handle = chm_open(platform::cLibraryPath(path).constData());
    if (m_handle)
        readSystem();
}

ChmFile::~ChmFile()
{
    if (m_handle)
        chm_close(m_handle);
}

std::optional<QByteArray> ChmFile::read(const QString& name) const
{
    if (!m_handle)
        return std::nullopt;
    chmUnitInfo ui{};
    const QByteArray p = objectPath(name);
    if (chm_resolve_object(m_handle, p.constData(), &ui) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // The buffer takes the object's full length; a zero-length object returns an empty array
    // without a retrieve call.
    QByteArray data(static_cast<qsizetype>(ui.length), Qt::Uninitialized);
    if (ui.length > 0) {
        const LONGINT64 got = chm_retrieve_object(m_handle, &ui, reinterpret_cast<unsigned char*>(data.data()), 0,
                                                  static_cast<LONGINT64>(ui.length));
        // A short read counts as a failure rather than returning part of the object.
        if (got != static_cast<LONGINT64>(ui.length))
            return std::nullopt;
    }
    return data;
}

bool ChmFile::contains(const QString& name) const
{
    if (!m_handle)
        return false;
    chmUnitInfo ui{};
    return chm_resolve_object(m_handle, objectPath(name).constData(), &ui) == CHM_RESOLVE_SUCCESS;
}

QStringList ChmFile::objects() const
{
    QStringList out;
    if (!m_handle)
        return out;
    // The capture-free lambda reaches the list through the context pointer and appends every path
    // it is given.
    chm_enumerate(
        m_handle, CHM_ENUMERATE_ALL,
        [](chmFile*, chmUnitInfo* ui, void* context) {
            static_cast<QStringList*>(context)->append(QString::fromUtf8(ui->path));
            return CHM_ENUMERATOR_CONTINUE;
        },
        &out);
    return out;
}

void ChmFile::readSystem()
{
    // #SYSTEM: a version word, then records of a code, a length and the data.
    const std::optional<QByteArray> sys = read(u"#SYSTEM"_s);
    // Records start after the 4-byte version word; each has a 2-byte code, a 2-byte length, then
    // that many bytes.
    if (sys && sys->size() >= 4) {
        qsizetype at = 4;
        while (at + 4 <= sys->size()) {
            const quint16 code = le16(*sys, at);
            const quint16 len = le16(*sys, at + 2);
            at += 4;
            // A record running past the end stops the scan; the values read so far are kept.
            if (at + len > sys->size())
                break;
            QByteArray value = sys->mid(at, len);
            // Values are stored with a terminating NUL, which would otherwise stay in the string.
            if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
                value.truncate(nul);
            // Code 0 names the contents file, code 2 the default topic and code 3 the title; other
            // codes are skipped.
            if (code == 0)
                m_contentsFile = decodeHelpText(value);
            else if (code == 2)
                m_defaultTopic = decodeHelpText(value);
            else if (code == 3)
                m_title = decodeHelpText(value);
            at += len;
        }
    }
    // Without a contents record, the first ".hhc" object in enumeration order is used.
    if (m_contentsFile.isEmpty()) {
        for (const QString& o : objects())
            if (o.endsWith(u".hhc"_s, Qt::CaseInsensitive)) {
                m_contentsFile = o;
                break;
            }
    }
    if (m_defaultTopic.isEmpty()) {
        // Without a default-topic record, the first entry of the contents is used; for a heading
        // its `local` is empty, so the topic stays empty.
        const auto toc = contents();
        if (!toc.empty())
            m_defaultTopic = toc.front().local;
    }
}

std::vector<HelpContentsEntry> ChmFile::contents() const
{
    if (m_contentsFile.isEmpty())
        return {};
    // The sitemap is read and parsed anew on every call.
    const std::optional<QByteArray> data = read(m_contentsFile);
    return data ? parseSitemap(decodeHelpText(*data)) : std::vector<HelpContentsEntry>{};
}

std::vector<HelpContentsEntry> ChmFile::parseSitemap(const QString& html)
{
    // Each match is either a <ul>/<object> tag, opening or closing (groups 1 and 2), or a <param>
    // with its name and value (groups 3 and 4).
    static const QRegularExpression token(
        uR"re(<\s*(/?)\s*(ul|object)\b[^>]*>|<\s*param\s+name\s*=\s*"([^"]*)"\s+value\s*=\s*"([^"]*)"[^>]*>)re"_s,
        QRegularExpression::CaseInsensitiveOption);
    std::vector<HelpContentsEntry> root;
    // The list being filled at each depth; a <UL> nests under the last entry of the enclosing list.
    std::vector<std::vector<HelpContentsEntry>*> stack;
    HelpContentsEntry current;
    bool inObject = false;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        if (tag == u"ul"_s) {
            if (closing) {
                // A </ul> with no open list is ignored.
                if (!stack.empty())
                    stack.pop_back();
            } else if (stack.empty()) {
                stack.push_back(&root);
            } else if (!stack.back()->empty()) {
                // For <ul><li>A<ul><li>B, B becomes a child of A, the last entry of the enclosing
                // list.
                stack.push_back(&stack.back()->back().children);
            } else {
                // A <ul> opened before any entry of the enclosing list fills that same list.
                stack.push_back(stack.back());
            }
        } else if (tag == u"object"_s) {
            if (!closing) {
                inObject = true;
                current = {};
            } else if (inObject) {
                inObject = false;
                // An object with neither name nor local is dropped; one outside any <ul> goes to
                // the top level.
                if (!current.name.isEmpty() || !current.local.isEmpty())
                    (stack.empty() ? root : *stack.back()).push_back(current);
            }
        } else if (inObject) {
            // Only "Name" and "Local" params are kept; params outside an <object> are skipped.
            const QString name = m.captured(3).toLower();
            const QString value = htmlUnescape(m.captured(4));
            if (name == u"name"_s)
                current.name = value;
            else if (name == u"local"_s)
                current.local = value;
        }
    }
    return root;
}

} // namespace vetcert
