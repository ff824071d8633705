/*
 * A sheet that lists past runs and hands the one picked to be undone. The constructor builds the
 * widgets. loadFolder() then reads the destination's manifests in the background, and
 * importFiles() adds files chosen or dropped. rebuild() makes one row per entry of allManifests(),
 * in that order, so row i always stands for all.at(i). Picking a row sets m_selected, reads its
 * entries if only the header was listed, and starts a background plan; applyPlan() and
 * checkRefusals() fill m_notOffered, keyed by runKey(). refreshFooter() shows UNDO only for an
 * offered run, and pressing it emits undoRequested() at once or once the entries are read.
 */
#include "UndoSheetView.h"

#include "Color.h"
#include "ControlHold.h"
#include "CountedNoun.h"
#include "DesktopSeams.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "FocusRing.h"
#include "IconRegistry.h"
#include "SheetParts.h"
#include "SymbolImage.h"
#include "Theme.h"
#include "UndoFileLoads.h"
#include "UndoManifestList.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

#include <utility>

namespace {

// A listed run's key: its file, or (made in memory) its run ID.
QString runKey(const UndoManifest &manifest)
{
    // Two runs made in memory with the same run ID get the same key, so they share one entry in
    // m_notOffered. For example, run ID "2024-03-01T10:15:00" gives "run:2024-03-01T10:15:00",
    // while a listed file is keyed by its path.
    return manifest.origin.file.isEmpty() ? QStringLiteral("run:") + manifest.runID : manifest.origin.file;
}

// One reason a line, each after a bullet: "• already gone × 3", then
// "• its folder does not exist; nothing is made outside the destination × 1".
// A reason may hold any punctuation itself, so none of it separates them.
QString skipReasonsText(const UndoPlan &plan)
{
    // Each pair from skipReasons() is a refusal line and how many entries it skipped. The lines
    // are joined with newlines, never commas, because a reason may contain commas itself.
    QStringList parts;
    for (const auto &[line, count] : plan.skipReasons()) {
        QString reason = line;
        // "⚠ SKIP (" is 8 characters, so mid(8, size - 9) drops the prefix and the closing
        // parenthesis. For example, "⚠ SKIP (already gone)" (21 characters) becomes mid(8, 12),
        // which is "already gone". A line without that wrapper is shown as it stands.
        if (reason.startsWith(QStringLiteral("⚠ SKIP (")) && reason.endsWith(QLatin1Char(')')))
            reason = reason.mid(8, reason.size() - 9);
        parts << QStringLiteral("• %1 × %2").arg(reason).arg(count);
    }
    return parts.join(QLatin1Char('\n'));
}

// The row's line for a run whose undo would be refused.
QString refusedText(const QString &refusal)
{
    QString reason = refusal;
    // Each prefix is tried in turn and removed at most once, so only the bare reason follows the
    // row's own wording.
    for (const QString &prefix : {QStringLiteral("✗ Undo refused: "), QStringLiteral("⚠ Undo not started: ")}) {
        if (reason.startsWith(prefix))
            reason = reason.mid(prefix.size());
    }
    return UndoSheetView::tr("✗ Not offered — its undo would be refused: %1").arg(reason);
}

// Why a planned undo is not offered; empty when it is.
QString notOfferedText(const UndoPlan &plan)
{
    // The checks run in a fixed order. A refusal wins over everything else. A cancelled plan, or
    // one that reverses something, gives no reason. An empty run and an all-skipped run each get
    // their own wording.
    if (!plan.refusal.isEmpty())
        return refusedText(plan.refusal);
    if (plan.cancelled || !plan.reversesNothing())
        return QString();
    if (plan.steps.isEmpty())
        return UndoSheetView::tr("✗ Not offered — nothing to undo: the run records no files");
    return UndoSheetView::tr("✗ Not offered — nothing to undo, every entry would be skipped:\n%1")
        .arg(skipReasonsText(plan));
}

// A small monospaced tag whose look comes entirely from the given style sheet.
QLabel *badge(const QString &text, const QString &css, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(Theme::mono(8, Theme::regular, 1));
    label->setStyleSheet(css);
    return label;
}

// A row that reports a click anywhere on it. To assistive technology it is a
// push button named by its texts, so a screen reader (or a script driving
// the window) can pick a run; Space picks it from the keyboard.
class ClickableRow : public QAbstractButton
{
public:
    // StrongFocus puts the row in the Tab order. QAbstractButton already turns Space into
    // clicked(), which runs onClick.
    ClickableRow(std::function<void()> onClick, QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(onClick));
    }

protected:
    // A QAbstractButton subclass paints nothing by itself. Drawing PE_Widget here is what makes
    // the row's "#runRow" style sheet appear.
    void paintEvent(QPaintEvent *) override
    {
        // The style sheet's background and border.
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        // The ring is inset 3 px on the left so it stays inside the row's 3 px left border instead
        // of covering it.
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        if (hasFocus())
            FocusRing::paint(painter, QRectF(rect()).adjusted(3, 0, 0, 0), 0, Qt::transparent);
    }
};

} // namespace

// Every widget is built before rebuild(), which uses the rows layout, the banner, the footer and
// the drop zone. The list starts empty on the empty page until loadFolder() reports back.
UndoSheetView::UndoSheetView(const QString &destination, QWidget *parent)
    : Sheet(parent), m_destination(destination)
{
    setWindowTitle(tr("Undo a Run"));
    setMinimumSize(minimumSheetSize);
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(SheetParts::divider(this));
    column->addWidget(buildErrorBanner());
    column->addWidget(buildBody(), 1);
    // Escape or any other rejection leaves through the same dismissRequested() as the close and
    // CANCEL buttons.
    connect(this, &QDialog::rejected, this, &UndoSheetView::dismissRequested);
    rebuild();
    loadFolder(destination);
}

// The planning watcher is a child of the sheet and goes with it. Only the future, which is still
// running elsewhere, needs to be told to stop.
UndoSheetView::~UndoSheetView()
{
    // A planning still hashing files stops at its next entry.
    if (m_planning)
        m_planning->future().cancel();
}

QWidget *UndoSheetView::buildHeader()
{
    // Header: title, IMPORT JSON, close.
    FlatButton *close = nullptr;
    // SheetParts::header() hands back its close button through the pointer, and that button is
    // connected below.
    QWidget *header = SheetParts::header(tr("UNDO A RUN"), tr("Select a past run to reverse, or import a JSON undo file."),
                                         this, &close);
    // This relies on SheetParts::header() laying out its row with a QHBoxLayout, because
    // static_cast does not check the type.
    auto *headerRow = static_cast<QHBoxLayout *>(header->layout());
    auto *import = new FlatButton(tr("IMPORT JSON"), header);
    import->setLabelFont(10, Theme::semibold);
    import->setPadding(12, 7);
    QColor importBorder = Theme::accent();
    importBorder.setAlphaF(0.35);
    import->setColors(Theme::accent(), Theme::accentTint(), importBorder);
    import->setIcon(IconRegistry::icon(QStringLiteral("arrow.down.doc"), 10, Theme::accent()));
    import->setIconSize(QSize(10, 10));
    // count() - 1 puts IMPORT JSON just before the row's last item.
    headerRow->insertWidget(headerRow->count() - 1, import, 0, Qt::AlignTop);
    connect(close, &QAbstractButton::clicked, this, &UndoSheetView::dismissRequested);
    connect(import, &QAbstractButton::clicked, this, &UndoSheetView::chooseUndoFiles);
    return header;
}

// The banner stays hidden while m_importError is empty; rebuild() sets its visibility and text
// each time.
QWidget *UndoSheetView::buildErrorBanner()
{
    m_errorBanner = new QWidget(this);
    m_errorBanner->setAutoFillBackground(true);
    QPalette bp = m_errorBanner->palette();
    bp.setColor(QPalette::Window, Color(QStringLiteral("1A0808")));
    m_errorBanner->setPalette(bp);
    auto *bannerRow = new QHBoxLayout(m_errorBanner);
    bannerRow->setContentsMargins(16, 10, 16, 10);
    bannerRow->setSpacing(8);
    bannerRow->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 11, Color(QStringLiteral("FF4444")), m_errorBanner));
    m_errorText = SheetParts::label(QString(), Theme::mono(10), QStringLiteral("FF4444"), m_errorBanner);
    m_errorText->setWordWrap(true);
    bannerRow->addWidget(m_errorText, 1);
    FlatButton *closeError = SheetParts::removeButton(tr("Dismiss error"), m_errorBanner);
    closeError->setLabelFont(10, Theme::regular);
    bannerRow->addWidget(closeError);
    // Dismissing only clears the text; the rows stay as they are.
    connect(closeError, &QAbstractButton::clicked, this, &UndoSheetView::dismissImportError);
    return m_errorBanner;
}

QStackedWidget *UndoSheetView::buildBody()
{
    // Body: the empty drop zone, or the list with its footer.
    m_body = new QStackedWidget(this);
    // The empty page must be index 0 and the list page index 1, because rebuild() picks the page
    // by these numbers.
    m_body->addWidget(buildEmptyPage());
    QWidget *listPage = buildListPage();
    m_body->addWidget(listPage);
    // The overlay is a child of the list page, not of a layout, so it floats over the list;
    // refreshDropZone() sets its geometry.
    buildDropOverlay(listPage);
    return m_body;
}

// refreshDropZone() finds the inner widget by the object name "zone" and uses it without a null
// check, so that name must stay.
QWidget *UndoSheetView::buildEmptyPage()
{
    auto *empty = new QWidget(m_body);
    empty->setObjectName(QStringLiteral("emptyZone"));
    auto *emptyOuter = new QVBoxLayout(empty);
    emptyOuter->setContentsMargins(24, 24, 24, 24);
    auto *zone = new QWidget(empty);
    zone->setObjectName(QStringLiteral("zone"));
    zone->setAttribute(Qt::WA_StyledBackground);
    auto *zoneColumn = new QVBoxLayout(zone);
    zoneColumn->setSpacing(10);
    zoneColumn->addStretch();
    auto *zoneIcon = new SymbolImage(QStringLiteral("arrow.down.doc"), 30, Color(QStringLiteral("444440")), zone);
    zoneColumn->addWidget(zoneIcon, 0, Qt::AlignHCenter);
    m_emptyFirstLine = SheetParts::label(tr("No undo files found in destination folder."), Theme::mono(11), QStringLiteral("707068"), zone);
    m_emptyFirstLine->setAlignment(Qt::AlignCenter);
    zoneColumn->addWidget(m_emptyFirstLine);
    m_emptySecondLine = SheetParts::label(tr("Drag a _brindell_undo_*.json file here, or click IMPORT JSON above."),
                                          Theme::mono(10), QStringLiteral("444440"), zone);
    m_emptySecondLine->setAlignment(Qt::AlignCenter);
    m_emptySecondLine->setWordWrap(true);
    zoneColumn->addWidget(m_emptySecondLine);
    zoneColumn->addStretch();
    emptyOuter->addWidget(zone);
    return empty;
}

// The rows live in m_rows inside a resizable scroll area, and revealSelected() scrolls it to the
// picked row.
QWidget *UndoSheetView::buildListPage()
{
    auto *listPage = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    auto *scroll = new QScrollArea(listPage);
    m_rowsScroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No stop of its own: Tab goes down the runs, each scrolled into sight.
    scroll->setFocusPolicy(Qt::NoFocus);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // The 1 px spacing lets the sheet background show as a thin line between rows.
    m_rowsLayout->setSpacing(1);
    scroll->setWidget(m_rows);
    listColumn->addWidget(scroll, 1);
    listColumn->addWidget(SheetParts::divider(listPage));
    listColumn->addWidget(buildListFooter(listPage));
    return listPage;
}

// m_footer is set before buildFooterTexts() runs, because the footer labels are parented to it.
QWidget *UndoSheetView::buildListFooter(QWidget *listPage)
{
    QHBoxLayout *footerRow = nullptr;
    m_footer = SheetParts::footer(listPage, &footerRow);
    // The footer's stretch comes after the texts.
    delete footerRow->takeAt(0);
    footerRow->addLayout(buildFooterTexts(), 1);
    m_undo = SheetParts::accentButton(tr("UNDO THIS RUN"), 12, 20, 9, m_footer);
    m_undo->setFont(Theme::system(12, Theme::heavy));
    footerRow->addWidget(m_undo);
    auto *cancel = new FlatButton(tr("CANCEL"), m_footer);
    cancel->setLabelFont(11, Theme::regular);
    cancel->setPadding(14, 9);
    cancel->setColors(Color(QStringLiteral("707068")), Qt::transparent, Theme::borderStrong());
    footerRow->addWidget(cancel);
    connect(cancel, &QAbstractButton::clicked, this, &UndoSheetView::dismissRequested);
    // These guards repeat the rules refreshFooter() uses to show the button, so the click does
    // nothing unless the picked run is offered right now.
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (!m_selected)
            return;
        // Someone else's run goes only by its plan, which the confirmation
        // shows (the button is not offered before).
        if (m_selected->origin.foreign && (!m_plan || !m_plan->isOf(*m_selected)))
            return;
        if (!notOfferedReason(*m_selected).isEmpty())
            return;
        // A run listed from its header is handed over once its entries are
        // read.
        if (entriesLeftOut(*m_selected))
            m_undoWaitsForEntries = true;
        else
            emit undoRequested(*m_selected);
    });
    return m_footer;
}

// The note's wording matches keptNote in refreshFooter(). That function swaps the note's text for
// skip reasons or a refusal and then puts this text back.
QVBoxLayout *UndoSheetView::buildFooterTexts()
{
    auto *footerTexts = new QVBoxLayout;
    footerTexts->setSpacing(2);
    m_footerCount = SheetParts::label(QString(), Theme::mono(10, Theme::semibold), QStringLiteral("E8E8E0"), m_footer);
    // What undo can and cannot put back.
    m_footerNote = SheetParts::label(
        tr("Files changed since sorting are left in place. Files replaced under Overwrite cannot be restored."),
        Theme::mono(9), QStringLiteral("707068"), m_footer);
    m_footerNote->setWordWrap(true);
    m_footerHint = SheetParts::label(tr("Select a run above to undo it — or drag a JSON file anywhere."), Theme::mono(10),
                                     QStringLiteral("707068"), m_footer);
    m_footerHint->setWordWrap(true);
    footerTexts->addWidget(m_footerCount);
    footerTexts->addWidget(m_footerNote);
    footerTexts->addWidget(m_footerHint);
    return footerTexts;
}

// The overlay covers only the list page. While the list is empty, the drop zone on the empty page
// is highlighted instead.
void UndoSheetView::buildDropOverlay(QWidget *listPage)
{
    // The overlay shown while files hover over the list.
    m_dropOverlay = new QWidget(listPage);
    m_dropOverlay->setObjectName(QStringLiteral("dropOverlay"));
    m_dropOverlay->setAttribute(Qt::WA_StyledBackground);
    m_dropOverlay->setStyleSheet(QStringLiteral("#dropOverlay { background: rgba(28,26,0,0.85); border: 2px dashed #F5C518; border-radius: 6px; }"));
    auto *overlayColumn = new QVBoxLayout(m_dropOverlay);
    overlayColumn->addStretch();
    overlayColumn->addWidget(new SymbolImage(QStringLiteral("arrow.down.circle.fill"), 36, Theme::accent(), m_dropOverlay), 0, Qt::AlignHCenter);
    auto *dropText = SheetParts::label(tr("DROP TO IMPORT"), Theme::mono(13, Theme::heavy, 2), QStringLiteral("F5C518"), m_dropOverlay);
    dropText->setAlignment(Qt::AlignCenter);
    overlayColumn->addWidget(dropText);
    overlayColumn->addStretch();
    m_dropOverlay->hide();
}

// An empty destination reads nothing, so the list keeps whatever it already holds.
void UndoSheetView::loadFolder(const QString &destination)
{
    // Read on the engine's own pool, never Qt's global one: a destination
    // that stops answering must not hold up the window's painting.
    // A watcher, not a continuation: a load still running for an earlier
    // showing of the sheet may be shared with this one.
    if (destination.isEmpty())
        return;
    // The watcher is parented to the sheet, so if the sheet goes first, the watcher and its
    // finished handler go with it.
    auto *watcher = new QFutureWatcher<ManifestListing>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const ManifestListing listing = watcher->result();
        watcher->deleteLater();
        // Read warnings replace any import error already shown, one per line in the banner.
        if (!listing.warnings.isEmpty())
            m_importError = listing.warnings.join(QLatin1Char('\n'));
        setFolderListing(listing);
        // folderRead() is emitted only after the listing has been applied and the rows rebuilt.
        emit folderRead();
    });
    watcher->setFuture(UndoFileLoads::loadFolder(destination));
}

// These manifests come with their entries, so the header-only counts are dropped and counts are
// taken from the entries themselves.
void UndoSheetView::setFolderManifests(const QList<UndoManifest> &manifests)
{
    m_leftOut.clear();
    m_folder = manifests;
    rebuild();
    checkRefusals();
    emit manifestsChanged();
}

void UndoSheetView::setFolderListing(const ManifestListing &listing)
{
    m_leftOut.clear();
    if (listing.entriesLeftOut) {
        // Counts are matched to manifests by position, and any surplus on either side is ignored.
        // For example, with manifests [A, B] and counts [{3,1,0}], only A gets recorded counts; B
        // is counted from its own entries.
        for (qsizetype i = 0; i < listing.manifests.size() && i < listing.counts.size(); ++i) {
            const RunCounts &counts = listing.counts.at(i);
            m_leftOut.insert(listing.manifests.at(i).origin.file,
                             UndoManifestList::EntryCounts{qsizetype(counts.moved), qsizetype(counts.copied),
                                                           qsizetype(counts.sidecars)});
        }
    }
    m_folder = listing.manifests;
    rebuild();
    checkRefusals();
    emit manifestsChanged();
}

// This is the reverse of setFolderListing(): every run's counts are written down, and
// entriesLeftOut is always set to true. Feeding the result back still treats a run as header-only
// only if its entries are empty, because entriesLeftOut() checks that too.
ManifestListing UndoSheetView::folderListing() const
{
    ManifestListing listing;
    listing.manifests = m_folder;
    listing.entriesLeftOut = true;
    for (const UndoManifest &manifest : m_folder) {
        const UndoManifestList::EntryCounts counts = countsOf(manifest);
        listing.counts.append(RunCounts{counts.moved, counts.copied, counts.sidecars});
    }
    return listing;
}

bool UndoSheetView::entriesLeftOut(const UndoManifest &manifest) const
{
    // All three conditions are needed. A run with entries, or one made in memory with no file, is
    // counted from its entries even if its file has stored counts.
    return manifest.entries.isEmpty() && !manifest.origin.file.isEmpty() && m_leftOut.contains(manifest.origin.file);
}

UndoManifestList::EntryCounts UndoSheetView::countsOf(const UndoManifest &manifest) const
{
    return entriesLeftOut(manifest) ? m_leftOut.value(manifest.origin.file) : UndoManifestList::entryCounts(manifest);
}

// The header is captured by value, because m_folder and m_selected may change before the read
// finishes.
void UndoSheetView::loadEntries(const UndoManifest &header)
{
    auto *watcher = new QFutureWatcher<std::optional<UndoManifest>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, header] {
        const std::optional<UndoManifest> full = watcher->result();
        watcher->deleteLater();
        // The wait flag is read and cleared whether or not the read succeeds. A failed read
        // therefore drops the pending undo, and the run stays header-only, because m_leftOut is
        // left alone.
        const bool undoWaited = std::exchange(m_undoWaitsForEntries, false);
        if (!full) {
            m_importError = tr("Could not read %1 again — open the undo sheet again.")
                                .arg(QFileInfo(header.origin.file).fileName());
            rebuild();
            return;
        }
        // Only copies that are still header-only are replaced, so a listing that already holds
        // this file's entries is left untouched.
        for (UndoManifest &listed : m_folder) {
            if (listed.origin.file == header.origin.file && entriesLeftOut(listed))
                listed = *full;
        }
        m_leftOut.remove(header.origin.file);
        // The plan starts only if the picked run is still this header. If another row was picked
        // meanwhile, the entries are stored but nothing is planned.
        const bool picked = m_selected && m_selected->origin.file == header.origin.file && m_selected->entries.isEmpty();
        if (picked) {
            m_selected = *full;
            // startPlan() runs before rebuild(), so the footer shows "Checking…" instead of
            // "Reading this run's entries…".
            startPlan();
        }
        rebuild();
        emit manifestsChanged();
        if (picked && undoWaited && !m_selected->origin.foreign)
            emit undoRequested(*m_selected);
    });
    watcher->setFuture(UndoFileLoads::loadEntries(header));
}

// Rows are made in this order, and selectRow() and refreshRowNotes() look manifests up by the same
// index. For that reason, every change to m_folder or m_imported here is followed by rebuild().
QList<UndoManifest> UndoSheetView::allManifests() const
{
    return UndoManifestList::merged(m_folder, m_imported);
}

// A cancelled choice, or a drop with no local files, gives an empty list and starts no read.
void UndoSheetView::importFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    auto *watcher = new QFutureWatcher<QList<UndoFileLoads::ImportRead>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        applyRead(watcher->result());
        watcher->deleteLater();
    });
    // The destination goes with the paths, so each file is read and checked against the folder
    // this sheet lists.
    watcher->setFuture(UndoFileLoads::readImports(paths, m_destination));
}

void UndoSheetView::applyRead(const QList<UndoFileLoads::ImportRead> &results)
{
    // The banner keeps only the last problem. A successful read clears an earlier failure: [bad,
    // good] leaves no error shown, while [good, bad] shows the failure for bad.
    for (const UndoFileLoads::ImportRead &read : results) {
        const std::optional<UndoManifest> &manifest = read.manifest;
        if (!manifest) {
            m_importError = UndoManifestList::importErrorText(read.path);
            continue;
        }
        // One no undo may take (its destination is "/", the home folder ...)
        // is never listed, so it can never be picked.
        if (!read.refusal.isEmpty()) {
            m_importError = UndoManifestList::refusedImportText(read.path, read.refusal);
            continue;
        }
        m_importError.clear();
        // A foreign run whose undo would be refused is still listed and selectable, with its
        // reason shown and no UNDO button.
        if (!read.foreignRefusal.isEmpty())
            m_notOffered.insert(runKey(*manifest), refusedText(read.foreignRefusal));
        // A file that matches a header-only folder run selects that row instead of adding a
        // duplicate. pickListedTwin() sets m_selected and starts loading the entries itself.
        if (pickListedTwin(*manifest))
            continue;
        // Importing the same file twice lists it once, but it is still picked again.
        const bool known = std::any_of(m_imported.begin(), m_imported.end(), [&](const UndoManifest &m) {
            return UndoManifestList::sameManifest(m, *manifest);
        });
        if (!known)
            m_imported << *manifest;
        // After several files are read, the last one that was read successfully stays picked.
        m_selected = *manifest;
    }
    // This runs even when every read failed, which cancels and restarts the plan of the run
    // already picked.
    startPlan();
    rebuild();
    checkRefusals();
    // Once the scroll area has taken the new rows' height.
    QTimer::singleShot(0, this, &UndoSheetView::revealSelected);
    emit manifestsChanged();
}

QString UndoSheetView::notOfferedReason(const UndoManifest &manifest) const
{
    // An empty result means the run is offered, or that nothing has been found against it yet.
    return m_notOffered.value(runKey(manifest));
}

void UndoSheetView::startPlan()
{
    // Disconnecting means neither the finished nor the progress signal of the old watcher reaches
    // this sheet again, so a late result can never overwrite the new selection's state.
    if (m_planning) {
        m_planning->future().cancel();
        m_planning->disconnect(this);
        m_planning->deleteLater();
        m_planning = nullptr;
    }
    // With m_plan cleared, refreshFooter() shows "Checking…" and the undo click guard treats a
    // foreign run as unplanned.
    m_plan.reset();
    // No plan is made for an undone run. A header-only run gets its plan when loadEntries() calls
    // this again with the full manifest.
    if (!m_selected || m_selected->undoneAt || entriesLeftOut(*m_selected))
        return;
    auto *watcher = new QFutureWatcher<UndoPlan>(this);
    m_planning = watcher;
    // Each step reported by the plan redraws the footer's "N of M" counter.
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, &UndoSheetView::refreshFooter);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (watcher != m_planning)
            return;
        m_planning = nullptr;
        // A cancelled plan, or one that produced no result, leaves m_plan empty.
        if (!watcher->future().isCanceled() && watcher->future().resultCount() > 0)
            applyPlan(watcher->result());
    });
    watcher->setFuture(UndoFileLoads::planUndo(*m_selected));
}

void UndoSheetView::applyPlan(const UndoPlan &plan)
{
    // A plan for a manifest that is no longer picked is dropped.
    if (!m_selected || !plan.isOf(*m_selected))
        return;
    m_plan = plan;
    // The plan's verdict replaces anything checkRefusals() stored for this run, including clearing
    // an earlier refusal.
    const QString why = notOfferedText(plan);
    if (why.isEmpty())
        m_notOffered.remove(runKey(*m_selected));
    else
        m_notOffered.insert(runKey(*m_selected), why);
    // Only the notes and the footer are refreshed, not the rows, so focus and a press in progress
    // survive.
    refreshRowNotes();
    emit planReady();
}

void UndoSheetView::checkRefusals()
{
    // The list is copied into the handler, because the refusals come back in the order of this
    // snapshot, not of whatever the rows show when they arrive.
    const QList<UndoManifest> all = allManifests();
    if (all.isEmpty())
        return;
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, all] {
        const QStringList refusals = watcher->result();
        watcher->deleteLater();
        for (qsizetype i = 0; i < all.size() && i < refusals.size(); ++i) {
            const QString key = runKey(all.at(i));
            // The picked run's plan, once known, says more than this check.
            if (m_plan && m_selected && runKey(*m_selected) == key)
                continue;
            // An undone run shows no refusal note, and an empty refusal removes any note stored
            // before.
            if (refusals.at(i).isEmpty() || all.at(i).undoneAt)
                m_notOffered.remove(key);
            else
                m_notOffered.insert(key, refusedText(refusals.at(i)));
        }
        refreshRowNotes();
    });
    watcher->setFuture(UndoFileLoads::undoRefusals(all));
}

// The imported file is taken as the folder run only if both are this account's runs, the folder
// run is header-only, the headers match and the recorded counts equal the imported file's counts.
// For example, an import with 3 moved, 1 copied and 0 sidecars matches a header recorded as
// {3,1,0}, but not one recorded as {3,0,1}.
bool UndoSheetView::pickListedTwin(const UndoManifest &imported)
{
    if (imported.origin.foreign)
        return false;
    const UndoManifestList::EntryCounts counts = UndoManifestList::entryCounts(imported);
    for (const UndoManifest &listed : std::as_const(m_folder)) {
        if (listed.origin.foreign || !entriesLeftOut(listed) || !UndoManifestList::sameRunHeader(listed, imported))
            continue;
        const UndoManifestList::EntryCounts listedCounts = countsOf(listed);
        if (listedCounts.moved != counts.moved || listedCounts.copied != counts.copied
            || listedCounts.sidecars != counts.sidecars)
            continue;
        // The folder row is picked rather than adding the import, and its own file's entries are
        // read.
        m_selected = listed;
        loadEntries(listed);
        return true;
    }
    return false;
}

void UndoSheetView::revealSelected()
{
    // The picked run may sit below the rows in sight (several files imported
    // at once): scroll it into view once the new rows are laid out.
    if (!m_selected)
        return;
    // activate() lays out the new rows right away, so ensureWidgetVisible() sees their final
    // positions.
    m_rows->layout()->activate();
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        QWidget *row = m_rowsLayout->itemAt(i)->widget();
        // The picked row is found by the accessible description that makeRow() gives only to it.
        if (row && row->accessibleDescription() == tr("selected")) {
            m_rowsScroll->ensureWidgetVisible(row, 0, 0);
            return;
        }
    }
}

void UndoSheetView::chooseUndoFiles()
{
    DesktopSeams::FileRequest request;
    request.title = tr("Import Undo File");
    request.prompt = tr("Import Undo File");
    request.nameFilter = tr("JSON files (*.json)");
    request.multiple = true;
    // An empty choice imports nothing, because importFiles() returns on an empty list.
    importFiles(DesktopSeams::chooseOpenFiles(this, request));
}

// The index is a position in allManifests(), captured when the row was made.
void UndoSheetView::selectRow(int row)
{
    const QList<UndoManifest> all = allManifests();
    if (row < 0 || row >= all.size())
        return;
    m_selected = all.at(row);
    // Picking any row drops an undo that was waiting for the previous run's entries.
    m_undoWaitsForEntries = false;
    if (entriesLeftOut(*m_selected))
        loadEntries(*m_selected);
    startPlan();
    // The rows are made anew: keep the keyboard on the picked one.
    const bool hadFocus = m_rows->isAncestorOf(QApplication::focusWidget());
    rebuild();
    if (hadFocus) {
        // New rows sit at the same positions as the manifests, so the picked run's row is at index
        // row.
        if (QWidget *picked = m_rowsLayout->itemAt(row)->widget())
            picked->setFocus(Qt::OtherFocusReason);
    }
}

void UndoSheetView::dismissImportError()
{
    m_importError.clear();
    rebuild();
}

QWidget *UndoSheetView::makeRow(const UndoManifest &manifest, int index)
{
    // The match is by content, so a selection replaced by its fully read manifest still highlights
    // the same row.
    const bool selected = m_selected && UndoManifestList::sameManifest(*m_selected, manifest);
    const bool imported = std::any_of(m_imported.begin(), m_imported.end(), [&](const UndoManifest &m) {
        return UndoManifestList::sameManifest(m, manifest);
    });
    // The row's position is captured, and clicking it calls selectRow() with that position.
    auto *row = new ClickableRow([this, index] { selectRow(index); }, m_rows);
    row->setObjectName(QStringLiteral("runRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#runRow { background: #%1; border-left: 3px solid #%2; }")
                           .arg(selected ? QStringLiteral("111100") : QStringLiteral("0D0D0D"),
                                selected ? QStringLiteral("F5C518") : QStringLiteral("1E1E1E")));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(15, 12, 16, 12);
    column->setSpacing(4);

    // A name dated after now is suspect: marked, and listed after the
    // dated runs (someone else's run is marked in its title already).
    const QString label =
        (UndoManifestList::isDatedAfterNow(manifest) && !manifest.origin.foreign ? QStringLiteral("⚠ ") : QString())
        + UndoManifestList::runLabel(manifest);
    const UndoManifestList::EntryCounts counts = countsOf(manifest);
    // Every entry is an operation an undo reverses, the carried sidecars too.
    const QString ops = tr("%1 ops").arg(counts.operations());
    column->addLayout(makeRowTitle(manifest, label, ops, selected, imported, row));
    addRowPaths(manifest, imported, column, row);
    QStringList spoken;
    column->addLayout(makeRowCounts(manifest, &spoken, row));
    if (manifest.undoneAt)
        spoken << tr("undone");
    if (manifest.origin.foreign)
        spoken << tr("foreign");
    // This is kept on the row so applyRowNote() can rebuild the accessible name when a note
    // changes, without making the row again. For example, label L, "12 ops" and spoken ["10
    // moved", "2 copied"] give "L, 12 ops, 10 moved, 2 copied".
    row->setProperty("spokenBase", QStringLiteral("%1, %2%3%4").arg(label, ops, spoken.isEmpty() ? QString() : QStringLiteral(", "),
                                                                    spoken.join(QStringLiteral(", "))));
    applyRowNote(row, manifest);
    // revealSelected() searches for this exact text.
    row->setAccessibleDescription(selected ? tr("selected") : QString());
    return row;
}

QHBoxLayout *UndoSheetView::makeRowTitle(const UndoManifest &manifest, const QString &label, const QString &ops,
                                         bool selected, bool imported, QWidget *row)
{
    auto *title = new QHBoxLayout;
    QLabel *titleText = SheetParts::label(label, Theme::mono(12, Theme::semibold),
                                          selected ? QStringLiteral("F5C518") : QStringLiteral("E8E8E0"), row);
    // Someone else's run is titled by its file's name, shown whole: the
    // title breaks onto more lines rather than widening the row.
    if (manifest.origin.foreign) {
        // Plain text keeps a file name from being read as markup. The Ignored horizontal policy
        // stops the label's width from widening the row.
        titleText->setTextFormat(Qt::PlainText);
        titleText->setWordWrap(true);
        titleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    title->addWidget(titleText, manifest.origin.foreign ? 1 : 0);
    if (manifest.origin.foreign)
        title->addWidget(badge(tr("FOREIGN"), QStringLiteral("QLabel { color: #FF8C42; background: #1A0E04; border: 1px solid rgba(255,140,66,0.5); border-radius: 2px; padding: 2px 5px; }"), row));
    if (imported)
        title->addWidget(badge(tr("IMPORTED"), QStringLiteral("QLabel { color: #3D8B5E; background: #0A1A0A; border: 1px solid rgba(61,139,94,0.4); border-radius: 2px; padding: 2px 5px; }"), row));
    title->addStretch();
    title->addWidget(badge(ops, selected ? QStringLiteral("QLabel { color: #F5C518; background: #1C1A00; border: 1px solid rgba(245,197,24,0.3); border-radius: 2px; padding: 3px 7px; }")
                                         : QStringLiteral("QLabel { color: #707068; background: #1A1A1A; border: 1px solid #2A2A2A; border-radius: 2px; padding: 3px 7px; }"),
                           row));
    // The items so far are [title, FOREIGN?, IMPORTED?, stretch, ops], so count() - 2 is the
    // stretch. UNDONE lands after the badges and before the gap.
    if (manifest.undoneAt)
        title->insertWidget(title->count() - 2, badge(tr("UNDONE"), QStringLiteral("QLabel { color: #909088; background: #1A1A1A; border: 1px solid #2A2A2A; border-radius: 2px; padding: 2px 5px; }"), row));
    return title;
}

void UndoSheetView::addRowPaths(const UndoManifest &manifest, bool imported, QVBoxLayout *column, QWidget *row)
{
    const bool foreign = manifest.origin.foreign;
    QStringList lines;
    if (foreign) {
        // Someone else's run names every folder its undo works in, each
        // source folder on its own line, nothing shortened.
        const QStringList sources = manifest.sourceRoot.split(QLatin1Char('|'));
        for (const QString &source : sources)
            lines << QStringLiteral("SRC  ") + source;
    } else {
        lines << QStringLiteral("SRC  ") + manifest.sourceRoot;
    }
    lines << QStringLiteral("DEST ") + manifest.destRoot;
    for (const QString &line : std::as_const(lines)) {
        // An imported run names where its undo will work in full, before
        // anyone presses UNDO; the destination's own runs may be shortened.
        QLabel *path = nullptr;
        // These paths are wrapped in full as plain text. Only this account's own folder runs are
        // elided.
        if (imported || foreign) {
            path = new QLabel(line, row);
            path->setTextFormat(Qt::PlainText);
            path->setWordWrap(true);
        } else {
            path = new ElidedLabel(line, row);
        }
        path->setFont(Theme::mono(9));
        Theme::setTextColor(path, Color(QStringLiteral("707068")));
        column->addWidget(path);
    }
    // Filled by applyRowNote().
    auto *warning = SheetParts::label(QString(), Theme::mono(9), QStringLiteral("FF8C42"), row);
    // applyRowNote() finds this label by its object name.
    warning->setObjectName(QStringLiteral("rowNote"));
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    column->addWidget(warning);
}

// The method is const toward the sheet, but it rewrites the row's note label and accessible name.
void UndoSheetView::applyRowNote(QWidget *row, const UndoManifest &manifest) const
{
    QStringList notes;
    if (manifest.origin.foreign)
        notes << tr("⚠ Not written by this account's runs: undoing it shows what it would do and asks you first.");
    // Why the run is not offered, as its plan or the check of its folders says.
    const QString why = manifest.undoneAt ? QString() : m_notOffered.value(runKey(manifest));
    if (!why.isEmpty())
        notes << why;
    if (auto *note = row->findChild<QLabel *>(QStringLiteral("rowNote"))) {
        note->setText(notes.join(QLatin1Char('\n')));
        // The note takes no space when there is nothing to say.
        note->setVisible(!notes.isEmpty());
    }
    const QString base = row->property("spokenBase").toString();
    row->setAccessibleName(why.isEmpty() ? base : base + QStringLiteral(", ") + tr("not offered"));
}

void UndoSheetView::refreshRowNotes()
{
    // The rows stay (focus, a press under way); only their notes change.
    const QList<UndoManifest> all = allManifests();
    // The index pairing holds only while the rows match allManifests(). The trailing stretch item
    // has no widget and is skipped.
    for (int i = 0; i < all.size() && i < m_rowsLayout->count(); ++i) {
        if (QWidget *row = m_rowsLayout->itemAt(i)->widget())
            applyRowNote(row, all.at(i));
    }
    refreshFooter();
}

QHBoxLayout *UndoSheetView::makeRowCounts(const UndoManifest &manifest, QStringList *spoken, QWidget *row)
{
    const UndoManifestList::EntryCounts counts = countsOf(manifest);
    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    // A count of zero shows neither its icon nor its text, and adds nothing to the spoken text.
    if (counts.moved > 0) {
        QColor moved = Theme::accent();
        moved.setAlphaF(0.7);
        countRow->addWidget(new SymbolImage(QStringLiteral("arrow.right"), 9, moved, row));
        auto *text = SheetParts::label(tr("%1 moved").arg(counts.moved), Theme::mono(9), QStringLiteral("F5C518"), row);
        countRow->addWidget(text);
        *spoken << text->text();
    }
    if (counts.copied > 0) {
        countRow->addWidget(new SymbolImage(QStringLiteral("doc.on.doc"), 9, Theme::success(), row));
        auto *text = SheetParts::label(tr("%1 copied").arg(counts.copied), Theme::mono(9), QStringLiteral("3D8B5E"), row);
        countRow->addWidget(text);
        *spoken << text->text();
    }
    if (counts.sidecars > 0) {
        // "1 sidecar" is spelled out separately, so the plural is never applied to one.
        auto *text = SheetParts::label(counts.sidecars == 1 ? tr("1 sidecar") : tr("%1 sidecars").arg(counts.sidecars),
                                       Theme::mono(9), QStringLiteral("707068"), row);
        countRow->addWidget(text);
        *spoken << text->text();
    }
    countRow->addStretch();
    return countRow;
}

void UndoSheetView::rebuild()
{
    // The order matters: the rows come first, then the page, the banner and the footer, and the
    // drop zone last with the row count it needs.
    const QList<UndoManifest> all = allManifests();
    rebuildRows(all);
    m_body->setCurrentIndex(all.isEmpty() ? 0 : 1);

    m_errorBanner->setVisible(!m_importError.isEmpty());
    m_errorText->setText(m_importError);
    refreshFooter();
    refreshDropZone(!all.isEmpty());
}

void UndoSheetView::rebuildRows(const QList<UndoManifest> &all)
{
    // The run that keyboard focus stood on keeps it in its new row (picking a
    // run with Space lays every row out anew).
    int focusedRow = -1;
    // Focus is found by position, so if the list changed in between, the focus goes to whichever
    // run now sits at that index.
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (QWidget *w = m_rowsLayout->itemAt(i)->widget(); w && w->hasFocus())
            focusedRow = i;
    }
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The old row is hidden at once but deleted later, because rebuild() can run from
            // inside that row's own clicked signal through selectRow().
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < all.size(); ++i) {
        QWidget *row = makeRow(all.at(i), i);
        m_rowsLayout->addWidget(row);
        // Shown now, not once the layout gets round to it: a hidden row takes
        // no focus, and Tab pressed right after a pick went past the rows.
        if (m_rows->isVisible())
            row->show();
    }
    // The stretch keeps the rows at the top. It is removed again by the takeAt loop on the next
    // rebuild.
    m_rowsLayout->addStretch();
    if (focusedRow >= 0 && focusedRow < all.size()) {
        QWidget *row = m_rowsLayout->itemAt(focusedRow)->widget();
        row->show(); // a hidden widget takes no focus
        row->setFocus(Qt::OtherFocusReason);
    }
}

void UndoSheetView::refreshFooter()
{
    const bool hasSelection = m_selected.has_value();
    const bool undone = hasSelection && m_selected->undoneAt.has_value();
    const bool planned = hasSelection && m_plan.has_value();
    // A run with no stored reason counts as offered, as far as its refusals go.
    const QString why = hasSelection ? m_notOffered.value(runKey(*m_selected)) : QString();
    // Offered: this account's own run until its plan says it would reverse
    // nothing; someone else's only once its plan is known.
    const bool offered = hasSelection && !undone && why.isEmpty()
        && (planned || !m_selected->origin.foreign);
    m_footerCount->setVisible(hasSelection);
    m_footerNote->setVisible(hasSelection && !undone);
    m_footerHint->setVisible(!hasSelection);
    m_undo->setVisible(offered);
    Theme::setTextColor(m_footerCount, Color(why.isEmpty() ? QStringLiteral("E8E8E0") : QStringLiteral("FF8C42")));
    if (!hasSelection)
        return;
    const QString keptNote = tr("Files changed since sorting are left in place. Files replaced under Overwrite cannot "
                                "be restored.");
    // The footer text is chosen in a fixed order: undone, not offered, planned, entries still
    // being read, and otherwise the planning progress.
    if (undone) {
        m_footerCount->setText(tr("This run was undone already."));
    } else if (!why.isEmpty()) {
        m_footerCount->setText(tr("Nothing will be reversed."));
        m_footerNote->setText(why);
    } else if (planned) {
        const QString reversed = countedNoun(m_plan->reversible(), tr("operation")) + tr(" will be reversed");
        m_footerCount->setText(m_plan->skipped() > 0 ? reversed + tr(", %1 skipped").arg(m_plan->skipped())
                                                     : reversed);
        m_footerNote->setText(m_plan->skipped() > 0 ? tr("Skipped:\n%1").arg(skipReasonsText(*m_plan)) : keptNote);
    } else if (entriesLeftOut(*m_selected)) {
        m_footerCount->setText(tr("Reading this run's entries…"));
        m_footerNote->setText(keptNote);
    } else {
        // Progress counts entries checked so far against the picked run's entry count, and shows 0
        // before any progress has been reported.
        const int done = m_planning ? m_planning->progressValue() : 0;
        m_footerCount->setText(tr("Checking what the undo would do… %1 of %2")
                                   .arg(done)
                                   .arg(m_selected->entries.size()));
        m_footerNote->setText(keptNote);
    }
}

void UndoSheetView::refreshDropZone(bool hasRows)
{
    // The "zone" widget must exist; buildEmptyPage() creates it.
    auto *zone = findChild<QWidget *>(QStringLiteral("zone"));
    zone->setStyleSheet(m_dropTargeted ? QStringLiteral("#zone { background: rgba(28,26,0,0.5); border: 1.5px dashed #F5C518; border-radius: 6px; }")
                                       : QStringLiteral("#zone { border: 1.5px dashed #2A2A2A; border-radius: 6px; }"));
    m_emptyFirstLine->setText(m_dropTargeted ? tr("Drop to import") : tr("No undo files found in destination folder."));
    Theme::setTextColor(m_emptyFirstLine, m_dropTargeted ? Theme::accent() : Color(QStringLiteral("707068")));
    m_emptySecondLine->setVisible(!m_dropTargeted);
    if (auto *icon = zone->findChild<SymbolImage *>()) {
        icon->setSymbolName(m_dropTargeted ? QStringLiteral("arrow.down.circle.fill") : QStringLiteral("arrow.down.doc"));
        icon->setColor(m_dropTargeted ? Theme::accent() : Color(QStringLiteral("444440")));
    }
    // The overlay shows only over a list with rows. Over the empty page, the zone's own highlight
    // is used instead.
    m_dropOverlay->setVisible(m_dropTargeted && hasRows);
    if (m_dropOverlay->isVisible()) {
        // The overlay is not in a layout, so it is sized here to the list page inset by 20 px and
        // raised above the scroll area.
        m_dropOverlay->setGeometry(m_dropOverlay->parentWidget()->rect().adjusted(20, 20, -20, -20));
        m_dropOverlay->raise();
    }
}

void UndoSheetView::setDropTargeted(bool targeted)
{
    // Repeated drag events with the same state do not rebuild the rows.
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    rebuild();
}

void UndoSheetView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any drag carrying URLs is accepted; whether the files are undo files is decided when they
    // are read. A drag without URLs is refused, so it can never be dropped.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDropTargeted(true);
    }
}

void UndoSheetView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropTargeted(false);
    Sheet::dragLeaveEvent(event);
}

void UndoSheetView::dropEvent(QDropEvent *event)
{
    setDropTargeted(false);
    event->acceptProposedAction();
    // URLs that are not local files are dropped without a message.
    importDroppedUrls(event->mimeData()->urls());
}

void UndoSheetView::importDroppedUrls(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    importFiles(paths);
}

QString UndoSheetView::planSummaryText(const UndoPlan &plan)
{
    QStringList lines;
    // Reversible entries that are not removals are moves back. For example, 5 reversible entries
    // with 2 removals give 3 moves: "3 files go back into the folder listed below." when there is
    // only one write folder.
    const qsizetype moves = plan.reversible() - plan.removals();
    if (moves > 0)
        lines << (moves == 1 ? tr("1 file goes back into the folder listed below.")
                             : plan.writeFolders().size() == 1
                                 ? tr("%1 files go back into the folder listed below.").arg(moves)
                                 : tr("%1 files go back into the %2 folders listed below.")
                                       .arg(moves)
                                       .arg(plan.writeFolders().size()));
    // A file that goes back leaves the library: said, not only implied.
    if (moves > 0)
        lines << (moves == 1 ? tr("It leaves the library: it is moved out of %1.").arg(plan.root)
                             : tr("They leave the library: they are moved out of %1.").arg(plan.root));
    if (plan.removals() > 0)
        lines << (plan.removals() == 1 ? tr("1 copy is removed from %1.").arg(plan.root)
                                       : tr("%1 copies are removed from %2.").arg(plan.removals()).arg(plan.root));
    // A non-empty recordedRoot means the recorded destination is gone and the plan works in the
    // file's own folder instead.
    if (!plan.recordedRoot.isEmpty())
        lines << tr("The file names %1 as its destination, which no longer exists; the undo works in %2, the folder "
                    "it lies in.")
                     .arg(plan.recordedRoot, plan.root);
    if (plan.skipped() > 0)
        lines << (plan.skipped() == 1 ? tr("1 entry is skipped:\n%1").arg(skipReasonsText(plan))
                                      : tr("%1 entries are skipped:\n%2").arg(plan.skipped()).arg(skipReasonsText(plan)));
    // This line closes every summary, even when no other line comes before it.
    lines << tr("Anything that changed since is skipped too.");
    return lines.join(QLatin1Char('\n'));
}

QMessageBox *UndoSheetView::confirmForeignUndo(QWidget *parent, const UndoManifest &manifest, const UndoPlan &plan,
                                               std::function<void(const UndoManifest &, const UndoPlan &)> confirmed)
{
    // One question at a time: the one up stays.
    if (parent) {
        // Only direct children with this object name are checked, so a question already showing is
        // returned unchanged and no second one is opened.
        for (auto *open : parent->findChildren<QMessageBox *>(QStringLiteral("foreignUndoConfirmation"),
                                                               Qt::FindDirectChildrenOnly)) {
            if (open->isVisible())
                return open;
        }
    }
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Undo a run this account did not record?"),
                                tr("This undo file was not written by this account's runs. Undoing it does only "
                                   "this:"),
                                QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("foreignUndoConfirmation"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(planSummaryText(plan));
    QPushButton *cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // DestructiveRole puts the button with its platform's destructive placement.
    QPushButton *undo = box->addButton(tr("Undo Foreign Run"), QMessageBox::DestructiveRole);
    // Return presses Cancel, never the destructive button, even when it
    // has the keyboard focus.
    undo->setAutoDefault(false);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    const QStringList folders = plan.writeFolders();
    if (!folders.isEmpty()) {
        // The folders in full, one a line, wrapped anywhere; the list
        // scrolls, so the question and its buttons stay on the screen
        // however many folders there are.
        auto *list = new QPlainTextEdit(box);
        list->setObjectName(QStringLiteral("foreignUndoFolders"));
        list->setReadOnly(true);
        list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        list->setWordWrapMode(QTextOption::WrapAnywhere);
        list->setPlainText(folders.join(QLatin1Char('\n')));
        list->setAccessibleName(tr("Folders files go back into"));
        const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        // At most a third of the available screen height is used, or 300 px when no screen is
        // known.
        const int room = screen ? screen->availableGeometry().height() / 3 : 300;
        const int lineHeight = list->fontMetrics().lineSpacing();
        // For example, with a 16 px line and 5 folders, the wish is 6 × 16 + 12 = 108 px. With 100
        // folders it is 40 × 16 + 12 = 652 px, which is cut to the room and never below three
        // lines.
        const int wanted = int(std::min<qsizetype>(folders.size() + 1, 40)) * lineHeight + 12;
        list->setFixedHeight(std::clamp(wanted, 3 * lineHeight, std::max(room, 3 * lineHeight)));
        list->setMinimumWidth(420);
        // Between the texts and the buttons.
        auto *grid = qobject_cast<QGridLayout *>(box->layout());
        auto *buttons = box->findChild<QDialogButtonBox *>();
        if (grid && buttons) {
            // The button box moves down a row, so the list goes into column 1 of the freed row and
            // the buttons take the full width below it.
            grid->removeWidget(buttons);
            const int row = grid->rowCount();
            grid->addWidget(list, row, 1, 1, grid->columnCount() - 1);
            grid->addWidget(buttons, row + 1, 0, 1, grid->columnCount());
        }
    }
    // open() returns at once, and the answer arrives through buttonClicked. WA_DeleteOnClose frees
    // the box after the answer, and the lambda holds its own copies of the manifest and the plan.
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The sheet behind waits for the answer: nothing of it can be pressed,
    // also by an assistive tool, which the modality alone lets through.
    ControlHold::holdWhileShown(box);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [undo, manifest, plan, confirmed](QAbstractButton *clicked) {
                         if (clicked != undo)
                             return;
                         UndoManifest marked = manifest;
                         // Only the copy handed on is marked as confirmed; the caller's manifest
                         // stays unmarked. Cancel, Escape or closing the box never calls
                         // confirmed.
                         marked.origin.foreignConfirmed = true;
                         if (confirmed)
                             confirmed(marked, plan);
                     });
    box->open();
    return box;
}
