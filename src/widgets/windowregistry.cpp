// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/windowregistry.h"

#include "core/settingsfile.h"
#include "data/store.h"
#include "report/recordsource.h"
#include "widgets/placement.h"
#include "widgets/reportrunner.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace vetcert {

namespace {
// Writes a window's placement at every close; a close the window refuses is followed by another,
// and the last one is where the window really was.
class PlacementKeeper : public QObject
{
public:
    PlacementKeeper(QMdiSubWindow* sub, SettingsFile& settings, QString procedure, bool resizable)
        : QObject(sub), m_settings(settings), m_procedure(std::move(procedure)), m_resizable(resizable)
    {
        sub->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            placement::save(static_cast<QWidget*>(watched), m_settings, m_procedure, m_resizable);
        return false;
    }

private:
    SettingsFile& m_settings;
    QString m_procedure;
    bool m_resizable;
};
} // namespace

void WindowRegistry::add(const QString& procedure, WindowFactory factory)
{
    m_factories[procedure] = std::move(factory);
}

bool WindowRegistry::contains(const QString& procedure) const
{
    return m_factories.contains(procedure);
}

QWidget* WindowRegistry::start(const QString& procedure, const WindowEnv& env) const
{
    const auto it = m_factories.find(procedure);
    if (it == m_factories.end())
        return nullptr;
    return it->second(std::make_unique<Context>(env.store, procedure), env);
}

ReportRunner* startRun(const WindowEnv& env, ReportLayout layout, std::unique_ptr<RecordSource> source,
                       ReportRunOptions options)
{
    if (!options.owner && env.mdiArea)
        options.owner = env.mdiArea->window();
    ReportRunner* runner = ReportRunner::start(std::move(layout), std::move(source), std::move(options),
                                               env.store.reporter(), env.settings);
    if (env.keepRun)
        env.keepRun(runner);
    return runner;
}

QMdiSubWindow* openInFrame(const WindowEnv& env, QWidget* window, const QString& procedure, bool resizable)
{
    return openInArea(env.mdiArea, env.settings, window, procedure, resizable);
}

QMdiSubWindow* openInArea(QMdiArea* area, SettingsFile& settings, QWidget* window, const QString& procedure,
                          bool resizable)
{
    QMdiSubWindow* sub = area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(procedure);
    sub->adjustSize();
    // The designed position: centred in the area.
    const QSize free = area->viewport()->size() - sub->size();
    sub->move(std::max(0, free.width() / 2), std::max(0, free.height() / 2));
    new PlacementKeeper(sub, settings, procedure, resizable);
    sub->show();
    placement::restore(sub, settings, procedure, resizable);
    // Opened in a frame too small for it, the window first makes the frame larger, as far as the
    // screen allows, and is then made to fit in what there is.
    placement::makeRoomFor(sub);
    placement::keepInside(sub, resizable);
    return sub;
}

} // namespace vetcert
