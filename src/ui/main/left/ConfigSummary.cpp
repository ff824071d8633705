/*
 * Builds the left column's read-only settings digest. configSummary() turns an Options value and
 * two counts into titled sections of label, value and accent rows. The ConfigSummary widget picks
 * which options to show through showsRun() and shownOptions(): the options of a run in progress,
 * or else the stored settings. Every connected signal calls refresh(), which recomputes the
 * sections and compares them with the ones already drawn. rebuild() replaces the row widgets only
 * when a value or accent differs, and captionChanged fires only when the choice between a run's
 * options and the stored settings flips.
 */
#include "ConfigSummary.h"

#include "Color.h"
#include "Options.h"
#include "OrganizerEngine.h"
#include "PanelParts.h"
#include "PresetsStore.h"
#include "RenameRulesStore.h"
#include "SettingsStore.h"
#include "Theme.h"
#include "WindowPresets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The accent flag follows the switch, so rebuild() draws switched-on values in the accent colour
// and switched-off ones in the primary text colour.
ConfigRow onOff(const QString &label, bool on)
{
    return {label, on ? QStringLiteral("On") : QStringLiteral("Off"), on};
}

QString conflictWord(ConflictPolicy policy)
{
    switch (policy) {
    case ConflictPolicy::skip: return QStringLiteral("Skip");
    case ConflictPolicy::rename: return QStringLiteral("Rename");
    case ConflictPolicy::overwrite: return QStringLiteral("Overwrite");
    }
    // Reached only for a value outside the listed enumerators, which then shows as an empty value.
    return {};
}

QString styleWord(NamingStyle style)
{
    switch (style) {
    case NamingStyle::original: return QStringLiteral("Original");
    case NamingStyle::recommended: return QStringLiteral("Recommended");
    case NamingStyle::cleanDate: return QStringLiteral("Clean date");
    case NamingStyle::archival: return QStringLiteral("Archival");
    case NamingStyle::custom: return QStringLiteral("Custom");
    }
    return {};
}

QString actionWord(DuplicateAction action)
{
    switch (action) {
    case DuplicateAction::log: return QStringLiteral("Log Only");
    case DuplicateAction::moveToBin: return QStringLiteral("Move to _Duplicates");
    case DuplicateAction::skip: return QStringLiteral("Skip Duplicate");
    }
    return {};
}

// A count of zero or below reads "None" without accent; otherwise the count and suffix are joined,
// e.g. 3 presets with " saved" gives "3 saved", accented.
ConfigRow counted(const QString &label, int count, const QString &suffix)
{
    if (count <= 0)
        return {label, QStringLiteral("None"), false};
    return {label, QString::number(count) + suffix, true};
}

} // namespace

// The order of sections and of rows here is the order rebuild() draws, and refresh() compares rows
// by index, so both depend on it. Mode is accented only when moving, Style always, and Conflict
// and Action never.
QList<ConfigSection> configSummary(const Options &o, int presetCount, int enabledRuleCount)
{
    return {
        {QStringLiteral("GENERAL"),
         {{QStringLiteral("Mode"), o.moveOriginalsWhenReliable ? QStringLiteral("Move") : QStringLiteral("Copy"),
           o.moveOriginalsWhenReliable},
          onOff(QStringLiteral("Dry run"), o.dryRun),
          onOff(QStringLiteral("ExifTool"), o.useExifToolForImages),
          onOff(QStringLiteral("Verify"), o.verifyAfterCopy),
          {QStringLiteral("Conflict"), conflictWord(o.conflictPolicy), false}}},
        {QStringLiteral("NAMING"), {{QStringLiteral("Style"), styleWord(o.namingStyle), true}}},
        {QStringLiteral("DUPLICATES"),
         {onOff(QStringLiteral("Hash scan"), o.computeHashForDuplicates),
          onOff(QStringLiteral("pHash"), o.usePerceptualHash),
          {QStringLiteral("Action"), actionWord(o.duplicateAction), false}}},
        {QStringLiteral("STORAGE"),
         {onOff(QStringLiteral("NAS mode"), o.storageIsNetwork), onOff(QStringLiteral("Resume"), o.resumeFromManifest)}},
        {QStringLiteral("PRIVACY"),
         {onOff(QStringLiteral("HEIC→JPEG"), o.convertHEICToJPEG), onOff(QStringLiteral("Strip GPS"), o.stripGPS),
          onOff(QStringLiteral("Strip meta"), o.stripAllMetadata)}},
        {QStringLiteral("PRESETS & RULES"),
         {counted(QStringLiteral("Presets"), presetCount, QStringLiteral(" saved")),
          counted(QStringLiteral("Rename rules"), enabledRuleCount, QStringLiteral(" active"))}},
    };
}

ConfigSummary::ConfigSummary(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setAccessibleName(QStringLiteral("Settings summary"));
    // Every source of a shown value re-runs refresh(); a refresh that finds the same values
    // returns without touching any widget.
    connect(context.settings, &SettingsStore::changed, this, &ConfigSummary::refresh);
    connect(context.engine, &OrganizerEngine::isRunningChanged, this, &ConfigSummary::refresh);
    connect(context.engine, &OrganizerEngine::runInputsChanged, this, &ConfigSummary::refresh);
    connect(context.engine, &OrganizerEngine::runPhaseChanged, this, &ConfigSummary::refresh);
    connect(windowPresets(context), &PresetsStore::changed, this, &ConfigSummary::refresh);
    // The rename-rules store may be absent; refresh() then counts zero enabled rules.
    if (context.renameRules)
        connect(context.renameRules, &RenameRulesStore::changed, this, &ConfigSummary::refresh);
    // Fills m_sections before the widget is shown. Any captionChanged emitted here reaches no
    // connection yet, so a caller reads caption() after construction.
    refresh();
}

bool ConfigSummary::showsRun() const
{
    const OrganizerEngine *engine = m_context.engine;
    // An undo also runs the engine: it uses no options.
    return engine && engine->isRunning() && engine->runPhase() != OrganizerEngine::RunPhase::idle
        && engine->activeJobKind() != OrganizerEngine::JobKind::undo && engine->runInputs();
}

Options ConfigSummary::shownOptions() const
{
    // showsRun() has already checked that runInputs() is present, so the dereference reaches a
    // run's inputs.
    if (showsRun())
        return m_context.engine->runInputs()->options;
    return m_context.settings->options();
}

void ConfigSummary::refresh()
{
    // m_showsRun is updated before the emit so that caption() returns the new text to the
    // receivers.
    if (const bool run = showsRun(); run != m_showsRun) {
        m_showsRun = run;
        emit captionChanged(caption());
    }
    const int presets = int(windowPresets(m_context)->presets().size());
    const int rules = m_context.renameRules ? m_context.renameRules->enabledCount() : 0;
    QList<ConfigSection> sections = configSummary(shownOptions(), presets, rules);
    // Only sizes, values and accents are compared. Titles and labels are not, because
    // configSummary() yields the same ones at each index.
    bool same = sections.size() == m_sections.size();
    for (int i = 0; same && i < sections.size(); ++i) {
        const auto &a = sections[i].rows;
        const auto &b = m_sections[i].rows;
        same = a.size() == b.size();
        for (int j = 0; same && j < a.size(); ++j)
            same = a[j].value == b[j].value && a[j].accent == b[j].accent;
    }
    if (same)
        return;
    m_sections = std::move(sections);
    rebuild();
}

void ConfigSummary::rebuild()
{
    // Clears the old widgets and layout items, including the spacer items from addSpacing, whose
    // widget() is null.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor labelColor = Color(QStringLiteral("666660"));
    for (int s = 0; s < m_sections.size(); ++s) {
        const ConfigSection &section = m_sections[s];
        // A spacing and a divider go between sections but not above the first.
        if (s > 0) {
            m_layout->addSpacing(4);
            m_layout->addWidget(dividerLine());
        }
        QLabel *header = plainLabel(section.title, Theme::mono(8, Theme::heavy, 1.5), Theme::textDim());
        header->setContentsMargins(10, 8, 10, 4);
        m_layout->addWidget(header);
        for (const ConfigRow &row : section.rows) {
            auto *rowWidget = new QWidget;
            auto *h = new QHBoxLayout(rowWidget);
            h->setContentsMargins(10, 3, 10, 3);
            h->addWidget(plainLabel(row.label, Theme::mono(10), labelColor));
            h->addStretch(1);
            QLabel *value = plainLabel(row.value, Theme::mono(10, Theme::medium),
                                       row.accent ? Theme::accent() : Theme::textPrimary());
            value->setObjectName(QStringLiteral("configValue"));
            // The row's label becomes the accessible name and its value the description, so an
            // assistive reader gets both parts of the row.
            value->setAccessibleName(row.label);
            value->setAccessibleDescription(row.value);
            h->addWidget(value);
            m_layout->addWidget(rowWidget);
        }
    }
}
