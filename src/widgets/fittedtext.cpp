// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/fittedtext.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

using namespace Qt::StringLiterals;

namespace vetcert::fittedtext {

namespace {

bool shown(const QWidget* w, const QWidget* window)
{
    // isVisibleTo judges visibility relative to the window, so the check also works on a window
    // not yet shown. Zero-sized controls show no text and are skipped.
    return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

QString nameOf(const QWidget* w)
{
    // Findings name a control by its objectName, or by its class name when it has none.
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// What a button shows of its text, without the access-key marks.
QString shownText(const QString& text)
{
    QString t = text;
    // "&&" is a literal ampersand, and a lone "&" marks the access key. The \x01 placeholder keeps
    // the pairs through the removal: "Save && &Exit" becomes "Save & Exit".
    t.replace(u"&&"_s, u"\x01"_s);
    t.remove(u'&');
    t.replace(u'\x01', u'&');
    return t;
}

int widestLine(const QFontMetrics& fm, const QString& text)
{
    int w = 0;
    // A multi-line text needs the width of its longest line, not of the whole string.
    for (const QString& line : text.split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

QString finding(const QWidget* w, const QString& text, int need, int room)
{
    return u"%1 «%2»: %3 px of text in %4 px"_s.arg(nameOf(w), text).arg(need).arg(room);
}

void checkLabel(const QLabel* l, QStringList& out)
{
    // Labels without text, or showing a picture, have no text to cut.
    if (l->text().isEmpty() || !l->pixmap().isNull())
        return;
    const QSize hint = l->sizeHint();
    if (l->wordWrap()) {
        // A wrapping label grows downward, so only its height at the present width is checked.
        const int need = l->heightForWidth(l->width());
        if (need > l->height())
            out << finding(l, l->text(), need, l->height()) + u" (height)"_s;
        return;
    }
    // At most one finding per label: width first, then height.
    if (hint.width() > l->width())
        out << finding(l, l->text(), hint.width(), l->width());
    else if (hint.height() > l->height())
        out << finding(l, l->text(), hint.height(), l->height()) + u" (height)"_s;
}

void checkPushButton(const QPushButton* b, QStringList& out)
{
    const QString text = shownText(b->text());
    if (text.isEmpty())
        return;
    // The option is filled as the button's own painting would fill it, so that the style reports
    // the same contents rect. The default and auto-default states can widen the frame in some
    // styles.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (b->autoDefault() || b->isDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    int need = widestLine(b->fontMetrics(), text);
    // The 4 px stands for the gap between icon and text.
    if (!b->icon().isNull())
        need += b->iconSize().width() + 4;
    if (need > room.width())
        out << finding(b, text, need, room.width());
}

void checkToolButton(const QToolButton* b, QStringList& out)
{
    const QString text = shownText(b->text());
    if (text.isEmpty())
        return;
    // A button meant to show only its picture shows its text when it has none.
    const bool iconOnly = b->toolButtonStyle() == Qt::ToolButtonIconOnly;
    // An icon-only button without an icon falls back to showing its text, so this is reported on
    // its own.
    if (iconOnly && b->icon().isNull()) {
        out << u"%1 «%2»: shows its text for want of an icon"_s.arg(nameOf(b), text);
        return;
    }
    // An icon-only button that has its icon shows no text to measure.
    if (iconOnly)
        return;
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    int need = widestLine(b->fontMetrics(), text);
    if (b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !b->icon().isNull())
        need += b->iconSize().width() + 4;
    // The frame on both sides and 2 px more are taken off: a button 80 px wide with a 2 px frame
    // leaves 74 px. Only text beside the icon adds the icon's width.
    const int room = b->width() - 2 * frame - 2;
    if (need > room)
        out << finding(b, text, need, room);
}

void checkCheck(const QAbstractButton* b, QStringList& out)
{
    if (b->text().isEmpty())
        return;
    // The size hint takes in the indicator and its spacing, which the text alone would leave out.
    const int need = b->sizeHint().width();
    if (need > b->width())
        out << finding(b, shownText(b->text()), need, b->width());
}

void checkGroup(const QGroupBox* g, QStringList& out)
{
    if (g->title().isEmpty())
        return;
    // The title starts a little in from the left and keeps as much room to the right.
    const int need = g->fontMetrics().horizontalAdvance(shownText(g->title())) + 16;
    if (need > g->width())
        out << finding(g, g->title(), need, g->width());
}

void checkHeader(const QHeaderView* h, QStringList& out)
{
    const QAbstractItemModel* model = h->model();
    // Only horizontal headers are checked; a missing model gives no texts.
    if (!model || h->orientation() != Qt::Horizontal)
        return;
    QFont bold = h->font();
    // Measuring in bold covers the worst case, since any column's header can become the current
    // one.
    bold.setBold(true); // the current column's header is drawn bold
    const QFontMetrics fm(bold);
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int i = 0; i < h->count(); ++i) {
        if (h->isSectionHidden(i))
            continue;
        const QString text = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        // A margin on both sides: 60 px of text with a 4 px margin needs 68 px, more than a 64 px
        // section.
        const int need = widestLine(fm, text) + 2 * margin;
        if (need > h->sectionSize(i))
            out << finding(h, text, need, h->sectionSize(i));
    }
}

void checkTabs(const QTabBar* bar, QStringList& out)
{
    int room = bar->width();
    if (const auto* tabs = qobject_cast<const QTabWidget*>(bar->parentWidget()))
        room = std::min(room, tabs->width());
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect r = bar->tabRect(i);
        const QString text = shownText(bar->tabText(i));
        const int need = bar->fontMetrics().horizontalAdvance(text);
        // A tab that runs past the room is reported by its right edge against the room: right edge
        // 319 in 300 px reads "320 px of text in 300 px". Otherwise the text width is compared
        // with the tab's own width.
        if (need > r.width() || r.right() >= room)
            out << finding(bar, text, r.right() >= room ? r.right() + 1 : need, r.right() >= room ? room : r.width());
    }
}

// Whether `w` draws over the controls below it: group boxes, sheets and pictures are backgrounds.
bool liesOver(const QWidget* w)
{
    // Group boxes and tab widgets are containers drawn behind their contents, so they never count
    // as covering.
    if (qobject_cast<const QGroupBox*>(w) || qobject_cast<const QTabWidget*>(w))
        return false;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->pixmap().isNull() && !l->text().isEmpty();
    return true;
}

} // namespace

QStringList cutTexts(const QWidget* window)
{
    QStringList out;
    // findChildren searches all descendants, so controls in nested containers are checked too.
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (const QWidget* w : all) {
        if (!shown(w, window))
            continue;
        // Each control gets one check, chosen by the first class that matches it.
        if (const auto* l = qobject_cast<const QLabel*>(w))
            checkLabel(l, out);
        else if (const auto* b = qobject_cast<const QPushButton*>(w))
            checkPushButton(b, out);
        else if (const auto* t = qobject_cast<const QToolButton*>(w))
            checkToolButton(t, out);
        else if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
            checkCheck(static_cast<const QAbstractButton*>(w), out);
        else if (const auto* g = qobject_cast<const QGroupBox*>(w))
            checkGroup(g, out);
        else if (const auto* h = qobject_cast<const QHeaderView*>(w))
            checkHeader(h, out);
        else if (const auto* bar = qobject_cast<const QTabBar*>(w))
            checkTabs(bar, out);
    }
    return out;
}

QStringList coveredTexts(const QWidget* window)
{
    QStringList out;
    const QList<QLabel*> labels = window->findChildren<QLabel*>();
    for (const QLabel* l : labels) {
        if (!shown(l, window) || l->text().isEmpty() || !l->pixmap().isNull() || !l->parentWidget())
            continue;
        // The part of the label its text takes.
        const QSize text = l->sizeHint().boundedTo(l->size());
        QRect r(l->pos(), text);
        if (l->alignment() & Qt::AlignRight)
            r.moveRight(l->geometry().right());
        else if (l->alignment() & Qt::AlignHCenter)
            r.moveLeft(l->x() + (l->width() - text.width()) / 2);
        // Siblings are painted in the order of children(), so only those after the label can lie
        // over it. Non-widget children are dropped by the cast below.
        const QObjectList siblings = l->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(l) + 1; i < siblings.size(); ++i) {
            const auto* s = qobject_cast<const QWidget*>(siblings[i]);
            if (!s || s->isWindow() || !shown(s, window) || !liesOver(s))
                continue;
            // Both rects are in the parent's coordinates, so they can be intersected directly.
            const QRect common = r.intersected(s->geometry());
            if (!common.isEmpty())
                out << u"%1 «%2» lies %3 × %4 px under %5"_s.arg(nameOf(l), l->text())
                           .arg(common.width())
                           .arg(common.height())
                           .arg(nameOf(s));
        }
    }
    return out;
}

QStringList shortEntries(const QWidget* window)
{
    QStringList out;
    const QList<QLineEdit*> entries = window->findChildren<QLineEdit*>();
    for (const QLineEdit* e : entries) {
        if (!shown(e, window))
            continue;
        const int frame = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e) : 0;
        const QMargins m = e->textMargins();
        // The frame on both sides and the text margins are taken off: a 20 px entry with a 2 px
        // frame and no margins leaves 16 px.
        const int room = e->height() - 2 * frame - m.top() - m.bottom();
        // A line height of 17.3 px rounds up to 18, which does not fit in 16.
        const int need = static_cast<int>(std::ceil(QFontMetricsF(e->font()).height()));
        if (need > room)
            out << u"%1: a line of %2 px in %3 px"_s.arg(nameOf(e)).arg(need).arg(room);
    }
    return out;
}

} // namespace vetcert::fittedtext
