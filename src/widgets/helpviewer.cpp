// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/helpviewer.h"

#include "widgets/chmfile.h"
#include "widgets/dialogkeys.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vetcert {

namespace {
// The URL scheme that names objects inside the help file; ChmBrowser reads such URLs from the file
// instead of from disk.
const QString kScheme = u"chm"_s;

QUrl topicUrl(const QString& objectPath)
{
    QUrl url;
    url.setScheme(kScheme);
    // "a.htm" becomes "chm:/a.htm", and a path that already starts with '/' is not given a second
    // one.
    url.setPath(objectPath.startsWith(u'/') ? objectPath : u'/' + objectPath);
    return url;
}
} // namespace

/// Reads the pages, style sheets and pictures of a topic from the help file.
class ChmBrowser : public QTextBrowser
{
public:
    explicit ChmBrowser(QWidget* parent) : QTextBrowser(parent) {}
    ChmFile* file = nullptr;

    // QTextBrowser calls this for the page and for each resource the page refers to. Pages and
    // style sheets are decoded to text; pictures are returned as raw bytes.
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (file && (name.scheme() == kScheme || name.isRelative())) {
            if (const std::optional<QByteArray> data = file->read(name.path())) {
                if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
                    return decodeHelpText(*data);
                return *data;
            }
            // An object missing from the file yields an empty QVariant rather than falling back to
            // the base loader.
            return {};
        }
        // Other schemes, or any URL while no file is set, go to the base loader.
        return QTextBrowser::loadResource(type, name);
    }
};

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"HelpViewer"_s);
    setWindowTitle(u"Справка"_s);
    resize(820, 560);
    dialogkeys::closeOnEscape(this);
    auto* split = new QSplitter(this);
    m_contents = new QTreeWidget(split);
    m_contents->setObjectName(u"HelpContents"_s);
    m_contents->setHeaderHidden(true);
    m_browser = new ChmBrowser(split);
    m_browser->setObjectName(u"HelpPage"_s);
    // Clicked links are handled by the anchorClicked handler below instead of by QTextBrowser
    // itself.
    m_browser->setOpenLinks(false);
    // The page pane has stretch 3 and the contents pane the default 0, so extra width on resize
    // goes to the page.
    split->setStretchFactor(1, 3);
    split->setSizes({220, 600});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);

    // Activation (double-click or Enter) always shows the item's topic, even the one already
    // shown. Headings without a topic path do nothing.
    connect(m_contents, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty())
            showTopic(local);
    });
    // A single click skips the topic already shown, so the page is not reloaded. After a message
    // m_topic is empty, so the same item can be clicked again.
    connect(m_contents, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const QString local = item->data(0, Qt::UserRole).toString();
        if (!local.isEmpty() && local != m_topic)
            showTopic(local);
    });
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // A relative link is resolved against the current page. A chm target goes to showTopic();
        // any other scheme is handed to the desktop with the link as written.
        const QUrl target = m_browser->source().resolved(link);
        if (target.scheme() == kScheme)
            showTopic(target.path());
        else
            QDesktopServices::openUrl(link);
    });
}

HelpViewer::~HelpViewer() = default;

QString HelpViewer::filePath() const
{
    return m_requestedPath;
}

bool HelpViewer::isFileOpen() const
{
    // False both before any openFile() and after a failed one.
    return m_file && m_file->isOpen();
}

bool HelpViewer::openFile(const QString& path)
{
    // The path is kept even when opening fails, so messages name the file asked for and
    // Help::openViewer() retries it.
    m_requestedPath = path;
    // The new ChmFile destroys the previous one, and the browser's pointer is switched on the next
    // line to the new file.
    m_file = std::make_unique<ChmFile>(path);
    m_browser->file = m_file.get();
    // fillContents() clears the tree first and returns when the file is not open, so a failed open
    // leaves the contents empty.
    fillContents();
    if (!m_file->isOpen()) {
        setWindowTitle(u"Справка"_s);
        showMessage(u"Не удалось открыть файл справки «%1»: файла нет или он повреждён."_s.arg(path));
        return false;
    }
    setWindowTitle(m_file->title().isEmpty() ? u"Справка"_s : m_file->title());
    return true;
}

void HelpViewer::showContents()
{
    if (!isFileOpen()) {
        showMessage(u"Не удалось открыть файл справки «%1»: файла нет или он повреждён."_s.arg(m_requestedPath));
        return;
    }
    m_contents->expandAll();
    // A file without a default topic only expands its contents and leaves the page as it was.
    if (!m_file->defaultTopic().isEmpty())
        showTopic(m_file->defaultTopic());
}

bool HelpViewer::showTopic(const QString& topic)
{
    if (!isFileOpen()) {
        showMessage(u"Не удалось открыть файл справки «%1»: файла нет или он повреждён."_s.arg(m_requestedPath));
        return false;
    }
    QString path = topic;
    // Leading slashes and any anchor are dropped, so "/a.htm#part" is looked up as "a.htm".
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    if (const qsizetype hash = path.indexOf(u'#'); hash >= 0)
        path.truncate(hash);
    // A name without an extension tries ".htm" and then ".html": "UpdateAgent" finds
    // "UpdateAgent.htm" first if both exist.
    if (!m_file->contains(path)) {
        for (const QString& ext : {u".htm"_s, u".html"_s})
            if (m_file->contains(path + ext)) {
                path += ext;
                break;
            }
    }
    // A topic such as "/" or "#x" becomes empty and ends here with the message.
    if (path.isEmpty() || !m_file->contains(path)) {
        showMessage(u"В файле справки «%1» нет раздела «%2»."_s.arg(m_requestedPath, topic));
        return false;
    }
    // The message is cleared so that message() is empty while a topic is shown.
    m_message.clear();
    m_topic = path;
    // The chm URL makes the browser fetch the page, and then its resources, through
    // ChmBrowser::loadResource.
    m_browser->setSource(topicUrl(path), QTextDocument::HtmlResource);
    selectInContents(path);
    return true;
}

void HelpViewer::showMessage(const QString& text)
{
    // Clearing m_topic keeps currentTopic() empty while a message is shown.
    m_topic.clear();
    m_message = text;
    // Escaping makes a path holding '<' or '&' show as plain text.
    m_browser->setHtml(u"<h2>Справка недоступна</h2><p>%1</p>"_s.arg(text.toHtmlEscaped()));
}

void HelpViewer::fillContents()
{
    m_contents->clear();
    if (!isFileOpen())
        return;
    // A std::function is used so the lambda can call itself for nested entries; it captures `add`
    // by reference.
    const std::function<void(const std::vector<HelpContentsEntry>&, QTreeWidgetItem*)> add =
        [&](const std::vector<HelpContentsEntry>& entries, QTreeWidgetItem* parent) {
            for (const HelpContentsEntry& e : entries) {
                // Top-level entries go straight into the tree and children under their parent
                // item. Each item keeps its topic path under Qt::UserRole for the click handlers.
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_contents);
                item->setText(0, e.name);
                item->setData(0, Qt::UserRole, e.local);
                add(e.children, item);
            }
        };
    add(m_file->contents(), nullptr);
    m_contents->expandAll();
}

void HelpViewer::selectInContents(const QString& topic)
{
    // The iterator walks the tree depth-first in display order. The first item whose path matches
    // ignoring case is selected; with no match, the selection stays as it was.
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString().compare(topic, Qt::CaseInsensitive) == 0) {
            m_contents->setCurrentItem(*it);
            return;
        }
    }
}

} // namespace vetcert
