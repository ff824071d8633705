/*
 * Builds the log panel and keeps it in step with an ActivityLogModel that follows the engine. The
 * model's appended batches and the engine's logLinesChanged both go through settleAfterBatch. It
 * merges them into one queued refresh, scrolling to the newest line only if a batch was appended;
 * a model reset refreshes directly. refresh re-derives everything visible from the model: tab
 * states, COPY and EXPORT enabling, and whether the list or the empty label shows. The panel
 * filters the list's key presses for the copy shortcut and its viewport's resizes for the scroll
 * indicator.
 */
#include "ActivityLogPanel.h"

#include "KitAccessible.h"

#include "ActivityLogRow.h"
#include "DesktopSeams.h"
#include "FileWorkPool.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "OrganizerEngine.h"
#include "PanelParts.h"
#include "RoundedBox.h"
#include "ScrollIndicator.h"
#include "SourceStore.h"
#include "Theme.h"
#include "WrapRowLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// The list box's fixed height, however many lines the log holds.
constexpr int listHeight = 180;

// COPY and EXPORT: a symbol and a word on the inset colour.
FlatButton *actionButton(const QString &text, QWidget *parent)
{
    auto *button = new FlatButton(text, parent);
    button->setFont(Theme::mono(9, Theme::heavy, 1));
    button->setPadding(8, 5);
    button->setIconSize(QSize(10, 10));
    return button;
}

} // namespace

QString ActivityLogPanel::exportFileName(const QDateTime &when, const QLocale &locale)
{
    // The locale's short date with the month abbreviated and the year in
    // full, then its short time without seconds.
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // Every run of M, y or d is rewritten, so "dd.MM.yyyy" becomes "d.MMM.yyyy" and "M/d/yy"
    // becomes "MMM/d/yyyy".
    date.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MMM"));
    date.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    date.replace(QRegularExpression(QStringLiteral("d+")), QStringLiteral("d"));
    QString time = locale.timeFormat(QLocale::ShortFormat);
    // Seconds go with the separator before them: "HH:mm:ss" becomes "HH:mm", then "H:mm" below.
    time.remove(QRegularExpression(QStringLiteral("[:.]ss")));
    // A doubled hour letter becomes single, so hours carry no leading zero.
    time.replace(QRegularExpression(QStringLiteral("([Hh])\\1")), QStringLiteral("\\1"));
    QString stamp = locale.toString(when, date + QLatin1Char(' ') + time);
    // Slashes are path separators, so they become dashes; other separators of the format are kept.
    stamp.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("brindell_log_") + stamp + QStringLiteral(".txt");
}

QString ActivityLogPanel::logText(const QStringList &lines) { return lines.join(QLatin1Char('\n')); }

ActivityLogPanel::ActivityLogPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(new ActivityLogModel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildList());
    // Spare height stays below the list.
    column->addStretch(1);

    m_model->follow(context.engine);
    // Appended batches ask for a scroll to the newest line; bare logLinesChanged signals only
    // refresh.
    connect(m_model, &ActivityLogModel::linesAppended, this, [this] { settleAfterBatch(true); });
    // A model reset, which a filter switch also causes, refreshes at once and does not scroll.
    connect(m_model, &QAbstractItemModel::modelReset, this, &ActivityLogPanel::refresh);
    connect(context.engine, &OrganizerEngine::logLinesChanged, this, [this] { settleAfterBatch(false); });
    // Sets the initial tab, button and list state from the lines the model just loaded.
    refresh();
}

QWidget *ActivityLogPanel::buildHeader()
{
    auto *header = new QWidget(this);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // COPY and EXPORT go onto a line of their own in a narrow column.
    auto *row = new WrapRowLayout(8, 6, header);
    row->setContentsMargins(0, 0, 0, 6);
    row->addWidget(plainLabel(tr("ACTIVITY LOG"), Theme::mono(9, Theme::heavy, 2), Theme::textSecondary()));

    auto *strip = new RoundedBox(Qt::transparent, header, 3, Theme::border());
    strip->setAccessibleName(tr("Log filter"));
    auto *tabs = new QHBoxLayout(strip);
    tabs->setContentsMargins(1, 1, 1, 1);
    tabs->setSpacing(0);
    // Tabs are appended in LogFilter order, which lets refresh match a tab's index to the filter's
    // integer value.
    for (LogFilter filter : {LogFilter::all, LogFilter::errors, LogFilter::moved}) {
        auto *tab = new FlatButton(logFilterText(filter), strip, FlatButton::Kind::Quiet);
        tab->setFont(Theme::mono(9, Theme::heavy, 0.5));
        tab->setPadding(10, 5);
        tab->setCheckable(true);
        // A tab, pressed by assistive technology exactly as by a click: the
        // filter changes, and the tabs' checked states follow from it.
        KitAccessible::makeChoice(tab, KitAccessible::Choice::tab);
        // A click only sets the filter; refresh then decides which tab is checked, so clicking the
        // selected checkable tab leaves it checked.
        connect(tab, &FlatButton::clicked, this, [this, filter] { setLogFilter(filter); });
        tabs->addWidget(tab);
        m_tabs.append(tab);
    }
    row->addWidget(strip);
    row->addStretch();

    m_copy = actionButton(tr("COPY"), header);
    connect(m_copy, &FlatButton::clicked, this, &ActivityLogPanel::copyLogToPasteboard);
    row->addWidget(m_copy);
    m_export = actionButton(tr("EXPORT"), header);
    connect(m_export, &FlatButton::clicked, this, &ActivityLogPanel::exportLog);
    row->addWidget(m_export);
    return header;
}

QWidget *ActivityLogPanel::buildList()
{
    auto *box = new RoundedBox(Theme::panel(), this, 3, Theme::border());
    box->setFixedHeight(listHeight);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);

    // The stack shows either the empty hint or the list; refresh picks by the shown row count.
    m_stack = new QStackedWidget(box);
    m_empty = plainLabel(tr("Run Dry Run or Sort to see activity here"), Theme::mono(11), Theme::textDim());
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(0, 20, 0, 20);
    m_empty->setWordWrap(true);
    m_stack->addWidget(m_empty);

    m_list = new QListView(m_stack);
    m_list->setModel(m_model);
    // The row delegate is given the model so it can read and write the height cache.
    m_list->setItemDelegate(new ActivityLogRow(m_model, m_list));
    m_list->setAccessibleName(tr("Activity log"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are off; the ScrollIndicator beside the list shows the position instead,
    // while the list itself still scrolls.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per-pixel scrolling, since wrapped rows differ in height; one scroll step is 12 px.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(12);
    // Adjust re-lays the items when the list's width changes, so rows are measured and wrapped
    // again at the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The list is filtered for the copy shortcut, and its viewport, below, for resizes.
    m_list->installEventFilter(this);
    m_stack->addWidget(m_list);
    row->addWidget(m_stack, 1);

    m_indicator = new ScrollIndicator(box);
    auto *track = new QVBoxLayout;
    track->setContentsMargins(3, 4, 3, 4);
    track->addWidget(m_indicator);
    auto *trackBox = new QWidget(box);
    trackBox->setFixedWidth(10);
    trackBox->setLayout(track);
    row->addWidget(trackBox);

    // The hidden scroll bar still tracks range and position, so its signals drive the indicator.
    QScrollBar *bar = m_list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ActivityLogPanel::updateIndicator);
    connect(bar, &QScrollBar::rangeChanged, this, &ActivityLogPanel::updateIndicator);
    m_list->viewport()->installEventFilter(this);
    return box;
}

// A new filter resets the model, which refreshes through modelReset. This call also covers picking
// the filter already selected, when no reset happens.
void ActivityLogPanel::setLogFilter(LogFilter filter)
{
    m_model->setFilter(filter);
    refresh();
}

void ActivityLogPanel::refresh()
{
    // COPY and EXPORT depend on the whole log, not on the tab. A log of only moved lines keeps
    // them enabled on the ERRORS tab, where the list shows the empty hint.
    const bool hasLines = !m_model->allLines().isEmpty();
    for (int i = 0; i < m_tabs.size(); ++i) {
        FlatButton *tab = m_tabs.at(i);
        // Relies on the tabs being in LogFilter order.
        const bool selected = int(m_model->filter()) == i;
        tab->setChecked(selected);
        KitAccessible::setChosen(tab, selected);
        QColor tint = Theme::accent();
        tint.setAlphaF(0.1f);
        tab->setColors(selected ? Theme::accent() : Theme::textDim(), selected ? tint : QColor(Qt::transparent),
                       Qt::transparent);
    }
    const QColor text = hasLines ? Theme::textSecondary() : Theme::textDim();
    m_copy->setIcon(IconRegistry::icon(QStringLiteral("doc.on.doc"), 10, text));
    m_export->setIcon(IconRegistry::icon(QStringLiteral("arrow.down.doc"), 10, text));
    for (FlatButton *button : {m_copy, m_export}) {
        button->setColors(text, Theme::inset(), Theme::borderStrong());
        button->setEnabled(hasLines);
    }
    m_stack->setCurrentWidget(m_model->rowCount() > 0 ? static_cast<QWidget *>(m_list) : m_empty);
    updateIndicator();
}

// A scroll request from any batch before the queued call runs is kept. Only one call is queued at
// a time, so three batches in one event-loop turn give one refresh and at most one scroll.
void ActivityLogPanel::settleAfterBatch(bool scroll)
{
    m_scrollWhenSettled = m_scrollWhenSettled || scroll;
    if (m_settleQueued)
        return;
    m_settleQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first so any batch after this point queues a new call.
            m_settleQueued = false;
            refresh();
            // Reads and clears the scroll request in one step.
            if (std::exchange(m_scrollWhenSettled, false))
                scrollLogToNewest();
        },
        Qt::QueuedConnection);
}

void ActivityLogPanel::scrollLogToNewest()
{
    if (m_model->rowCount() > 0)
        m_list->scrollToBottom();
}

// Content height is rebuilt as the viewport height plus the scroll bar's maximum, which is how far
// the pixel-scrolled list can move. E.g. a 160-px viewport with a maximum of 340 gives 500. With
// no rows, content is set to 1 and the container is never below 1.
void ActivityLogPanel::updateIndicator()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    const qreal container = qMax(1, m_list->viewport()->height());
    const qreal content = m_model->rowCount() > 0 ? container + bar->maximum() : 1;
    m_indicator->setGeometryValues(container, content, qMax(0, bar->value()));
}

void ActivityLogPanel::copyLogToPasteboard()
{
    QGuiApplication::clipboard()->setText(logText(m_model->allLines()));
}

void ActivityLogPanel::copySelectedLines()
{
    // Selected rows come in no set order, so they are sorted to copy lines top to bottom.
    QModelIndexList rows = m_list->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex &index : std::as_const(rows))
        lines.append(m_model->line(index.row()));
    // An empty selection leaves the clipboard as it was.
    if (!lines.isEmpty())
        QGuiApplication::clipboard()->setText(logText(lines));
}

void ActivityLogPanel::exportLog()
{
    DesktopSeams::FileRequest request;
    request.title = tr("Export Activity Log");
    request.prompt = tr("Export");
    request.nameFilter = tr("Plain text (*.txt)");
    request.suggestedName = exportFileName(QDateTime::currentDateTime(), QLocale::system());
    // The dialog opens in the source store's export folder.
    request.startFolder = m_context.sources->exportFolder();
    const QString path = DesktopSeams::chooseSaveFile(window(), request);
    if (path.isEmpty())
        return;
    // The text is built here on the GUI thread from the log as it is now, and captured by value,
    // so the worker never touches the panel or model.
    const QString text = logText(m_model->allLines());
    // The QPointer lets the result be dropped if the panel is destroyed before the write ends.
    QPointer<ActivityLogPanel> self(this);
    (void)QtConcurrent::run(&fileWorkPool(), [self, path, text] {
        QSaveFile file(path);
        // Each step must succeed for `written` to be true; with QSaveFile the target is replaced
        // only on commit.
        const bool written = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
        // The report is queued to the application object, so exportFinished is emitted on the GUI
        // thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, path, written] {
                if (self)
                    emit self->exportFinished(path, written);
            },
            Qt::QueuedConnection);
    });
}

bool ActivityLogPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The copy shortcut on the list copies only the selected lines. It is consumed so that the
    // list's own handling does not run.
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copySelectedLines();
        return true;
    }
    // A viewport resize changes the visible height even when the scroll range stays the same, so
    // the indicator is updated here too.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        updateIndicator();
    return QWidget::eventFilter(watched, event);
}
