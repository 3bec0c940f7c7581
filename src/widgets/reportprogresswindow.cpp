// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/reportprogresswindow.h"

#include "core/settingsfile.h"
#include "report/fonts.h"
#include "widgets/dialogunits.h"
#include "widgets/fixedwindow.h"
#include "widgets/placement.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace vetcert {

// Builds every child at a fixed place in dialog units. The units come from the window's own font,
// so the layout scales with that font.
ReportProgressWindow::ReportProgressWindow(const QString& windowName, SettingsFile& settings, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_windowName(windowName), m_settings(settings)
{
    setObjectName(u"ReportProgress"_s);
    setWindowTitle(u"Готовность..."_s);
    const QFont font = fontFromStored(u"Arial CYR"_s, 7, 400);
    setFont(font);
    const DialogUnits du(font);
    setFixedSize(du.size(142, 59));
    m_background.load(u":/pictures/fon_nnn.jpg"_s);

    m_percent = new QLabel(this);
    m_percent->setObjectName(u"percent"_s);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setGeometry(du.rect(10, 4, 122, 9));

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(u"progress"_s);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setGeometry(du.rect(10, 14, 122, 10));

    m_status = new QLabel(this);
    m_status->setObjectName(u"status"_s);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setGeometry(du.rect(10, 26, 122, 9));

    m_cancel = new QPushButton(u"Отмена"_s, this);
    m_cancel->setObjectName(u"cancel"_s);
    m_cancel->setGeometry(du.rect(46, 39, 50, 14));
    // The button disables itself so that further clicks send no more requests. Closing the window
    // can still emit cancelRequested once more from closeEvent.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_cancel->setEnabled(false);
        emit cancelRequested();
    });

    // Starts at "0% Complete" with an empty status line.
    setProgress(0);
    setStatus({});
    fixedwindow::apply(this, this);
}

ReportProgressWindow::~ReportProgressWindow() = default;

void ReportProgressWindow::setProgress(int tenThousandths)
{
    // Clamping keeps the bar within 0–100, and integer division truncates. For example, 5678 gives
    // 56, 12000 gives 100 and -5 gives 0.
    const int percent = std::clamp(tenThousandths, 0, 10000) / 100;
    m_bar->setValue(percent);
    m_percent->setText(u"%1% Complete"_s.arg(percent));
}

void ReportProgressWindow::setStatus(const QString& text)
{
    m_status->setText(text);
}

void ReportProgressWindow::finish()
{
    // The flag must be set before close(), because closeEvent reads it to tell a finished run from
    // a cancel by the operator.
    m_finishing = true;
    close();
}

void ReportProgressWindow::setVisible(bool visible)
{
    // Placed before the desktop frames it, so that the stored frame position stays the frame's.
    if (visible && !m_placed) {
        m_placed = true;
        // Where nothing is stored: in the middle of the window it belongs to, clear of its menu.
        if (const QWidget* owner = parentWidget()) {
            // Centres the frame, not the client area, on the owner's frame. placement::restore may
            // then replace this position.
            QRect r(QPoint(0, 0), frameSize());
            r.moveCenter(owner->frameGeometry().center());
            move(r.topLeft());
        }
        placement::restore(this, m_settings, m_windowName, false);
    }
    QWidget::setVisible(visible);
}

void ReportProgressWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // If the picture failed to load, nothing is drawn and the widget's default background shows.
    if (!m_background.isNull())
        p.drawTiledPixmap(rect(), m_background);
}

void ReportProgressWindow::closeEvent(QCloseEvent* event)
{
    // Saves only a window that was placed and is still showing, so a window that never appeared
    // leaves its stored placement alone.
    if (m_placed && isVisible())
        placement::save(this, m_settings, m_windowName, false);
    if (!m_finishing) {
        // Closing the window while the run goes on is the same as "Отмена".
        m_cancel->setEnabled(false);
        emit cancelRequested();
    }
    // The close is never refused, even while a run goes on.
    event->accept();
}

} // namespace vetcert
