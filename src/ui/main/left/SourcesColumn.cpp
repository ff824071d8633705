/*
 * Lays out the left column inside a scroll area: the source list with its add button, the
 * destination row and button, a low-space box, the config summary, the ExifTool notice and a
 * breakdown panel. The user's actions go to SourceStore, through adding, removing or clearing
 * sources and choosing or clearing the destination. refresh() is the single place that reads state
 * back into widgets. It runs on source changes, on a change of the destPath setting, on estimate
 * and free-space changes and on the engine's count signals. It rebuilds the source rows only when
 * the listed paths differ from those the rows show. The rows' accessible names hold those paths
 * and are what refresh() compares against.
 */
#include "SourcesColumn.h"

#include "BottomFade.h"
#include "ByteSize.h"
#include "Color.h"
#include "ConfigSummary.h"
#include "DesktopSeams.h"
#include "ElidedLabel.h"
#include "ExifTool.h"
#include "ExifToolNotice.h"
#include "FlatButton.h"
#include "FocusRing.h"
#include "LowSpace.h"
#include "OrganizerEngine.h"
#include "Panel.h"
#include "PanelParts.h"
#include "SettingsStore.h"
#include "ShortenedPath.h"
#include "SourceStore.h"
#include "SymbolImage.h"
#include "Theme.h"
#include "WindowState.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// A rounded box with a fill and a one-pixel outline, clipping nothing.
class RoundedBox : public QWidget
{
public:
    // Paints only its own fill and outline. Child widgets draw over it and are not clipped to the
    // rounded shape.
    RoundedBox(const QColor &fill, const QColor &border, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_fill(fill)
        , m_border(border)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(path, m_fill);
        p.setPen(QPen(m_border, 1));
        p.drawPath(path);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// The add buttons: "+" and the text in the accent colour over a dashed
// rounded outline, filling the width.
class DashedAddButton : public QAbstractButton
{
public:
    // TabFocus lets the keyboard reach the button while a click does not take focus. The width
    // expands to the column and the height is fixed.
    explicit DashedAddButton(const QString &text, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(text);
        setFont(Theme::mono(10));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Width of "+ " plus the text with 24 px to spare, and height of one text line plus 16 px.
        return {fm.horizontalAdvance(QStringLiteral("+ ") + text()) + 24, fm.height() + 16};
    }
    // A 60 px minimum lets the column narrow below the text's width.
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(withAlpha(Theme::accent(), 0.5), 1);
        pen.setDashPattern({5, 3});
        p.setPen(pen);
        // A faint accent fill marks hover or focus; focus also gets a ring over the outline.
        if (underMouse() || hasFocus())
            p.setBrush(withAlpha(Theme::accent(), 0.06));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(Theme::accent());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("+ ") + text());
        if (hasFocus())
            FocusRing::paint(p, QRectF(rect()), 6, Qt::transparent);
    }
};

// A dim, heavy, widely spaced caption for section headers such as DESTINATION and CONFIG.
QLabel *caption(const QString &text)
{
    QLabel *label = plainLabel(text, Theme::mono(9, Theme::heavy, 2), Theme::textDim());
    return label;
}

QString folderName(const QString &path)
{
    // A path whose QFileInfo file name is empty, such as "/", shows whole; an empty path stays
    // empty.
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// A folder row: symbol, name over shortened path, and a remove button.
QWidget *folderRow(const QString &symbol, const QString &path, const QColor &border, FlatButton *remove,
                   ElidedLabel **nameOut = nullptr, ElidedLabel **pathOut = nullptr)
{
    auto *row = new RoundedBox(Theme::panel(), border);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(10, 8, 10, 8);
    h->setSpacing(8);
    h->addWidget(plainLabel(symbol, Theme::system(12), Theme::textPrimary()));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The name elides at the right. The shortened path elides in the middle so that both its ends
    // stay visible, and its tooltip holds the full path.
    auto *name = new ElidedLabel(folderName(path), nullptr, Qt::ElideRight);
    name->setFont(Theme::mono(11, Theme::bold));
    Theme::setTextColor(name, Theme::textPrimary());
    auto *shortPath = new ElidedLabel(shortenedPath(path), nullptr, Qt::ElideMiddle);
    shortPath->setFont(Theme::mono(9));
    shortPath->setToolTip(plainToolTip(path));
    Theme::setTextColor(shortPath, Theme::textDim());
    texts->addWidget(name);
    texts->addWidget(shortPath);
    h->addLayout(texts, 1);
    remove->setLabelFont(10, Theme::medium);
    remove->setPadding(4, 2);
    remove->setFixedSize(22, 22);
    h->addWidget(remove);
    // Only the destination row asks for its labels, because refresh() updates that one row in
    // place; source rows are rebuilt instead.
    if (nameOut)
        *nameOut = name;
    if (pathOut)
        *pathOut = shortPath;
    return row;
}

QWidget *countRow(const QString &label, QLabel *value)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->addWidget(plainLabel(label, Theme::system(11), Theme::textSecondary()));
    h->addStretch(1);
    // The caption text becomes the value's accessible name, so showCount() only sets the figure.
    value->setAccessibleName(label);
    h->addWidget(value);
    return row;
}

// Shows a count of the breakdown; a screen reader hears it after the caption
// that names the value.
void showCount(QLabel *value, qint64 count)
{
    // The figure goes to both text and accessible description, so an assistive reader hears the
    // current count.
    const QString figure = QString::number(count);
    value->setText(figure);
    value->setAccessibleDescription(figure);
}

} // namespace

SourcesColumn::SourcesColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_scroll(new QScrollArea(this))
    , m_sourcesHeader(caption(QString()))
    , m_clearAll(new FlatButton(QStringLiteral("Clear all"), nullptr, FlatButton::Kind::Quiet))
    , m_sourceList(new QVBoxLayout)
    , m_addSource(new DashedAddButton(QStringLiteral("Add source folder")))
    , m_destButton(new DashedAddButton(QStringLiteral("Set destination folder")))
    , m_lowSpaceText(plainLabel(QString(), Theme::mono(9), Theme::accent()))
    , m_summary(new ConfigSummary(context))
    , m_notice(new ExifToolNotice(context))
    , m_images(plainLabel(QStringLiteral("0"), Theme::mono(11, Theme::medium), Theme::accent()))
    , m_other(plainLabel(QStringLiteral("0"), Theme::mono(11, Theme::medium), Theme::textSecondary()))
    , m_dups(plainLabel(QStringLiteral("0"), Theme::mono(11, Theme::medium), Color(QStringLiteral("FF8C42"))))
    , m_leftOut(plainLabel(QStringLiteral("0"), Theme::mono(11, Theme::medium), Theme::textSecondary()))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside, which scroll into sight.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    // Both scroll bars are off; the content still scrolls, for example as focus moves to a control
    // outside the view.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A transparent viewport and content let the column's own background show through.
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(0);

    // 1: SOURCES header
    auto *header = new QWidget;
    auto *hh = new QHBoxLayout(header);
    hh->setContentsMargins(10, 10, 10, 6);
    hh->addWidget(m_sourcesHeader);
    hh->addStretch(1);
    m_clearAll->setLabelFont(9, Theme::regular);
    m_clearAll->setPadding(0, 0);
    m_clearAll->setColors(Theme::accent(), Qt::transparent, Qt::transparent);
    hh->addWidget(m_clearAll);
    v->addWidget(header);
    // Clear all empties the source list in one setEntries() call; refresh() hides the button while
    // the list is empty.
    connect(m_clearAll, &FlatButton::clicked, this, &SourcesColumn::clearSources);

    // 2: the source rows and the add button
    auto *list = new QWidget;
    auto *lv = new QVBoxLayout(list);
    lv->setContentsMargins(10, 0, 10, 10);
    lv->setSpacing(4);
    m_sourceList->setContentsMargins(0, 0, 0, 0);
    m_sourceList->setSpacing(4);
    lv->addLayout(m_sourceList);
    lv->addWidget(m_addSource);
    v->addWidget(list);
    connect(m_addSource, &QAbstractButton::clicked, this, &SourcesColumn::selectSourceFolders);

    // 3-5: destination
    v->addWidget(dividerLine());
    v->addWidget(padded(caption(QStringLiteral("DESTINATION")), 10, 12, 10, 6));
    auto *destStack = new QWidget;
    auto *dv = new QVBoxLayout(destStack);
    dv->setContentsMargins(10, 0, 10, 10);
    dv->setSpacing(4);
    auto *destRemove = new FlatButton(QStringLiteral("✕"), nullptr, FlatButton::Kind::Quiet);
    destRemove->setAccessibleName(QStringLiteral("Clear destination"));
    destRemove->setToolTip(QStringLiteral("Clear destination"));
    // The destination row is built once with an empty path. refresh() fills its name and path
    // through m_destName and m_destPathLabel, and hides it while no destination is set.
    m_destRow = folderRow(QStringLiteral("📂"), QString(), withAlpha(Theme::accent(), 0.25), destRemove, &m_destName,
                          &m_destPathLabel);
    dv->addWidget(m_destRow);
    dv->addWidget(m_destButton);
    v->addWidget(destStack);
    connect(destRemove, &FlatButton::clicked, this, &SourcesColumn::clearDestination);
    connect(m_destButton, &QAbstractButton::clicked, this, &SourcesColumn::selectDestination);

    // 6: low-space box
    m_lowSpaceBox = new RoundedBox(withAlpha(Theme::accent(), 0.05), withAlpha(Theme::accent(), 0.2));
    auto *lh = new QHBoxLayout(m_lowSpaceBox);
    lh->setContentsMargins(10, 10, 10, 10);
    lh->setSpacing(6);
    lh->addWidget(new SymbolImage(QStringLiteral("externaldrive.badge.exclamationmark"), 13, Theme::accent()));
    m_lowSpaceText->setWordWrap(true);
    m_lowSpaceText->setAccessibleName(QStringLiteral("Low space warning"));
    lh->addWidget(m_lowSpaceText, 1);
    // refresh() hides this padded wrapper, the box's parent, so its margins disappear together
    // with the box.
    auto *lowWrap = padded(m_lowSpaceBox, 10, 0, 10, 6);
    v->addWidget(lowWrap);

    // 7-9: CONFIG
    v->addWidget(dividerLine());
    // Starts with the summary's current caption and then follows captionChanged, switching between
    // "THIS RUN" and "CONFIG".
    QLabel *configCaption = caption(m_summary->caption());
    connect(m_summary, &ConfigSummary::captionChanged, configCaption, &QLabel::setText);
    v->addWidget(padded(configCaption, 10, 12, 10, 6));
    auto *summaryBox = new RoundedBox(Theme::panel(), Theme::border());
    auto *sv = new QVBoxLayout(summaryBox);
    sv->setContentsMargins(0, 0, 0, 4);
    sv->addWidget(m_summary);
    v->addWidget(padded(summaryBox, 10, 0, 10, 10));

    // 10: ExifTool notice
    v->addWidget(m_notice);

    // 11: breakdown
    auto *breakdown = new Panel(QStringLiteral("Breakdown"));
    auto *bc = new QWidget;
    auto *bv = new QVBoxLayout(bc);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(2);
    bv->addWidget(countRow(QStringLiteral("Images"), m_images));
    bv->addWidget(countRow(QStringLiteral("Other"), m_other));
    // The counts above are of the files sorted; what the run left out
    // because its kind is switched off is counted apart.
    m_leftOutRow = countRow(QStringLiteral("Left out"), m_leftOut);
    m_leftOutRow->setToolTip(QStringLiteral("Files passed over because their kind is not included"));
    bv->addWidget(m_leftOutRow);
    bv->addWidget(padded(dividerLine(), 0, 4, 0, 4));
    m_dupRow = countRow(QStringLiteral("Duplicates"), m_dups);
    bv->addWidget(m_dupRow);
    breakdown->setContent(bc);
    m_breakdown = breakdown;
    v->addWidget(m_breakdown);
    v->addStretch(1);

    m_scroll->setWidget(content);

    new BottomFade(this);

    connect(context.sources, &SourceStore::changed, this, &SourcesColumn::refresh);
    // Of all settings, only a change of the destination path needs this column redrawn; the
    // summary watches the rest itself.
    connect(context.settings, &SettingsStore::changed, this, [this](const QString &key) {
        if (key == SettingsStore::key(Setting::destPath))
            refresh();
    });
    connect(context.state, &WindowState::estimateChanged, this, &SourcesColumn::refresh);
    if (context.space) {
        // refresh() runs first so the low-space text is current. freeSpaceUpdated is emitted only
        // when freeBytes() gives a value.
        connect(context.space, &DestinationSpace::changed, this, [this] {
            refresh();
            if (m_context.space->freeBytes())
                emit freeSpaceUpdated();
        });
    }
    // The engine may be absent; refresh() then hides the breakdown.
    if (context.engine) {
        connect(context.engine, &OrganizerEngine::mediaBreakdownChanged, this, &SourcesColumn::refresh);
        connect(context.engine, &OrganizerEngine::duplicateDestPathsChanged, this, &SourcesColumn::refresh);
        connect(context.engine, &OrganizerEngine::leftOutCountChanged, this, &SourcesColumn::refresh);
    }
    refresh();
}

QList<QWidget *> SourcesColumn::sourceRows() const
{
    // Layout items without a widget are skipped, so the result holds only the row widgets, in
    // display order.
    QList<QWidget *> rows;
    for (int i = 0; i < m_sourceList->count(); ++i)
        if (QWidget *w = m_sourceList->itemAt(i)->widget())
            rows.append(w);
    return rows;
}

void SourcesColumn::rebuildSourceRows()
{
    // Every old row is deleted before the new ones go in, so rows never mix two versions of the
    // list.
    while (QLayoutItem *item = m_sourceList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SourceEntry &entry : m_context.sources->entries()) {
        auto *remove = new FlatButton(QStringLiteral("✕"), nullptr, FlatButton::Kind::Quiet);
        remove->setAccessibleName(QStringLiteral("Remove ") + folderName(entry.path));
        remove->setToolTip(QStringLiteral("Remove source folder"));
        const QUuid id = entry.id;
        // The button captures the entry's id, not its position, so it removes the right entry even
        // if the list changes order.
        connect(remove, &FlatButton::clicked, this, [this, id] { removeSource(id); });
        QWidget *row = folderRow(QStringLiteral("📁"), entry.path, Theme::border(), remove);
        // The path stored as accessible name is what refresh() compares with the store to decide
        // whether to rebuild.
        row->setAccessibleName(entry.path);
        m_sourceList->addWidget(row);
    }
}

void SourcesColumn::refresh()
{
    const QList<SourceEntry> &entries = m_context.sources->entries();
    m_sourcesHeader->setText(QStringLiteral("SOURCES (%1)").arg(entries.size()));
    m_clearAll->setVisible(!entries.isEmpty());
    QStringList shownPaths;
    for (QWidget *row : sourceRows())
        shownPaths.append(row->accessibleName());
    QStringList paths;
    for (const SourceEntry &e : entries)
        paths.append(e.path);
    // Existing rows are kept when the paths match in the same order. A change to any path, its
    // order or the count rebuilds every row.
    if (shownPaths != paths)
        rebuildSourceRows();

    const QString dest = m_context.sources->destPath();
    // With no destination the row hides and the button offers "Set destination folder"; once one
    // is set it says "Change destination".
    m_destRow->setVisible(!dest.isEmpty());
    m_destName->setFullText(folderName(dest));
    m_destPathLabel->setFullText(shortenedPath(dest));
    m_destPathLabel->setToolTip(plainToolTip(dest));
    m_destButton->setText(dest.isEmpty() ? QStringLiteral("Set destination folder")
                                         : QStringLiteral("Change destination"));
    // The button paints its text itself, so it is asked to repaint after the text changes.
    m_destButton->update();
    const std::optional<QString> warning = lowSpaceWarning();
    // The warning's presence decides visibility, and an absent warning also clears the old text.
    m_lowSpaceBox->parentWidget()->setVisible(warning.has_value());
    m_lowSpaceText->setText(warning.value_or(QString()));

    // The notice shows only while exifToolCommand() has no value.
    m_notice->setVisible(!exifToolCommand().has_value());

    if (OrganizerEngine *engine = m_context.engine) {
        const MediaBreakdown b = engine->mediaBreakdown();
        const qint64 leftOut = engine->leftOutCount();
        // Videos count toward showing the panel though no row shows them. For example 0 images, 2
        // videos, 0 other and 0 left out still shows the panel with Images 0 and Other 0.
        m_breakdown->setVisible(b.images + b.videos + b.other + leftOut > 0);
        showCount(m_images, b.images);
        showCount(m_other, b.other);
        m_leftOutRow->setVisible(leftOut > 0);
        showCount(m_leftOut, leftOut);
        // Counts distinct duplicate destination paths as the engine reports them; the row hides at
        // zero.
        const auto dups = engine->duplicateDestPaths().size();
        m_dupRow->setVisible(dups > 0);
        showCount(m_dups, dups);
    } else {
        m_breakdown->setVisible(false);
    }

}

std::optional<QString> SourcesColumn::lowSpaceWarning() const
{
    // Without a space object there is no warning; otherwise the space object decides from the
    // window's current estimate.
    return m_context.space ? m_context.space->warning(m_context.state->estimate()) : std::nullopt;
}

void SourcesColumn::selectSourceFolders()
{
    DesktopSeams::FolderRequest request;
    request.prompt = QStringLiteral("Select Source Folders");
    request.multiple = true;
    const QStringList chosen = DesktopSeams::chooseFolders(window(), request);
    // An empty selection, as from a cancelled dialog, changes nothing.
    if (chosen.isEmpty())
        return;
    SourceStore *store = m_context.sources;
    // The set starts with the listed paths and grows with each accepted one, so a path already
    // listed or chosen twice in one selection is added once.
    QSet<QString> listed;
    for (const SourceEntry &e : store->entries())
        listed.insert(e.path);
    bool added = false;
    for (const QString &path : chosen) {
        if (path.isEmpty() || listed.contains(path))
            continue;
        listed.insert(path);
        store->addSource(path);
        store->addRecentSource(path);
        added = true;
    }
    // When every chosen path was already listed, the entries are saved without being changed.
    if (!added)
        store->saveSourceEntries();
}

void SourcesColumn::removeSource(const QUuid &id)
{
    // Keeps every entry except the one with this id, in order; an unknown id leaves the list as it
    // was before it is set again.
    QList<SourceEntry> kept;
    for (const SourceEntry &e : m_context.sources->entries())
        if (e.id != id)
            kept.append(e);
    m_context.sources->setEntries(kept);
}

void SourcesColumn::clearSources() { m_context.sources->setEntries({}); }

void SourcesColumn::selectDestination()
{
    DesktopSeams::FolderRequest request;
    request.prompt = QStringLiteral("Select Destination");
    const QString chosen = DesktopSeams::chooseFolder(window(), request);
    if (chosen.isEmpty())
        return;
    // The store records the new destination, and refresh() then runs at once without waiting for
    // the store's signals.
    m_context.sources->chooseDestination(chosen);
    refresh();
}

void SourcesColumn::clearDestination()
{
    // refresh() then hides the destination row and restores the "Set destination folder" text.
    m_context.sources->clearDestination();
    refresh();
}
