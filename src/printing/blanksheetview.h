// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/certificatelayout.h"
#include "report/reportdocument.h"

#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <QWidget>
#include <array>
#include <vector>

namespace vetcert {

/// The A4 sheet at true scale (100 %: the screen's millimetres) with the picture of the empty blank
/// under it and every printed value's sample text on it, laid out exactly as printing lays it out.
/// A sample is moved by dragging it (in whole tenths of a millimetre) or, once chosen, by the arrow
/// keys (0.1 mm, with Shift 1 mm); every move is reported and can be undone.
class BlankSheetView : public QWidget
{
    Q_OBJECT

public:
    explicit BlankSheetView(QWidget* parent = nullptr);

    /// The picture under the sheet and where it lies (picture pixels → sheet millimetres); a null
    /// image shows the bare sheet and gives up a mark pick under way.
    void setPicture(const QImage& image, const QTransform& toSheet);
    bool hasPicture() const { return !m_image.isNull(); }
    /// The positions and the print font the samples are laid out with.
    void setSettings(const PrintSettings& settings);
    const PrintSettings& settings() const { return m_settings; }
    /// The texts drawn for the certificate's fields ("FR3:S2") and the run's values ("Z5").
    void setSampleTexts(const QHash<QString, QString>& texts);

    /// Moves a pair's samples; `undoable` puts the move on the undo list (an operator's move in a
    /// spin box), otherwise it is a value shown anew. Nothing is reported back.
    void setPosition(int pair, SheetPoint at, bool undoable = false);
    SheetPoint position(int pair) const { return m_settings.at[size_t(pair)]; }
    /// The range a pair is moved within (the sheet itself at most).
    void setLimits(int pair, SheetPoint low, SheetPoint high);

    /// 1.0 is true scale.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    /// Screen pixels per millimetre of paper at the current zoom.
    double pixelsPerMm() const;
    QPointF toWidget(QPointF mm) const;
    QPointF toSheet(QPointF px) const;

    /// The pair chosen for the arrow keys, -1 for none.
    int selectedPair() const { return m_selected; }
    void selectPair(int pair);
    /// Where a pair's samples are drawn, in widget pixels (empty when the pair prints nothing).
    QRectF pairRect(int pair) const;

    /// Takes back the last move; false when there is none.
    bool undo();
    bool canUndo() const { return !m_undo.empty(); }

    /// The next click on the sheet picks a mark of the picture (reported in picture pixels) instead
    /// of a sample; Esc gives the pick up.
    void beginMarkPick();
    void endMarkPick();
    bool pickingMark() const { return m_picking; }
    /// Crosses drawn where the marks picked so far lie on the sheet (mm).
    void setPickedMarks(const QList<QPointF>& sheetMm);

    QSize sizeHint() const override;

signals:
    /// An operator's move of a pair on the sheet (a drag, an arrow key, an undo).
    void positionChanged(int pair, vetcert::SheetPoint at);
    void selectionChanged(int pair);
    /// A mark clicked on the picture, in the picture's pixels.
    void markPicked(QPointF picture);
    void markPickCancelled();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Move
    {
        int pair;
        SheetPoint from, to;
    };
    void layOut();
    int pairAt(QPointF px) const;
    /// Moves a pair by the operator's hand: limited, drawn, reported.
    void moveBy(int pair, SheetPoint origin, Tenths dx, Tenths dy);
    void pushUndo(int pair, SheetPoint from, SheetPoint to);
    SheetPoint limited(int pair, SheetPoint at) const;
    QRectF pairRectMm(int pair) const;
    void updateCursor(QPointF px);

    QImage m_image;
    QTransform m_toSheet;
    QPixmap m_cache; // the sheet with the picture at the current zoom
    bool m_cacheValid = false;
    PrintSettings m_settings = PrintSettings::builtIn();
    QHash<QString, QString> m_texts;
    ReportDocument m_sample;
    std::vector<int> m_itemPair; // the pair of each item of the sample page, -1 for none
    std::array<SheetPoint, kSettingsPairs> m_low{}, m_high{};
    double m_zoom = 1.0;
    int m_selected = -1;
    int m_dragPair = -1;
    QPointF m_pressAt;
    SheetPoint m_dragOrigin;
    std::vector<Move> m_undo;
    bool m_picking = false;
    QList<QPointF> m_marks;
};

} // namespace vetcert
