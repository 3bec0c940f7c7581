// SPDX-License-Identifier: GPL-3.0-or-later
#include "certprint/blankpicture.h"

#include "certprint/blankpdf.h"
#include "certprint/printsettings.h"
#include "data/recordlayouts.h"
#include "data/store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {

using Complex = std::complex<double>;

Complex complexOf(QPointF p)
{
    return {p.x(), p.y()};
}

// The shift, scale and turn that carry picture point `p1` to paper point `q1` and `p2` to `q2`: with
// points as complex numbers, q = a·p + b.
BlankAlignment similarity(QPointF p1, QPointF q1, QPointF p2, QPointF q2)
{
    const Complex a = (complexOf(q2) - complexOf(q1)) / (complexOf(p2) - complexOf(p1));
    const Complex b = complexOf(q1) - a * complexOf(p1);
    BlankAlignment r;
    r.toSheet = QTransform(a.real(), a.imag(), -a.imag(), a.real(), b.real(), b.imag());
    r.mmPerPixel = std::abs(a);
    // Y runs down, so a positive angle turns clockwise on the screen.
    r.turnDegrees = std::arg(a) * 180 / std::numbers::pi;
    r.shift = QPointF(b.real(), b.imag());
    return r;
}

double farthest(const QTransform& t, QPointF p1, QPointF q1, QPointF p2, QPointF q2)
{
    return std::max(QLineF(t.map(p1), q1).length(), QLineF(t.map(p2), q2).length());
}

QString degrees(double value)
{
    return QString::number(value, 'f', 1);
}

// The resolution a picture file records: PNG's pHYs in dots per metre, JPEG's JFIF density in dots per
// inch or centimetre. None for an aspect ratio only, for other formats and for Exif-only JPEGs; Qt's
// readers give such pictures the screen's resolution instead, which says nothing about the paper.
std::optional<QSizeF> recordedDotsPerMeter(const QByteArray& bytes)
{
    static const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (bytes.startsWith(pngSignature)) {
        // pHYs comes before the image data, so the walk stops at IDAT.
        qsizetype at = 8;
        while (at + 8 <= size) {
            const quint32 length = qFromBigEndian<quint32>(data + at);
            const QByteArray type = bytes.mid(at + 4, 4);
            if (type == "IDAT" || type == "IEND" || qsizetype(length) > size - at - 12)
                break;
            if (type == "pHYs" && length == 9) {
                const quint32 x = qFromBigEndian<quint32>(data + at + 8);
                const quint32 y = qFromBigEndian<quint32>(data + at + 12);
                if (data[at + 16] == 1 && x > 0 && y > 0)
                    return QSizeF(x, y);
                return std::nullopt;
            }
            at += 12 + qsizetype(length);
        }
        return std::nullopt;
    }
    // JPEG: SOI, then APP0 "JFIF\0" with version(2) units(1) Xdensity(2) Ydensity(2).
    if (size >= 18 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF && data[3] == 0xE0 &&
        bytes.mid(6, 5) == QByteArray("JFIF\0", 5)) {
        const int units = data[13];
        const double x = qFromBigEndian<quint16>(data + 14);
        const double y = qFromBigEndian<quint16>(data + 16);
        if (x <= 0 || y <= 0)
            return std::nullopt;
        if (units == 1)
            return QSizeF(x / 0.0254, y / 0.0254);
        if (units == 2)
            return QSizeF(x * 100, y * 100);
    }
    return std::nullopt;
}

// Marks a picture whose file records no resolution, for defaultPlacement.
const QString kNoResolution = u"vetcert-no-resolution"_s;

// Limits on a picture of the blank, checked before anything is decoded: an A4 scan at 600 dpi is 35 million
// pixels and 140 MB decoded; its file is rarely above 30 MB.
constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kMaxPictureFileBytes = 100 * kMiB;
constexpr qint64 kMaxPicturePixels = 50'000'000;
constexpr qint64 kMaxPictureBytes = 256 * kMiB;

QString megabytes(qint64 bytes)
{
    return QString::number(qRound64(double(bytes) / double(kMiB)));
}

// Why a picture of `size` in `format` is not decoded; empty when it is within the limits.
QString pictureTooLarge(QSize size, QImage::Format format)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPicturePixels)
        return u"изображение %1 × %2 точек слишком велико: допускается не больше %3 млн точек"_s.arg(size.width())
            .arg(size.height())
            .arg(blankpdf::millions(kMaxPicturePixels));
    // A format the header does not tell is decoded at 4 bytes a pixel, as most are.
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = pixels * std::max(bits, 8) / 8;
    if (bytes > kMaxPictureBytes)
        return u"изображению %1 × %2 точек нужно %3 МБ памяти, допускается не больше %4 МБ"_s.arg(size.width())
            .arg(size.height())
            .arg(megabytes(bytes), megabytes(kMaxPictureBytes));
    return {};
}

// Decodes a picture file's bytes; the picture carries what its file records about its resolution.
QImage decodePicture(const QByteArray& bytes, QString* why)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // A photo taken with the phone turned is kept the way it looks, as its Exif orientation says.
    reader.setAutoTransform(true);
    // The header says how large the picture is: a picture beyond the limits is never allocated.
    const QSize size = reader.size();
    if (size.isValid()) {
        *why = pictureTooLarge(size, reader.imageFormat());
        if (!why->isEmpty())
            return {};
    }
    // Our own limits decide; the reader's own would refuse with a message of its own first.
    reader.setAllocationLimit(int(kMaxPictureBytes / kMiB) + 1);
    const QImage image = reader.read();
    if (image.isNull()) {
        *why = reader.errorString();
        return {};
    }
    // A scan of a blank is mostly grey: kept as such it takes a quarter of the memory (9 MB, not 35, at
    // 300 dpi), in the editor and in every preview.
    QImage result = image.allGray() ? image.convertToFormat(QImage::Format_Grayscale8) : image;
    if (!recordedDotsPerMeter(bytes))
        result.setText(kNoResolution, u"1"_s);
    return result;
}

const QString kNotAFile = u"это не обычный файл (устройство, канал или папка)"_s;

// Reads a file whole. A device, a pipe or a folder is refused before it is opened (/dev/zero never
// ends, a pipe may never open); so is a file larger than `limit`, before it is read.
QByteArray readAllOf(const QString& path, QString* why, qint64 limit = kMaxPictureFileBytes)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        *why = kNotAFile;
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return {};
    }
    if (file.isSequential()) {
        *why = kNotAFile;
        return {};
    }
    if (file.size() > limit) {
        *why =
            u"файл слишком велик: %1 МБ, допускается не больше %2 МБ"_s.arg(megabytes(file.size()), megabytes(limit));
        return {};
    }
    // A file growing while it is read stops at the limit all the same.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return {};
    }
    if (bytes.size() > limit) {
        *why = u"файл слишком велик: при чтении он вырос больше %1 МБ"_s.arg(megabytes(limit));
        return {};
    }
    return bytes;
}

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* why)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *why = file.errorString();
    return false;
}

void paintPicture(QPainter& painter, const QImage& image, const QTransform& toSheet)
{
    const double pxPerMm = painter.device()->logicalDpiX() / 25.4;
    painter.setWorldTransform(toSheet * QTransform::fromScale(pxPerMm, pxPerMm) * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), image);
}

// The info file: "key=value" lines under one section, numbers separated by spaces.
const QString kSection = u"[Blank]"_s;

QString numbers(std::initializer_list<double> values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(v, 'g', 17);
    return parts.join(u' ');
}

// The numbers of a value, exactly `count` finite ones; empty otherwise.
QList<double> parseNumbers(const QString& text, qsizetype count)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != count)
        return {};
    QList<double> values;
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return {};
        values << v;
    }
    return values;
}

// A placement the program writes lays the picture over the sheet, about the sheet's size. Numbers far from
// that (a file damaged or edited by hand: a scale of 1e19) draw nothing sensible and overflow what a PDF holds.
bool placedOnASheet(const QTransform& toSheet, QSizeF pixels)
{
    constexpr double kFarMm = 10000; // ten metres: far beyond any sheet and any shift
    constexpr double kLeastMm = 1;   // a picture drawn smaller than this shows nothing of the blank
    if (!(pixels.width() >= 1 && pixels.height() >= 1 && pixels.width() * pixels.height() <= kMaxPicturePixels))
        return false;
    const QRectF onSheet = toSheet.mapRect(QRectF(QPointF(0, 0), pixels));
    const double edges[] = {onSheet.left(), onSheet.top(), onSheet.right(), onSheet.bottom()};
    for (const double e : edges)
        if (!std::isfinite(e) || std::abs(e) > kFarMm)
            return false;
    return onSheet.width() >= kLeastMm && onSheet.height() >= kLeastMm;
}

} // namespace

QString blankpdf::millions(qint64 count)
{
    return QString::number(double(count) / 1e6, 'f', count % 1'000'000 ? 1 : 0);
}

BlankAlignment alignBlank(const BlankMark& first, const BlankMark& second, const QTransform& current)
{
    BlankAlignment refused;
    const auto finite = [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    if (!finite(first.picture) || !finite(first.paper) || !finite(second.picture) || !finite(second.paper)) {
        refused.error = u"Метки отмечены неверно: у метки нет координат."_s;
        return refused;
    }
    const double onPaper = QLineF(first.paper, second.paper).length();
    if (onPaper < kMinMarkDistance) {
        refused.error = u"Метки слишком близко друг к другу: на бумаге между ними %1 мм, нужно не меньше %2 мм."_s.arg(
            QString::number(onPaper, 'f', 1), QString::number(kMinMarkDistance));
        return refused;
    }
    if (QLineF(first.picture, second.picture).length() < 1) {
        refused.error = u"Метки слишком близко друг к другу: на изображении обе отмечены в одной точке."_s;
        return refused;
    }
    BlankAlignment given = similarity(first.picture, first.paper, second.picture, second.paper);
    BlankAlignment chosen = given;
    if (std::abs(given.turnDegrees) > kMaxBlankTurn) {
        BlankAlignment other = similarity(first.picture, second.paper, second.picture, first.paper);
        if (std::abs(other.turnDegrees) > kMaxBlankTurn) {
            const double least = std::min(std::abs(given.turnDegrees), std::abs(other.turnDegrees));
            refused.error = u"Метки не сходятся с бланком: изображение пришлось бы повернуть на %1°, а допускается "
                            u"не больше %2°. Проверьте, те ли метки отмечены на изображении."_s.arg(
                                degrees(least), degrees(kMaxBlankTurn));
            return refused;
        }
        other.swapped = true;
        chosen = other;
    }
    const QPointF q1 = chosen.swapped ? second.paper : first.paper;
    const QPointF q2 = chosen.swapped ? first.paper : second.paper;
    chosen.residual = farthest(chosen.toSheet, first.picture, q1, second.picture, q2);
    chosen.before = farthest(current, first.picture, q1, second.picture, q2);
    return chosen;
}

BlankPicture::BlankPicture(QString dataDir, qint64 nform) : m_dataDir(std::move(dataDir)), m_nform(nform) {}

QString BlankPicture::infoPath() const
{
    return QDir(m_dataDir).filePath(u"BLANK%1.INI"_s.arg(m_nform));
}

QString BlankPicture::picturePath() const
{
    return m_picture.isEmpty() ? QString() : QDir(m_dataDir).filePath(m_picture);
}

BlankPicture::Load BlankPicture::load(QString* notice)
{
    m_picture.clear();
    m_image = QImage();
    m_toSheet = QTransform();
    m_hasMarks = false;
    m_marks = {};
    const QString info = infoPath();
    if (!QFileInfo::exists(info))
        return Load::None;

    const auto fail = [&](const QString& file, const QString& why) {
        if (notice)
            *notice = u"Не удалось прочитать изображение бланка «%1»: %2"_s.arg(QDir::toNativeSeparators(file), why);
        m_picture.clear();
        m_image = QImage();
        m_toSheet = QTransform();
        m_hasMarks = false;
        m_marks = {};
        return Load::Failed;
    };

    QString why;
    // The info file is a few lines: anything large is not ours.
    const QByteArray infoBytes = readAllOf(info, &why, 64 * 1024);
    if (infoBytes.isNull())
        return fail(info, why);
    QHash<QString, QString> values;
    for (const QString& line : QString::fromUtf8(infoBytes).split(u'\n')) {
        const QString text = line.trimmed();
        if (text.isEmpty() || text == kSection || text.startsWith(u';'))
            continue;
        const qsizetype eq = text.indexOf(u'=');
        if (eq <= 0)
            return fail(info, u"строка «%1» не в формате ключ=значение"_s.arg(text.left(40)));
        values.insert(text.left(eq).trimmed(), text.mid(eq + 1).trimmed());
    }
    const QString name = values.value(u"Picture"_s);
    // The picture lies beside the info file: a name with a folder in it is no name this program wrote.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == u".."_s)
        return fail(info, u"в файле не указано изображение"_s);
    const QList<double> size = parseNumbers(values.value(u"Size"_s), 2);
    const QList<double> t = parseNumbers(values.value(u"Transform"_s), 6);
    if (size.isEmpty() || t.isEmpty())
        return fail(info, u"в файле нет размера изображения или его положения"_s);
    const QTransform toSheet(t[0], t[1], t[2], t[3], t[4], t[5]);
    if (!toSheet.isInvertible() || !placedOnASheet(toSheet, QSizeF(size[0], size[1])))
        return fail(info, u"положение изображения записано неверно"_s);
    std::array<BlankMark, 2> marks{};
    const bool hasMarks = values.contains(u"Mark1"_s) || values.contains(u"Mark2"_s);
    if (hasMarks) {
        for (int i = 0; i < 2; ++i) {
            const QList<double> m = parseNumbers(values.value(u"Mark%1"_s.arg(i + 1)), 4);
            if (m.isEmpty())
                return fail(info, u"метки бланка записаны неверно"_s);
            marks[size_t(i)] = {QPointF(m[0], m[1]), QPointF(m[2], m[3])};
        }
    }

    const QString path = QDir(m_dataDir).filePath(name);
    const QByteArray bytes = readAllOf(path, &why);
    if (bytes.isNull())
        return fail(path, why);
    QImage image = decodePicture(bytes, &why);
    if (image.isNull())
        return fail(path, why);
    if (image.size() != QSize(int(size[0]), int(size[1])))
        return fail(path, u"размер изображения %1×%2 не тот, что был при выравнивании (%3×%4)"_s.arg(image.width())
                              .arg(image.height())
                              .arg(size[0])
                              .arg(size[1]));
    m_picture = name;
    m_image = std::move(image);
    m_toSheet = toSheet;
    m_hasMarks = hasMarks;
    m_marks = marks;
    return Load::Loaded;
}

bool BlankPicture::import(const QString& source, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error =
                u"Не удалось загрузить изображение бланка из «%1»: %2"_s.arg(QDir::toNativeSeparators(source), why);
        return false;
    };
    QString why;
    QByteArray bytes = readAllOf(source, &why);
    if (bytes.isNull())
        return fail(why);
    QString extension;
    if (bytes.startsWith("%PDF-")) {
        // Drawn, the page is held twice (as drawn and on white), at 4 bytes a pixel each.
        bytes = blankpdf::pageAsPng(source, std::min(kMaxPicturePixels, kMaxPictureBytes / 8), &why);
        if (bytes.isEmpty())
            return fail(why);
        extension = u"PNG"_s;
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        if (format == "png")
            extension = u"PNG"_s;
        else if (format == "jpeg")
            extension = u"JPG"_s;
        else
            return fail(readsPdf() ? u"это не изображение PNG или JPEG и не PDF"_s
                                   : u"это не изображение PNG или JPEG"_s);
    }
    QImage image = decodePicture(bytes, &why);
    if (image.isNull())
        return fail(u"изображение повреждено (%1)"_s.arg(why));

    const QString name = u"BLANK%1.%2"_s.arg(m_nform).arg(extension);
    const QString target = QDir(m_dataDir).filePath(name);
    // The new picture waits beside the old one until the info file naming it is written: a failure on
    // the way leaves the blank kept before as it was.
    QSaveFile picture(target);
    if (!picture.open(QIODevice::WriteOnly) || picture.write(bytes) != bytes.size())
        return fail(u"не удалось записать «%1»: %2"_s.arg(QDir::toNativeSeparators(target), picture.errorString()));
    QString ignored;
    const QByteArray oldInfo = QFileInfo::exists(infoPath()) ? readAllOf(infoPath(), &ignored) : QByteArray();

    const QString oldName = m_picture;
    const QImage oldImage = m_image;
    const QTransform oldPlacement = m_toSheet;
    const bool oldHasMarks = m_hasMarks;
    const auto restore = [&] {
        m_picture = oldName;
        m_image = oldImage;
        m_toSheet = oldPlacement;
        m_hasMarks = oldHasMarks;
    };
    m_picture = name;
    m_image = std::move(image);
    m_toSheet = defaultPlacement(m_image);
    m_hasMarks = false;
    if (!writeInfo(&why)) {
        picture.cancelWriting();
        restore();
        return fail(why);
    }
    if (!picture.commit()) {
        why = u"не удалось записать «%1»: %2"_s.arg(QDir::toNativeSeparators(target), picture.errorString());
        if (oldInfo.isNull())
            QFile::remove(infoPath());
        else
            writeAtomically(infoPath(), oldInfo, &ignored);
        restore();
        return fail(why);
    }
    // The picture of the other extension, if any, is named by nothing now.
    const QString other =
        QDir(m_dataDir).filePath(u"BLANK%1.%2"_s.arg(m_nform).arg(extension == u"PNG"_s ? u"JPG"_s : u"PNG"_s));
    QFile::remove(other);
    m_marks = {};
    return true;
}

bool BlankPicture::setAlignment(const BlankAlignment& alignment, const BlankMark& first, const BlankMark& second,
                                QString* error)
{
    if (!alignment.ok() || !isLoaded()) {
        if (error)
            *error = alignment.ok() ? u"Изображение бланка не загружено."_s : alignment.error;
        return false;
    }
    const QTransform previous = m_toSheet;
    const bool previousHasMarks = m_hasMarks;
    const auto previousMarks = m_marks;
    m_toSheet = alignment.toSheet;
    m_hasMarks = true;
    // Kept as they were paired: marks clicked in the other order go with the other measures.
    m_marks = alignment.swapped ? std::array<BlankMark, 2>{BlankMark{first.picture, second.paper},
                                                           BlankMark{second.picture, first.paper}}
                                : std::array<BlankMark, 2>{first, second};
    QString why;
    if (writeInfo(&why))
        return true;
    m_toSheet = previous;
    m_hasMarks = previousHasMarks;
    m_marks = previousMarks;
    if (error)
        *error = why;
    return false;
}

bool BlankPicture::remove(QString* error)
{
    const QString picture = picturePath();
    const QString info = infoPath();
    // The info file goes first: without it nothing names the picture, whatever happens next.
    if (QFileInfo::exists(info) && !QFile::remove(info)) {
        if (error)
            *error = u"Не удалось удалить «%1»."_s.arg(QDir::toNativeSeparators(info));
        return false;
    }
    if (!picture.isEmpty())
        QFile::remove(picture);
    // Pictures of this record that nothing names any more, however they were left.
    for (const QString& extension : {u"PNG"_s, u"JPG"_s})
        QFile::remove(QDir(m_dataDir).filePath(u"BLANK%1.%2"_s.arg(m_nform).arg(extension)));
    m_picture.clear();
    m_image = QImage();
    m_toSheet = QTransform();
    m_hasMarks = false;
    m_marks = {};
    return true;
}

bool BlankPicture::writeInfo(QString* why) const
{
    const QTransform& t = m_toSheet;
    QStringList lines{kSection, u"Picture="_s + m_picture,
                      u"Size="_s + numbers({double(m_image.width()), double(m_image.height())}),
                      u"Transform="_s + numbers({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})};
    if (m_hasMarks)
        for (int i = 0; i < 2; ++i) {
            const BlankMark& m = m_marks[size_t(i)];
            lines << u"Mark%1="_s.arg(i + 1) + numbers({m.picture.x(), m.picture.y(), m.paper.x(), m.paper.y()});
        }
    const QString path = infoPath();
    if (writeAtomically(path, (lines.join(u'\n') + u'\n').toUtf8(), why))
        return true;
    *why = u"не удалось записать «%1»: %2"_s.arg(QDir::toNativeSeparators(path), *why);
    return false;
}

QTransform BlankPicture::defaultPlacement(const QImage& image)
{
    if (image.isNull())
        return {};
    if (image.text(kNoResolution).isEmpty() && image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        const QTransform recorded =
            QTransform::fromScale(1000.0 / image.dotsPerMeterX(), 1000.0 / image.dotsPerMeterY());
        // Photos and pictures saved by editors often record 72 or 96 dpi whatever they show: a resolution
        // that makes the picture far larger than the sheet (or a speck on it) is no scanner's.
        const QSizeF mm = recorded.mapRect(QRectF(0, 0, image.width(), image.height())).size();
        if (mm.width() <= 1.5 * 210 && mm.height() <= 1.5 * 297 && mm.width() >= 0.2 * 210 && mm.height() >= 0.2 * 297)
            return recorded;
    }
    return QTransform::fromScale(210.0 / image.width(), 297.0 / image.height());
}

PageUnderlay BlankPicture::underlay() const
{
    if (!isLoaded())
        return {};
    return [image = m_image, toSheet = m_toSheet](QPainter& painter) {
        painter.save();
        paintPicture(painter, image, toSheet);
        painter.restore();
    };
}

bool findBlankInForce(Context& ctx, BlankPicture* blank, QString* notice, bool* failed)
{
    if (failed)
        *failed = false;
    if (!ctx.openGroup(FileId::Last)) {
        *notice = u"не удалось открыть файл настроек печати LAST"_s;
        if (failed)
            *failed = true;
        return false;
    }
    PrintSettings settings;
    DataFile& last = ctx.file(FileId::Last);
    const bool found = readFirstSettings(last, &settings);
    const qint64 nform = found ? last.record<Last>().NFORM.integerPart() : 0;
    ctx.closeGroup(FileId::Last);
    if (!found) {
        *notice = u"в файле LAST нет записи настройки, а с ней и изображения бланка"_s;
        return false;
    }
    *blank = BlankPicture(ctx.store().directory(), nform);
    if (!QFileInfo::exists(blank->infoPath())) {
        *notice = u"для записи настройки %1 изображение бланка не загружено"_s.arg(nform);
        return false;
    }
    return true;
}

BlankPicture::Load loadBlankInForce(Context& ctx, BlankPicture* blank, QString* notice)
{
    bool failed = false;
    if (!findBlankInForce(ctx, blank, notice, &failed))
        return failed ? BlankPicture::Load::Failed : BlankPicture::Load::None;
    const BlankPicture::Load load = blank->load(notice);
    // The info file went away since it was seen.
    if (load == BlankPicture::Load::None)
        *notice = u"изображение бланка не загружено"_s;
    return load;
}

} // namespace vetcert
