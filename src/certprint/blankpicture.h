// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "report/reportdocument.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QTransform>
#include <array>

namespace vetcert {

/// A printed mark of the blank: where the operator clicked it on the picture (in the picture's pixels)
/// and where it lies on paper, measured with a ruler (millimetres from the sheet's top-left corner).
struct BlankMark
{
    QPointF picture;
    QPointF paper;
    bool operator==(const BlankMark&) const = default;
};

/// Marks closer than this on paper (mm) give too coarse a turn and scale.
constexpr double kMinMarkDistance = 20;
/// A scan turned further than this (degrees) is no slightly turned scan: the marks were mistaken.
constexpr double kMaxBlankTurn = 10;

/// The shift, scale and turn that put the picture onto the sheet, found from two marks.
struct BlankAlignment
{
    QTransform toSheet;     ///< picture pixels → sheet millimetres
    double mmPerPixel = 0;  ///< the scale
    double turnDegrees = 0; ///< the turn, clockwise on the screen (Y runs down)
    QPointF shift;          ///< where the picture's top-left corner lands on the sheet, mm
    bool swapped = false;   ///< the marks were given in the other order, and were paired the other way round
    double residual = 0;    ///< mm: the farthest a mark lands from where it was measured, after alignment
    double before = 0;      ///< mm: the same under the placement the picture had before
    QString error;          ///< why the marks were refused (for the operator); empty when aligned

    bool ok() const { return error.isEmpty(); }
};

/// Aligns the picture from two marks: the shift, scale and turn that put both marks where they were
/// measured. `current` is the placement in force (for `before`). Refused, with `error` set, when the
/// marks lie closer than kMinMarkDistance on paper or on one pixel of the picture, or when paired
/// either way they need a turn beyond kMaxBlankTurn. Paired the given way, when that turn is small
/// enough; otherwise the other way round, and `swapped` says so.
BlankAlignment alignBlank(const BlankMark& first, const BlankMark& second, const QTransform& current = {});

/// The picture of the empty blank kept for one settings record (LAS:NFORM) beside the data files: the
/// picture copied in ("BLANK<n>.PNG" or ".JPG") and a small file of its own ("BLANK<n>.INI") with the
/// picture's name, the two marks and the transform. The settings record itself stays as it is.
class BlankPicture
{
public:
    BlankPicture() = default;
    /// The blank of settings record `nform` in the data folder `dataDir`; nothing read yet.
    BlankPicture(QString dataDir, qint64 nform);

    QString infoPath() const;
    /// The picture's file as the info file names it; empty before a load or an import.
    QString picturePath() const;

    enum class Load { None, Loaded, Failed };
    /// Reads the info file and its picture. None: no blank was ever loaded for this record. Failed, with
    /// a Russian `notice` naming the file: the info file or its picture is missing, unreadable or
    /// damaged, not a plain file, or beyond the limits of a picture (file size, pixels, memory decoded),
    /// which are checked before anything is decoded (the editor then works without the picture).
    Load load(QString* notice);

    /// Copies a picture in: a PNG or JPEG byte for byte, the first page of a PDF drawn at 300 dpi and
    /// kept as PNG. The placement becomes the default one and the marks are forgotten; the info file
    /// is written at once. False, with a Russian `error`, when the file cannot be read or written, or
    /// is beyond the limits load() keeps (a PDF page as it would be drawn);
    /// the blank kept before then stays as it was. A build without Qt PDF refuses a PDF, saying to save the
    /// blank as PNG or JPEG.
    bool import(const QString& source, QString* error);
    /// Whether this build reads pictures of the blank from PDF files (import()).
    static bool readsPdf();
    /// Keeps an alignment and its marks and writes the info file.
    bool setAlignment(const BlankAlignment& alignment, const BlankMark& first, const BlankMark& second, QString* error);
    /// Deletes the picture and the info file; the blank is then empty.
    bool remove(QString* error);

    bool isLoaded() const { return !m_image.isNull(); }
    const QImage& image() const { return m_image; }
    /// Picture pixels → sheet millimetres.
    const QTransform& toSheet() const { return m_toSheet; }
    bool hasMarks() const { return m_hasMarks; }
    const std::array<BlankMark, 2>& marks() const { return m_marks; }

    /// Where a picture lies on the sheet before any alignment: at the resolution its file records,
    /// from the sheet's corner; without one, or with one that makes the picture more than half as large
    /// again as the sheet or less than a fifth of it, stretched over the A4 sheet (210 × 297 mm). A picture read
    /// here knows whether its file records one (PNG pHYs in metres, JPEG JFIF density); any other
    /// image is taken at its dots per metre.
    static QTransform defaultPlacement(const QImage& image);

    /// The picture as an underlay of printed pages, drawn as it lies on the sheet (holds its own shared
    /// copy of the picture); empty when no picture is loaded. The picture stays where the paper is: a
    /// page shifted to meet a batch of blanks or a printer's feed shows its values shifted over it.
    PageUnderlay underlay() const;

private:
    bool writeInfo(QString* why) const;

    QString m_dataDir;
    qint64 m_nform = 0;
    QString m_picture; // the file name within the data folder
    QImage m_image;
    QTransform m_toSheet;
    bool m_hasMarks = false;
    std::array<BlankMark, 2> m_marks{};
};

class Context;

/// Names in `blank` the blank of the settings record in force (the first record of LAST in its stored
/// order), reading LAST and nothing of the blank but whether its info file is there. True when a blank was
/// loaded for the record; false, with `notice` saying why, when LAST cannot be opened (`failed` then set),
/// holds no record, or no blank was loaded for it.
bool findBlankInForce(Context& ctx, BlankPicture* blank, QString* notice, bool* failed = nullptr);

/// Reads the blank of the settings record in force (the first record of LAST in its stored order, the
/// one printing is laid out from) into `blank`. None, with `notice` saying so, when LAST holds no
/// record or no blank was loaded for it; Failed with the picture's notice.
BlankPicture::Load loadBlankInForce(Context& ctx, BlankPicture* blank, QString* notice);

} // namespace vetcert
