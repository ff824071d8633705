/*
 * Builds the centre column: the run action bar, padded, above an indicated scroll area that holds
 * the summary and naming block, the file plan and a "Progress" panel. The column decides whether a
 * run can start and pushes that answer to the action bar. It does so once at construction, again
 * whenever the sources change, and again whenever one of the settings that readiness depends on
 * changes. The scroll accessors pass straight through to the IndicatedScrollArea.
 */
#include "CenterColumn.h"

#include "FilePlanPanel.h"
#include "IndicatedScrollArea.h"
#include "NamingStylePanel.h"
#include "Panel.h"
#include "PanelParts.h"
#include "ProgressPanel.h"
#include "RunActionBar.h"
#include "ScrollIndicator.h"
#include "SettingsStore.h"
#include "SourceStore.h"
#include "SummarySection.h"
#include "Theme.h"

#include <QVBoxLayout>

namespace {

// True only for the four settings that canRun reads: destPath and the three include flags. Any
// other key, such as the naming style, leaves readiness untouched and skips the refresh.
bool readsReadiness(const QString &key)
{
    for (Setting s : {Setting::destPath, Setting::includeImages, Setting::includeVideos, Setting::includeOther}) {
        if (key == SettingsStore::key(s))
            return true;
    }
    return false;
}

} // namespace

// All three conditions must hold. For example, a source "/a" and a destination "/b" with every
// include flag false gives false, and turning on any one flag gives true. An empty source or
// destination path always gives false.
bool CenterColumn::canRun(const QString &firstSourcePath, const QString &destPath, bool includeImages,
                          bool includeVideos, bool includeOther)
{
    return !firstSourcePath.isEmpty() && !destPath.isEmpty() && (includeImages || includeVideos || includeOther);
}

CenterColumn::CenterColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_actionBar(new RunActionBar(context, this))
    , m_summary(new SummarySection(context, this))
    , m_naming(new NamingStylePanel(context, this))
    , m_filePlan(new FilePlanPanel(context, this))
    , m_progress(new ProgressPanel(context, this))
    , m_scroll(new IndicatedScrollArea(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(padded(m_actionBar, 20, 16, 20, 4, this));

    // buildScrollContent only places panels that the initializer list already created, so it must
    // run after them.
    m_scroll->setContent(buildScrollContent());
    column->addWidget(m_scroll, 1);

    // Settings changes are filtered by key, so typing a custom format or picking a naming style
    // does not recompute readiness.
    connect(context.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (readsReadiness(key))
            refresh();
    });
    connect(context.sources, &SourceStore::changed, this, &CenterColumn::refresh);
    // The first refresh sets the buttons before any change signal arrives. Without it they would
    // keep RunActionBar's initial state.
    refresh();
}

QWidget *CenterColumn::buildScrollContent()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(8);

    auto *summaryBlock = new QWidget(content);
    auto *summaryLayout = new QVBoxLayout(summaryBlock);
    summaryLayout->setContentsMargins(20, 14, 20, 6);
    summaryLayout->setSpacing(14);
    summaryLayout->addWidget(m_summary);
    summaryLayout->addWidget(m_naming);
    blocks->addWidget(summaryBlock);

    blocks->addWidget(padded(m_filePlan, 20, 0, 20, 6, content));

    auto *progress = new Panel(QStringLiteral("Progress"));
    progress->setContent(m_progress);
    progress->setMinimumHeight(100);
    blocks->addWidget(padded(progress, 20, 0, 20, 10, content));
    blocks->addStretch(1);
    return content;
}

bool CenterColumn::canRun() const { return canRun(m_context); }

// Gathers the path of each source entry and refuses when the destination is one of them. Only then
// does it defer to the plain overload, passing the first source path and the three include flags.
bool CenterColumn::canRun(const WindowContext &context)
{
    const SettingsStore *s = context.settings;
    const QString dest = s->textValue(Setting::destPath);
    // A destination that is one of the sources is refused (the summary's
    // banner says why): every run would sort its own output again.
    QStringList sourcePaths;
    for (const SourceEntry &entry : context.sources->entries())
        sourcePaths.append(entry.path);
    if (SummarySection::destinationIsSource(sourcePaths, dest))
        return false;
    return canRun(context.sources->firstSourcePath(), dest, s->boolValue(Setting::includeImages),
                  s->boolValue(Setting::includeVideos), s->boolValue(Setting::includeOther));
}

// The instance overload reads the context held by the column, so this always uses the window's
// current settings and sources.
void CenterColumn::refresh() { m_actionBar->setCanRun(canRun()); }

QScrollArea *CenterColumn::scrollArea() const { return m_scroll->scrollArea(); }
ScrollIndicator *CenterColumn::scrollIndicator() const { return m_scroll->indicator(); }
qreal CenterColumn::centerScrollOffset() const { return m_scroll->scrollOffset(); }
qreal CenterColumn::centerContentHeight() const { return m_scroll->contentHeight(); }
qreal CenterColumn::centerContainerHeight() const { return m_scroll->containerHeight(); }
