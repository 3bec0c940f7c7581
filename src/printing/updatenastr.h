// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "certprint/blankpicture.h"
#include "certprint/printsettings.h"
#include "report/reportlayout.h"
#include "widgets/entryform.h"

#include <optional>

#include <array>
#include <map>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QPushButton;
class QSpinBox;

namespace vetcert {

struct Globals;
class Help;
class BlankSheetView;
class TenthSpinBox;

/// The print-layout editor ("Изменить настройку"): a window laid out like the blank, with X and Y of
/// every printed value in tenths of a millimetre, the print font and the first three issuer lines
/// as a sample. Always edits the record in force (the first in LAS:K1 order), whichever row of the
/// list was highlighted; "[Сохранить]" writes the whole record back. Its second page shows the sheet
/// with a picture of the empty blank under the values: dragged there, a value's boxes follow.
class UpdateNastr : public EntryForm
{
    Q_OBJECT

public:
    static inline const QString kProcedure = QStringLiteral("UpdateNastr");

    /// Over the LAST buffer of the calling list's context (the file open there); `help` gets the
    /// form's topic while the focus is in the form.
    UpdateNastr(Context& context, Globals& globals, Help& help, QWidget* parent = nullptr);

    /// The whole blank and its boxes, at least the designed 430 × 515 dialog units.
    QSize sizeHint() const override;

    /// The spin box of a position field ("LAS:AXZ1"), nullptr for another name.
    TenthSpinBox* positionBox(const QString& fullName) const;
    QGroupBox* textGroup() const { return m_textGroup; }
    QLineEdit* typefaceEntry() const { return m_face; }
    QSpinBox* sizeBox() const { return m_size; }
    QLineEdit* issuerEntry(int i) const { return m_z[size_t(i)]; }
    /// The controls in their tab order.
    QList<QWidget*> tabOrder() const { return m_tabOrder; }

    BlankSheetView* sheet() const { return m_sheet; }
    /// What the blank page says: the picture's notice, the alignment's result, what to click next.
    QString blankStatus() const;
    const BlankPicture& blank() const { return m_blank; }
    /// "[Бланк...]": asks for a picture (PNG, JPEG or PDF) and takes it in.
    void chooseBlank();
    /// Takes a picture in as the blank of the settings record; false after telling the operator why.
    bool loadBlank(const QString& path);
    /// "[Совместить...]": the operator clicks two marks of the blank and says where they are on paper.
    void beginAlignment();
    /// One mark: clicked at `picture` (picture pixels), measured at `paper` (mm). After the second the
    /// picture is aligned, or the operator is told why not.
    void takeMark(QPointF picture, QPointF paper);

    /// "[Шрифт]": the font chooser, preset from the remembered answer; a confirmed answer is
    /// remembered and goes into the record (a cancelled chooser leaves the record's font as it was).
    void chooseFont();
    /// Takes a font chooser's answer as "[Шрифт]" does.
    void takeChosenFont(const ReportFont& font);
    /// Draws the typeface entry and the issuer lines in the print font and names it in the caption.
    void refreshSample();
    /// The stored face: a face not ending in "Cyr" gets " Cyr", cut to 31 characters.
    static QString withCyr(const QString& face);

protected:
    void showField(QWidget* control, int field) override;
    QString takeField(QWidget* control, int field) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildBlankPage(QTabWidget* tabs);
    void openBlank();
    void setBlankStatus(const QString& text, bool warning = false);
    /// Asks where on paper the mark just clicked lies.
    void askMarkPaper(QPointF picture);
    /// A pick given up or a mark's measure refused: the alignment starts again from nothing.
    void cancelAlignment();
    /// The position a pair's two spin boxes show.
    SheetPoint boxesAt(int pair) const;
    /// The sample texts drawn on the sheet.
    QHash<QString, QString> sampleTexts() const;
    void boxChanged(int pair);
    void sheetMoved(int pair, SheetPoint at);

    Globals& m_globals;
    Help& m_help;
    QLineEdit* m_name = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_font = nullptr;
    QGroupBox* m_textGroup = nullptr;
    std::array<QLineEdit*, 3> m_z{};
    QLineEdit* m_face = nullptr;
    QSpinBox* m_size = nullptr;
    std::map<QString, TenthSpinBox*> m_boxes;
    QList<QWidget*> m_tabOrder;
    std::array<std::pair<TenthSpinBox*, TenthSpinBox*>, kSettingsPairs> m_pairBoxes{};
    bool m_syncing = false; // boxes set from the sheet, or shown anew: no move of the operator's

    BlankSheetView* m_sheet = nullptr;
    BlankPicture m_blank;
    QLabel* m_blankStatus = nullptr;
    QLabel* m_selected = nullptr;
    QPushButton* m_alignButton = nullptr;
    QPushButton* m_removeBlank = nullptr;
    QComboBox* m_zoom = nullptr;
    std::optional<BlankMark> m_firstMark;
};

} // namespace vetcert
