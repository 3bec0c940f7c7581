// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/help.h"

#include "widgets/helpviewer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The dynamic property that install() sets on a window and the key filter looks for on the focused
// widget and its parents.
const char* const kHelpWindowProperty = "vetcertHelp";
// Separates the help file's name from the topic in an address, as in "instr.chm::/Контакты.htm".
const QString kSeparator = u"::/"_s;
} // namespace

Help::Help(QString& currentTopic, QString chmPath) : m_topic(currentTopic), m_chmPath(std::move(chmPath))
{
    // A filter on the whole application sees each key press before its target widget does, so F1
    // and F12 work whichever control has the focus.
    qApp->installEventFilter(this);
}

Help::~Help()
{
    // The viewer is a window without a parent, so it is deleted here. The QPointer is null if the
    // viewer was already destroyed, and deleting null does nothing.
    delete m_viewer;
}

QString Help::defaultPath()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    // The build tree is tried first, so a file beside the program wins over an installed one.
    if (programDir.exists(u"instr.chm"_s))
        return programDir.filePath(u"instr.chm"_s);
    // Installed: bin/vetcert and share/vetcert/instr.chm under one prefix.
    return QDir::cleanPath(programDir.filePath(u"../share/vetcert/instr.chm"_s));
}

QString Help::address(const QString& fileName, const QString& topic)
{
    // With fileName "instr.chm", the topic "a.htm" becomes "instr.chm::/a.htm", while
    // "x.chm::/a.htm" is returned unchanged.
    if (topic.contains(kSeparator))
        return topic;
    return fileName + kSeparator + topic;
}

HelpViewer* Help::viewer() const
{
    return m_viewer;
}

void Help::setCurrentTopic(const QString& topic)
{
    // Longer topics are cut to their first kTopicWidth (256) characters.
    m_topic = topic.left(kTopicWidth);
}

void Help::install(QWidget* window)
{
    window->setProperty(kHelpWindowProperty, true);
}

bool Help::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only F1 or F12 without modifiers is handled; Shift+F1 and the like pass on to the widget.
    if ((key->key() != Qt::Key_F1 && key->key() != Qt::Key_F12) || key->modifiers() != Qt::NoModifier)
        return false;
    // Climbing from the widget that got the key up through its parents lets any control inside an
    // installed window find the window's property. Returning true consumes the key.
    for (auto* w = static_cast<QWidget*>(watched); w; w = w->parentWidget()) {
        if (w->property(kHelpWindowProperty).toBool()) {
            showCurrent();
            return true;
        }
    }
    return false;
}

HelpViewer* Help::openViewer()
{
    if (!m_viewer) {
        m_viewer = new HelpViewer();
        // Closing the help viewer does not count towards quitting the application when it is the
        // last window open.
        m_viewer->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // The file is reopened when the path has changed or the earlier open failed, so a file that
    // appears later is picked up on the next request.
    if (m_viewer->filePath() != m_chmPath || !m_viewer->isFileOpen())
        m_viewer->openFile(m_chmPath);
    m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
    return m_viewer;
}

void Help::showCurrent()
{
    // A blank or whitespace-only topic shows the contents; otherwise the trimmed topic is shown.
    if (m_topic.trimmed().isEmpty())
        showContents();
    else
        showAddress(address(QFileInfo(m_chmPath).fileName(), m_topic.trimmed()));
}

void Help::showContents()
{
    openViewer()->showContents();
}

void Help::showTopic(const QString& topic)
{
    setCurrentTopic(topic);
    // The contents come first and may show the file's default topic. The requested topic then
    // replaces it, or the viewer's message does if the topic is missing.
    showContents();
    showAddress(address(QFileInfo(m_chmPath).fileName(), topic));
}

void Help::showAddress(const QString& addr)
{
    // The part before "::/" names the file; this program has one help file, in its own folder.
    const qsizetype sep = addr.indexOf(kSeparator);
    // The file part is dropped, so "instr.chm::/a.htm" gives "a.htm". An address without "::/" is
    // passed whole.
    openViewer()->showTopic(sep >= 0 ? addr.mid(sep + kSeparator.size()) : addr);
}

} // namespace vetcert
