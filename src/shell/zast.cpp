// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/zast.h"

#include "core/settingsfile.h"
#include "data/store.h"
#include "data/storekeeping.h"
#include "widgets/dialogunits.h"
#include "widgets/entryhighlight.h"
#include "widgets/fixedwindow.h"
#include "widgets/help.h"
#include "widgets/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
const QColor kBackground{255, 225, 255};
const QColor kGreen{0, 128, 64};
const QColor kGrey{128, 128, 128};

QFont arialCyr(double points)
{
    QFont f(u"Arial CYR"_s);
    f.setPointSizeF(points);
    return f;
}

// A line of text turned by 270 degrees, read from the bottom up; a text longer than the label is
// folded onto a second line rather than cut.
class VerticalText : public QLabel
{
public:
    VerticalText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    // What the turned text needs: its folded lines across the label, their length along it.
    QSize sizeHint() const override
    {
        const QRect along(0, 0, std::max(height(), 1), std::max(width(), 1));
        return fontMetrics().boundingRect(along, Qt::AlignCenter | Qt::TextWordWrap, text()).size().transposed();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(kGrey);
        p.translate(0, height());
        p.rotate(270);
        p.drawText(QRect(0, 0, height(), width()), Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

// A caption over a path that may break after each separator; a path too long for the box loses its middle.
QString captionAndPath(const QString& caption, const QString& path, const QFont& font, const QSize& box)
{
    const QFontMetrics fm(font);
    auto text = [&](QString shown) {
        return caption + u'\n' + shown.replace(QDir::separator(), QString(QDir::separator()) + QChar(0x200B));
    };
    auto fits = [&](const QString& t) {
        return fm.boundingRect(QRect(QPoint(), box), Qt::TextWordWrap, t).height() <= box.height();
    };
    if (fits(text(path)))
        return text(path);
    for (int width = (box.height() / fm.lineSpacing() - 1) * box.width(); width > 0; width -= fm.averageCharWidth())
        if (const QString t = text(fm.elidedText(path, Qt::ElideMiddle, width)); fits(t))
            return t;
    return caption;
}
} // namespace

Zast::Zast(std::unique_ptr<Context> context, const QString& settingsFile, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(kProcedure);
    setWindowTitle(u"О программе [Ветеринарное удостоверение]"_s);
    setFont(arialCyr(9));
    const QString hint = u"Продолжение работы с программой - левая кнопка мыши"_s;
    setStatusTip(hint);
    const DialogUnits du(font());
    setFixedSize(du.size(188, 209));

    auto* region = new QFrame(this);
    region->setObjectName(u"REGION"_s);
    region->setFrameStyle(QFrame::Box | QFrame::Sunken);
    region->setGeometry(du.rect(5, 4, 178, 190));

    auto* icon = new QLabel(this);
    icon->setObjectName(u"IMAGE1"_s);
    icon->setGeometry(du.rect(32, 19, 18, 16));
    icon->setPixmap(QApplication::windowIcon().pixmap(icon->size()));
    icon->setAlignment(Qt::AlignCenter);

    // The title's box holds its underline, and the line under it starts below that box.
    auto* title = new QLabel(u"Ветеринарное удостоверение"_s, this);
    title->setObjectName(u"STRING1"_s);
    QFont tf = arialCyr(8);
    tf.setUnderline(true);
    title->setFont(tf);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Measured as the window draws it: a bare font is measured at 96 dpi whatever the screen.
    const QFontMetrics tm(title->font(), title);
    const int titleHeight = std::max(title->sizeHint().height(), tm.ascent() + tm.underlinePos() + tm.lineWidth() + 1);
    title->setGeometry(du.x(49), du.y(6), std::max(du.x(93), tm.horizontalAdvance(title->text())), titleHeight);

    auto* subtitle = new QLabel(u"Рекомендации, заполнение и печать"_s, this);
    subtitle->setObjectName(u"STRING2"_s);
    subtitle->setFont(arialCyr(7));
    subtitle->adjustSize();
    subtitle->move(du.x(51), std::max(du.y(12), title->geometry().bottom() + 2));

    for (QLabel* l : {title, subtitle}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, kGreen);
        l->setPalette(p);
    }

    auto* country = new VerticalText(u"[Российская Федерация, районная ветеринарная станция]"_s, this);
    country->setObjectName(u"STRING3"_s);
    country->setFont(arialCyr(7));
    country->setGeometry(du.rect(8, 14, 13, 87));
    // Wider where the folded text needs a third line (large fonts).
    country->resize(std::max(country->width(), country->sizeHint().width()), country->height());

    auto* picture = new QLabel(this);
    picture->setObjectName(u"IMAGE2"_s);
    picture->setGeometry(du.rect(45, 30, 94, 118));
    picture->setPixmap(
        QPixmap(u":/pictures/Regud_zast.jpg"_s).scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);

    // Where this run keeps its data and its window positions: what an operator asks first when moving
    // the program to another computer or making a copy.
    const StorePlace dataPlace = storePlace(m_context->store());
    const struct
    {
        const char16_t* name;
        QString caption;
        QString path;
        int y;
    } places[] = {
        {u"DATAFOLDER", dataPlace.caption + u':', dataPlace.place, 150},
        {u"SETTINGSFILE", u"Файл настроек:"_s,
         settingsFile.isEmpty() ? u"не ведётся"_s : QDir::toNativeSeparators(settingsFile), 172},
    };
    for (const auto& place : places) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromUtf16(place.name));
        label->setFont(arialCyr(7));
        label->setGeometry(du.rect(8, place.y, 172, 21));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        label->setText(captionAndPath(place.caption, place.path, label->font(), label->size()));
    }

    for (QWidget* w : findChildren<QWidget*>()) {
        w->setStatusTip(hint);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    new EntryHighlight(this);

    // Esc, and the keys that close a document window, close this one and nothing else. Where the
    // platform's own close keys hold Ctrl+F4, the sub-window's close action has it already.
    QList<QKeySequence> keys = {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_F4)};
    if (!QKeySequence::keyBindings(QKeySequence::Close).contains(QKeySequence(Qt::CTRL | Qt::Key_F4)))
        keys << QKeySequence(Qt::CTRL | Qt::Key_F4);
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, &Zast::closeWindow);
    }
}

Zast::~Zast() = default;

QWidget* Zast::start(std::unique_ptr<Context> context, const WindowEnv& env)
{
    auto* z = new Zast(std::move(context), env.settings.path());
    env.help.install(z);
    // A fixed window: made so before it joins the frame's area.
    auto* sub = new QMdiSubWindow;
    sub->setWidget(z);
    sub->setWindowIcon(QApplication::windowIcon());
    fixedwindow::apply(sub, z);
    openInFrame(env, sub, kProcedure, false);
    z->watchActivation();
    return z;
}

void Zast::watchActivation()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub)
        return;
    sub->installEventFilter(this);
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
        if (now.testFlag(Qt::WindowActive))
            m_wasActive = true;
        else if (m_wasActive)
            closeWindow();
    });
    m_wasActive = sub->isActiveWindow() && sub->windowState().testFlag(Qt::WindowActive);
}

bool Zast::eventFilter(QObject* watched, QEvent* event)
{
    // The whole program lost the focus to another application.
    if (event->type() == QEvent::WindowDeactivate && watched == parentWidget() && m_wasActive)
        closeWindow();
    return QWidget::eventFilter(watched, event);
}

void Zast::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        closeWindow();
}

void Zast::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        closeWindow();
}

void Zast::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.fillRect(rect(), QBrush(QPixmap(u":/pictures/color1.jpg"_s)));
}

void Zast::closeWindow()
{
    if (m_closing)
        return;
    m_closing = true;
    // Closed after the event that asked for it has been handled.
    QWidget* w = parentWidget() ? parentWidget() : this;
    QTimer::singleShot(0, w, [w] { w->close(); });
}

} // namespace vetcert
