/*
 * Builds the Watch Folder sheet and mirrors the WatchFolderMonitor's state in it. The constructor
 * assembles the sections through the build helpers, which keep the controls that later change in
 * member pointers, then wires the start and stop buttons to the monitor and the monitor's change
 * signals back to refresh and refreshLog. refresh sets the badge, stats, eye icon, which of the
 * two buttons shows, and the hint from the monitor and the two paths; refreshLog rebuilds the
 * activity list from the monitor's log. The sheet keeps no watch state of its own beyond the two
 * paths and the options callback.
 */
#include "WatchFolderSheet.h"

#include "Color.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "SheetParts.h"
#include "StatBoxText.h"
#include "SymbolImage.h"
#include "Theme.h"
#include "WatchFolderMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Returns a plain widget painted as a bordered, rounded panel with the given fill and corner
// radius; used for the path rows, stat cards, explanation and log box.
QWidget *box(QWidget *parent, const QString &fillHex, int radius)
{
    auto *w = new QWidget(parent);
    // The object name lets the #box selector style this widget alone, so child labels do not pick
    // up the border and fill.
    w->setObjectName(QStringLiteral("box"));
    // Without this attribute a plain QWidget does not paint a stylesheet background.
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#box { background: #%1; border: 1px solid #1E1E1E; border-radius: %2px; }")
                         .arg(fillHex)
                         .arg(radius));
    return w;
}

QWidget *pathRow(const QString &label, const QColor &labelColor, const QString &value, QWidget *parent)
{
    QWidget *row = box(parent, QStringLiteral("0D0D0D"), 3);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 7, 12, 7);
    layout->setSpacing(8);
    auto *caption = new QLabel(label, row);
    caption->setFont(Theme::mono(9, Theme::heavy, 1));
    caption->setFixedWidth(80);
    Theme::setTextColor(caption, labelColor);
    layout->addWidget(caption);
    // An empty path shows as Not set, and the accessible name repeats whichever text is shown,
    // e.g. "Source: Not set".
    auto *path = new ElidedLabel(value.isEmpty() ? QObject::tr("Not set") : value, row);
    path->setFont(Theme::mono(10));
    Theme::setTextColor(path, Color(QStringLiteral("C0C0B8")));
    path->setAccessibleName(label + QStringLiteral(": ") + path->text());
    layout->addWidget(path, 1);
    return row;
}

// The text colour only tints the icon; the button's label and fill colours are set afterwards, in
// buildButtons for STOP and in refresh for START.
FlatButton *watchButton(const QString &icon, const QString &title, const QColor &text, QWidget *parent)
{
    auto *button = new FlatButton(title, parent);
    button->setLabelFont(12, Theme::heavy);
    button->setPadding(10, 10);
    button->setIcon(IconRegistry::icon(icon, 12, text));
    button->setIconSize(QSize(12, 12));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A caption and a value label stacked in a card; the value starts empty and is handed back through
// value so refresh can fill it.
QWidget *statBox(const QString &caption, QLabel **value, QWidget *parent)
{
    QWidget *card = box(parent, QStringLiteral("0D0D0D"), 4);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    *value = StatBoxText::add(column, caption, QString(), 16, card);
    return card;
}

} // namespace

WatchFolderSheet::WatchFolderSheet(WatchFolderMonitor *monitor, const QString &sourcePath, const QString &destPath,
                                   std::function<Options()> buildOptions, QWidget *parent)
    : Sheet(parent)
    , m_monitor(monitor)
    , m_sourcePath(sourcePath)
    , m_destPath(destPath)
    , m_buildOptions(std::move(buildOptions))
{
    setWindowTitle(tr("Watch Folder"));
    setMinimumSize(minimumSheetSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // buildButtons must run before the connect calls below, because it is what sets m_start and
    // m_stop.
    column->addWidget(buildHeader());
    column->addWidget(SheetParts::divider(this));
    column->addWidget(buildBody(), 1);
    // The button that starts or stops the watch stands below the scrolling
    // body, above the footer: in sight whatever the body holds, at any size.
    column->addWidget(SheetParts::divider(this));
    column->addWidget(buildButtons());
    column->addWidget(buildFooter());

    connect(this, &QDialog::rejected, this, &WatchFolderSheet::dismissRequested);
    connect(m_start, &QAbstractButton::clicked, this, &WatchFolderSheet::startWatching);
    connect(m_stop, &QAbstractButton::clicked, this, &WatchFolderSheet::stopWatching);
    // Three separate monitor signals all lead to the same full refresh, so any change of watching
    // state, count or last activity redraws every dependent control.
    connect(m_monitor, &WatchFolderMonitor::isWatchingChanged, this, &WatchFolderSheet::refresh);
    connect(m_monitor, &WatchFolderMonitor::filesProcessedChanged, this, &WatchFolderSheet::refresh);
    connect(m_monitor, &WatchFolderMonitor::lastActivityChanged, this, &WatchFolderSheet::refresh);
    connect(m_monitor, &WatchFolderMonitor::logChanged, this, &WatchFolderSheet::refreshLog);
    // Run once here so the sheet shows the monitor's current state, including a watch started
    // before the sheet was opened.
    refresh();
    refreshLog();
}

QWidget *WatchFolderSheet::buildHeader()
{
    // Header band: eye, title, ACTIVE badge, close.
    auto *header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, Theme::panel());
    header->setPalette(hp);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    m_eye = new QLabel(header);
    headerRow->addWidget(m_eye);
    auto *title = SheetParts::label(tr("WATCH FOLDER"), Theme::mono(13, Theme::heavy, 1.5), QStringLiteral("E8E8E0"), header);
    headerRow->addWidget(title);
    m_badge = new QLabel(tr("● ACTIVE"), header);
    m_badge->setFont(Theme::mono(9, Theme::heavy, 1));
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: #3D8B5E; background: #0D1A12; border: 1px solid rgba(61,139,94,0.4);"
                                          " border-radius: 3px; padding: 3px 8px; }"));
    headerRow->addWidget(m_badge);
    headerRow->addStretch();
    FlatButton *close = SheetParts::closeButton(header);
    headerRow->addWidget(close);
    connect(close, &QAbstractButton::clicked, this, &WatchFolderSheet::dismissRequested);
    return header;
}

QScrollArea *WatchFolderSheet::buildBody()
{
    auto *scroll = new QScrollArea(this);
    // With a resizable widget the body takes the scroll area's width, so the explanation text
    // wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 20, 20, 20);
    bodyColumn->setSpacing(16);
    bodyColumn->addWidget(buildExplanation(body));
    bodyColumn->addLayout(buildPaths(body));
    bodyColumn->addWidget(buildStats(body));
    bodyColumn->addWidget(buildActivity(body));
    // Keeps the sections at the top when the body is taller than its content, e.g. while the stats
    // and activity are hidden.
    bodyColumn->addStretch();
    scroll->setWidget(body);
    return scroll;
}

QWidget *WatchFolderSheet::buildExplanation(QWidget *body)
{
    QWidget *explain = box(body, QStringLiteral("0D0D0D"), 4);
    auto *explainColumn = new QVBoxLayout(explain);
    explainColumn->setContentsMargins(14, 14, 14, 14);
    explainColumn->setSpacing(10);
    auto *explainTitle = new QHBoxLayout;
    explainTitle->setSpacing(8);
    explainTitle->addWidget(new SymbolImage(QStringLiteral("info.circle"), 11, Theme::accent(), explain));
    explainTitle->addWidget(SheetParts::label(tr("HOW IT WORKS"), Theme::mono(9, Theme::heavy, 1.5), QStringLiteral("909088"), explain));
    explainTitle->addStretch();
    explainColumn->addLayout(explainTitle);
    auto *explainText = SheetParts::label(
        tr("Watch Folder monitors your source folder for new files. When new photos or videos appear — from a "
           "camera card, cloud sync, or another device — Brindell automatically sorts them to the destination "
           "using your current settings.\n\n"
           "Files already in the folder are sorted when the watch starts, once they have stopped changing. "
           "Watch runs always copy or move for real, whatever Dry run shows; the other settings stay as they "
           "were when you started watching. FILES PROCESSED counts the files sorted."),
        Theme::mono(11), QStringLiteral("B0B0A8"), explain);
    explainText->setWordWrap(true);
    explainColumn->addWidget(explainText);
    return explain;
}

QVBoxLayout *WatchFolderSheet::buildPaths(QWidget *body)
{
    auto *paths = new QVBoxLayout;
    paths->setSpacing(4);
    paths->addWidget(pathRow(tr("Source"), Color(QStringLiteral("909088")), m_sourcePath, body));
    QColor destColor = Theme::accent();
    // The destination caption uses the accent colour at 70% opacity, while the source caption
    // stays grey.
    destColor.setAlphaF(0.7);
    paths->addWidget(pathRow(tr("Destination"), destColor, m_destPath, body));
    return paths;
}

QWidget *WatchFolderSheet::buildStats(QWidget *body)
{
    m_stats = new QWidget(body);
    auto *statsRow = new QHBoxLayout(m_stats);
    statsRow->setContentsMargins(0, 0, 0, 0);
    statsRow->setSpacing(12);
    statsRow->addWidget(statBox(tr("FILES PROCESSED"), &m_filesValue, m_stats), 1);
    statsRow->addWidget(statBox(tr("LAST ACTIVITY"), &m_activityValue, m_stats), 1);
    return m_stats;
}

QWidget *WatchFolderSheet::buildButtons()
{
    auto *row = new QWidget(this);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(20, 12, 20, 12);
    column->setSpacing(0);
    // Both buttons are built here, but refresh shows just one at a time: START while idle, STOP
    // while watching.
    m_start = watchButton(QStringLiteral("eye.fill"), tr("START WATCHING"), Theme::background(), row);
    m_stop = watchButton(QStringLiteral("stop.fill"), tr("STOP WATCHING"), Color(QStringLiteral("FF4444")), row);
    QColor stopBorder = Color(QStringLiteral("FF4444"));
    stopBorder.setAlphaF(0.5);
    // STOP gets red text, no fill and a half-transparent red border; START's colours are set in
    // refresh because they depend on whether both paths are set.
    m_stop->setColors(Color(QStringLiteral("FF4444")), Qt::transparent, stopBorder);
    column->addWidget(m_start);
    column->addWidget(m_stop);
    return row;
}

QWidget *WatchFolderSheet::buildActivity(QWidget *body)
{
    m_activity = new QWidget(body);
    auto *activityColumn = new QVBoxLayout(m_activity);
    activityColumn->setContentsMargins(0, 0, 0, 0);
    activityColumn->setSpacing(6);
    activityColumn->addWidget(SheetParts::label(tr("ACTIVITY"), Theme::mono(9, Theme::heavy, 1.5), QStringLiteral("909088"), m_activity));
    QWidget *logBox = box(m_activity, QStringLiteral("0D0D0D"), 4);
    // This layout stays empty until refreshLog fills it with one label and one divider per log
    // line.
    m_logLayout = new QVBoxLayout(logBox);
    m_logLayout->setContentsMargins(0, 0, 0, 0);
    m_logLayout->setSpacing(0);
    activityColumn->addWidget(logBox);
    return m_activity;
}

QWidget *WatchFolderSheet::buildFooter()
{
    QHBoxLayout *footerRow = nullptr;
    QWidget *footer = SheetParts::footer(this, &footerRow, 12);
    m_hint = SheetParts::label(QString(), Theme::mono(10), QStringLiteral("707068"), footer);
    // Index 0 places the hint before anything the footer row already holds, so it sits left of
    // CLOSE.
    footerRow->insertWidget(0, m_hint);
    auto *done = SheetParts::accentButton(tr("CLOSE"), 11, 18, 8, footer);
    footerRow->addWidget(done);
    connect(done, &QAbstractButton::clicked, this, &WatchFolderSheet::dismissRequested);
    return footer;
}

void WatchFolderSheet::startWatching()
{
    // The button is disabled in this case, but startWatching is public, so the check also covers
    // direct calls; nothing starts and nothing is reported.
    if (m_sourcePath.isEmpty() || m_destPath.isEmpty())
        return;
    // An empty callback yields default Options; otherwise the callback runs again on every start,
    // so settings changed since the sheet opened are used.
    Options options = m_buildOptions ? m_buildOptions() : Options{};
    // Whatever the dry-run setting, a watch copies or moves for real, as the explanation text
    // tells the user.
    options.dryRun = false;
    m_monitor->start(m_sourcePath, m_destPath, options);
}

void WatchFolderSheet::stopWatching()
{
    // Stop always stops, whatever state the watch's event stream is in.
    m_monitor->stop();
}

QString WatchFolderSheet::lastActivityText(const QDateTime &when)
{
    // An invalid time, as before any batch, gives the waiting text; otherwise the time is
    // converted to local time and shown without its date.
    if (!when.isValid())
        return tr("Waiting…");
    return WatchFolderMonitor::logTimeText(when.toLocalTime().time());
}

void WatchFolderSheet::refresh()
{
    const bool watching = m_monitor->isWatching();
    const bool pathsSet = !m_sourcePath.isEmpty() && !m_destPath.isEmpty();
    // The eye is tinted with the accent while watching and grey otherwise.
    m_eye->setPixmap(IconRegistry::pixmap(QStringLiteral("eye.fill"), 13,
                                          watching ? Theme::accent() : Color(QStringLiteral("707068"))));
    m_eye->setAccessibleName(watching ? tr("Watching") : tr("Not watching"));
    m_badge->setVisible(watching);
    m_stats->setVisible(watching);
    StatBoxText::setValue(m_filesValue, tr("FILES PROCESSED"), QString::number(m_monitor->filesProcessed()));
    StatBoxText::setValue(m_activityValue, tr("LAST ACTIVITY"), lastActivityText(m_monitor->lastActivity()));
    FlatButton *shown = watching ? m_stop : m_start;
    FlatButton *hidden = watching ? m_start : m_stop;
    // Read before the visibility change: hiding the focused button would drop its focus, so focus
    // moves to the button now shown, e.g. after clicking START the focus lands on STOP.
    const bool hiddenHadFocus = hidden->hasFocus();
    m_start->setVisible(!watching);
    m_stop->setVisible(watching);
    // The sheet opens on the button that starts or stops the watch.
    setInitialFocus(shown);
    if (hiddenHadFocus)
        shown->setFocus(Qt::OtherFocusReason);
    // START is enabled only with both paths set and is dimmed otherwise; the hint below depends
    // only on watching, not on the paths.
    m_start->setEnabled(pathsSet);
    m_start->setColors(Theme::background(), pathsSet ? Theme::accent() : Color(QStringLiteral("444400")),
                       pathsSet ? Theme::accent() : Color(QStringLiteral("444400")));
    m_hint->setText(watching ? tr("Watching for new files…")
                             : tr("Set source and destination first, then start watching."));
}

void WatchFolderSheet::refreshLog()
{
    // Every label and divider is deleted and the list built again from scratch on each log change.
    while (QLayoutItem *item = m_logLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Only the first shownLogLines entries are shown: a log of 35 lines shows entries 0 to 19, and
    // a log of 5 shows all five.
    const QStringList lines = m_monitor->log().mid(0, shownLogLines);
    for (const QString &line : lines) {
        // Created with the sheet as parent; adding it to the log layout reparents it into the log
        // box.
        auto *entry = SheetParts::label(line, Theme::mono(10), QStringLiteral("909088"), this);
        entry->setWordWrap(true);
        entry->setContentsMargins(10, 5, 10, 5);
        m_logLayout->addWidget(entry);
        auto *rule = new QFrame(this);
        rule->setFixedHeight(1);
        rule->setStyleSheet(QStringLiteral("background: #151515;"));
        m_logLayout->addWidget(rule);
    }
    // The whole ACTIVITY section, heading included, is hidden while the log is empty.
    m_activity->setVisible(!lines.isEmpty());
}
