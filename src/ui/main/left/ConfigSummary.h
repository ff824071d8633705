#pragma once
// The read-only "CONFIG" digest of the left column: six sections of the run
// settings, the number of saved presets and of switched-on rename rules.
// While a run is in progress its rows show the options that run uses (a
// Sort Photos run reads "Dry run: Off" whatever the stored setting), and the
// stored settings again once it has ended. It keeps nothing of its own and
// redraws on every change of a setting, list or run state it reads.

#include "WindowContext.h"

#include <QList>
#include <QString>
#include <QWidget>

struct Options;
class QVBoxLayout;

struct ConfigRow {
    QString label;
    QString value;
    bool accent = false;
};

struct ConfigSection {
    QString title;
    QList<ConfigRow> rows;
};

// The sections as shown, top to bottom.
QList<ConfigSection> configSummary(const Options &options, int presetCount, int enabledRuleCount);

class ConfigSummary : public QWidget
{
    Q_OBJECT
public:
    explicit ConfigSummary(const WindowContext &context, QWidget *parent = nullptr);

    // What is shown now.
    const QList<ConfigSection> &sections() const { return m_sections; }
    // The options the rows show: those of the run in progress, else the
    // stored settings.
    Options shownOptions() const;
    // Whether the rows show a run's options (a run is in progress; an undo
    // uses none).
    bool showsRun() const;
    // The caption over the box: "THIS RUN" while it shows a run's options,
    // so that they are not taken for the switches beside them, else "CONFIG".
    QString caption() const { return m_showsRun ? QStringLiteral("THIS RUN") : QStringLiteral("CONFIG"); }

signals:
    // caption() changed.
    void captionChanged(const QString &caption);

public slots:
    void refresh();

private:
    void rebuild();

    WindowContext m_context;
    QList<ConfigSection> m_sections;
    QVBoxLayout *m_layout;
    bool m_showsRun = false;
};
