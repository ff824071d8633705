/*
 * Builds the right-hand options panel: a BASIC/ADVANCED tab bar over two pages of setting toggles,
 * a row of conflict-policy segments, IMG/OTHER file-type chips and a column of tool buttons. No
 * control paints its own new state on click; it only writes to the SettingsStore or raises a
 * WindowState flag. refresh() then repaints every control from the store, and it runs on each
 * settings change, each rename-rule change and each start or stop of the engine. addRow keeps a
 * map from setting to toggle and the original sub-label texts, which refresh uses to swap a "Not
 * applied" reason in and out. Turning on hashing for a large or uncounted library, and switching
 * to Overwrite, first go through confirm(), which keeps at most one window-modal question open.
 */
#include "OptionsPanel.h"

#include "AccentSwitch.h"
#include "Color.h"
#include "ExifTool.h"
#include "FlatButton.h"
#include "HelpDot.h"
#include "IconRegistry.h"
#include "KitAccessible.h"
#include "OptionToggle.h"
#include "OrganizerEngine.h"
#include "PanelParts.h"
#include "RenameRulesStore.h"
#include "SourceStore.h"
#include "Theme.h"
#include "WindowState.h"
#include "WrapRowLayout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every call in this file passes six hex digits without a leading '#', e.g. hex("FF4444") for the
// warning red.
QColor hex(const char *text)
{
    return Color(QString::fromLatin1(text));
}

// Rows (a tab's content, a header) stacked without spacing.
QVBoxLayout *pageLayout(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return v;
}

// The visible text is upper-cased while the accessible name keeps the title as given. A divider
// line sits under the label.
QWidget *sectionHeader(const QString &title)
{
    auto *header = new QWidget;
    QVBoxLayout *v = pageLayout(header);
    QLabel *text = plainLabel(title.toUpper(), Theme::mono(9, Theme::heavy, 1.5), Theme::textDim());
    text->setContentsMargins(10, 10, 10, 4);
    text->setAccessibleName(title);
    v->addWidget(text);
    v->addWidget(dividerLine());
    return header;
}

// Word wrap lets a long warning grow downwards instead of widening the column it sits in.
QLabel *warningLabel(const QString &text)
{
    QLabel *label = plainLabel(text, Theme::mono(9), hex("FF4444"));
    label->setWordWrap(true);
    return label;
}

// "Include" or "Conflict" with the "?" that opens its help text.
QWidget *labelWithHelp(const QString &label, const QString &help)
{
    auto *box = new QWidget;
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(plainLabel(label, Theme::mono(12, Theme::medium), hex("909088")));
    auto *dot = new HelpDot(help);
    dot->setAccessibleName(label + QStringLiteral(" help"));
    h->addWidget(dot);
    return box;
}

// Expanding horizontally and fixed vertically, so each tool button spans the column's width at a
// constant height.
FlatButton *toolButton(const QString &title)
{
    auto *button = new FlatButton(title);
    button->setFont(Theme::mono(11, Theme::heavy));
    button->setPadding(10, 7);
    button->setIconSize(QSize(10, 10));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// The icon is tinted with the same colour as the text. With accent set, text and icon take the
// accent colour and the border is the accent at half alpha. Otherwise the text is primary and the
// border is the strong border colour.
void paintToolButton(FlatButton *button, const QString &symbol, bool accent)
{
    const QColor text = accent ? Theme::accent() : Theme::textPrimary();
    button->setColors(text, Theme::inset(), accent ? withAlpha(Theme::accent(), 0.5) : Theme::borderStrong());
    button->setIcon(IconRegistry::icon(symbol, 10, text));
}

// refresh shows these texts in place of a row's own sub-label.
const QString movedReason = QStringLiteral("Not applied: originals are moved");
const QString noExifToolReason = QStringLiteral("Not applied: ExifTool not found");

} // namespace

// Moving originals outranks a missing ExifTool. For example, stripGPS with movesOriginals true and
// exifToolFound false gives movedReason. convertHEIC and syncFSDates depend only on
// movesOriginals, and every other setting gets no reason.
std::optional<QString> OptionsPanel::notAppliedReason(Setting setting, bool movesOriginals, bool exifToolFound)
{
    switch (setting) {
    case Setting::stripGPS:
    case Setting::stripAllMeta:
        if (movesOriginals)
            return movedReason;
        if (!exifToolFound)
            return noExifToolReason;
        return std::nullopt;
    case Setting::convertHEIC:
    case Setting::syncFSDates:
        if (movesOriginals)
            return movedReason;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The order matters: the tabs and both pages must exist before refresh() runs at the end, because
// refresh dereferences the pages, rows, segments, chips and tool buttons built here. Both pages
// are added to the layout, and refresh hides one of them.
OptionsPanel::OptionsPanel(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);

    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("optionsTabBar"));
    bar->setStyleSheet(QStringLiteral("#optionsTabBar{background:#111111;border:1px solid #2A2A2A;border-radius:3px;}"));
    auto *bh = new QHBoxLayout(bar);
    bh->setContentsMargins(1, 1, 1, 1);
    bh->setSpacing(0);
    // Both tabs get stretch factor 1, so they split the bar equally around the 1-pixel strip.
    const auto makeTab = [](const QString &title) {
        auto *tab = new FlatButton(title);
        KitAccessible::makeChoice(tab, KitAccessible::Choice::tab);
        tab->setFont(Theme::mono(11, Theme::heavy, 1.5));
        tab->setPadding(4, 8);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return tab;
    };
    m_basicTab = makeTab(QStringLiteral("BASIC"));
    m_advancedTab = makeTab(QStringLiteral("ADVANCED"));
    auto *strip = new QWidget;
    strip->setFixedWidth(1);
    strip->setStyleSheet(QStringLiteral("background:#2A2A2A;"));
    bh->addWidget(m_basicTab, 1);
    bh->addWidget(strip);
    bh->addWidget(m_advancedTab, 1);
    // A tab click only stores showAdvancedOptions. The page switch happens when the store's change
    // signal reaches refresh.
    connect(m_basicTab, &QAbstractButton::clicked, this, [this] { setShowAdvanced(false); });
    connect(m_advancedTab, &QAbstractButton::clicked, this, [this] { setShowAdvanced(true); });
    v->addWidget(bar);

    m_basicPage = buildBasic();
    m_advancedPage = buildAdvanced();
    v->addWidget(m_basicPage);
    v->addWidget(m_advancedPage);

    // The engine's running state is watched because refresh enables or disables DATE CORRECTION.
    // The rename rules are watched because refresh shows their enabled count.
    connect(m_context.settings, &SettingsStore::changed, this, &OptionsPanel::refresh);
    connect(m_context.renameRules, &RenameRulesStore::changed, this, &OptionsPanel::refresh);
    connect(m_context.engine, &OrganizerEngine::isRunningChanged, this, &OptionsPanel::refresh);
    // Paints the controls once from the current store values.
    refresh();
}

// Registers the row twice: in m_rows in creation order, and in m_rowBySetting for lookup and for
// refresh. The sub-label is remembered only when one is given, so refresh can put it back after a
// not-applied reason no longer holds.
OptionToggle *OptionsPanel::addRow(Setting setting, const QString &label, const std::optional<QString> &subLabel,
                                   const QString &help)
{
    auto *row = new OptionToggle(label, subLabel, help);
    m_rows.append(row);
    m_rowBySetting.insert(setting, row);
    if (subLabel)
        m_subLabels.insert(setting, *subLabel);
    // Three settings take a detour: computeHash may ask first, and the two strip settings switch
    // each other off. Every other setting is written straight to the store, and the row then shows
    // the stored value through refresh.
    connect(row, &OptionToggle::toggleRequested, this, [this, setting](bool on) {
        switch (setting) {
        case Setting::computeHash: requestHashing(on); break;
        case Setting::stripGPS: setStripGPS(on); break;
        case Setting::stripAllMeta: setStripAllMetadata(on); break;
        default: m_context.settings->setBool(setting, on); break;
        }
    });
    return row;
}

// The order of the addRow calls is the order shown on the page.
QWidget *OptionsPanel::buildBasic()
{
    auto *page = new QWidget;
    QVBoxLayout *v = pageLayout(page);
    v->addWidget(sectionHeader(QStringLiteral("Files")));
    v->addWidget(addRow(Setting::parseMonthWords, QStringLiteral("Fuzzy month names"),
                        QStringLiteral("Match 'Jan', 'January' etc."),
                        QStringLiteral("Brindell can recognise folder names like 'Jan', 'January', 'Enero' as month "
                                       "indicators when reading folder-based dates.")));
    v->addWidget(addRow(Setting::useExifImages, QStringLiteral("ExifTool for images"),
                        QStringLiteral("More accurate EXIF dates"),
                        QStringLiteral("Uses ExifTool (sudo apt install libimage-exiftool-perl) for reading EXIF "
                                       "data. Unlocks GPS stripping and date correction.")));
    v->addWidget(addRow(Setting::computeHash, QStringLiteral("Check for duplicates"), QStringLiteral("Found after sorting"),
                        QStringLiteral("Hashes every file (SHA-256) and, once the files are sorted, finds exact "
                                       "duplicates; near-duplicates too while pHash is on. Duplicates can be logged, "
                                       "skipped, or moved to a _Duplicates folder.")));
    v->addWidget(sectionHeader(QStringLiteral("Conversion")));
    v->addWidget(addRow(Setting::convertHEIC, QStringLiteral("Convert HEIC → JPEG"), QStringLiteral("Copies only"),
                        QStringLiteral("Automatically converts HEIC/HEIF copies to 92% quality JPEG after sorting, "
                                       "keeping their date and camera data. Built in: ExifTool is not needed. A run "
                                       "that moves originals converts nothing.")));
    // Every photo and video carries its sidecars, RAW or not.
    v->addWidget(addRow(Setting::moveSidecars, QStringLiteral("Copy .xmp sidecars"),
                        QStringLiteral("Of every photo and video"),
                        QStringLiteral("Sidecar files (.xmp, .pp3, .dop, .cos, .on1, .aae) named like a photo or video "
                                       "in its folder are copied beside its copy under its new name, whether OTHER "
                                       "files are included or not. With Strip GPS on only .xmp sidecars go, without "
                                       "their GPS; with Strip all metadata on none does. A run that moves originals "
                                       "moves them along with it. An undo removes the copies and brings moved ones "
                                       "back.")));
    v->addWidget(sectionHeader(QStringLiteral("Privacy")));
    v->addWidget(addRow(Setting::stripGPS, QStringLiteral("Strip GPS from copies"), QStringLiteral("Remove location data"),
                        QStringLiteral("Removes GPS latitude, longitude, altitude, and timestamp from copied files "
                                       "and their .xmp sidecars before they appear in the destination; other "
                                       "sidecars are not carried. Originals are not modified. Needs ExifTool: a photo "
                                       "whose GPS cannot be removed is not copied. A run that moves originals strips "
                                       "nothing.")));
    v->addWidget(addRow(Setting::stripAllMeta, QStringLiteral("Strip all metadata"),
                        QStringLiteral("Remove all EXIF/IPTC/XMP"),
                        QStringLiteral("Wipes all EXIF, IPTC, and XMP metadata from copies before they appear in "
                                       "the destination; sidecars are not carried. Use this before sharing photos "
                                       "publicly. Needs ExifTool: a photo that cannot be stripped is not copied. A "
                                       "run that moves originals strips nothing.")));
    v->addWidget(padded(dividerLine(), 0, 6, 0, 6));
    v->addWidget(buildConflictRow());
    // The warning points to Advanced because the IMG/OTHER chips exist only on the advanced page.
    // refresh shows it when both chips are off.
    m_basicWarning = warningLabel(QStringLiteral("Select at least one file type in Advanced"));
    m_basicWarning->setContentsMargins(10, 4, 10, 0);
    v->addWidget(m_basicWarning);
    return page;
}

// Sections are stacked top to bottom in call order. The file-type chips and their warning sit
// between the Files header and the moveOriginals row.
QWidget *OptionsPanel::buildAdvanced()
{
    auto *page = new QWidget;
    QVBoxLayout *v = pageLayout(page);
    v->addWidget(sectionHeader(QStringLiteral("Near-duplicates")));
    v->addWidget(addRow(Setting::usePerceptualHash, QStringLiteral("Near-duplicate (pHash)"),
                        QStringLiteral("Visual similarity detection"),
                        QStringLiteral("Perceptual hash comparison finds photos that look nearly identical even if the "
                                       "file bytes differ (different compression, slight crop).")));
    v->addWidget(sectionHeader(QStringLiteral("Sync")));
    v->addWidget(addRow(Setting::syncFSDates, QStringLiteral("Sync FS dates"), QStringLiteral("Shoot date → file date"),
                        QStringLiteral("Sets each copy's file modification date to the shoot date chosen for it. EXIF "
                                       "is not changed. A run that moves originals changes no dates.")));
    v->addWidget(addRow(Setting::resumeRun, QStringLiteral("Resume interrupted run"),
                        QStringLiteral("Skip already-copied files"),
                        QStringLiteral("If the last run into this destination was interrupted or cancelled, Brindell "
                                       "skips the files it already copied or moved there.")));
    v->addWidget(sectionHeader(QStringLiteral("Storage")));
    v->addWidget(addRow(Setting::storageIsNetwork, QStringLiteral("NAS storage mode"),
                        QStringLiteral("Optimised for network volumes"),
                        QStringLiteral("Uses optimised batch reading for SMB/NFS network attached storage. Reduces "
                                       "timeout errors on slow network volumes.")));
    v->addWidget(sectionHeader(QStringLiteral("Files")));
    v->addWidget(buildFileTypes());
    m_advancedWarning = warningLabel(QStringLiteral("Select at least one type"));
    m_advancedWarning->setContentsMargins(10, 0, 10, 4);
    v->addWidget(m_advancedWarning);
    // This setting also drives refresh: while it is on, the Strip GPS, Strip all metadata, Convert
    // HEIC and Sync FS dates rows show the "originals are moved" reason instead of their
    // sub-labels.
    v->addWidget(addRow(Setting::moveOriginals, QStringLiteral("Move originals when reliable"), std::nullopt,
                        QStringLiteral("When a strong date source is found (EXIF, filename), the original is moved "
                                       "instead of copied. Files with uncertain dates are not moved: they stay where "
                                       "they are, and no copy is made of them.")));
    v->addWidget(addRow(Setting::keepRawJpegPairs, QStringLiteral("Keep RAW + JPEG pairs"), std::nullopt,
                        QStringLiteral("Counts RAW+JPEG pairs (same name, same folder) and reports them in the log. "
                                       "Each file is dated on its own, so a pair shares a folder when both files "
                                       "carry the same date.")));
    v->addWidget(addRow(Setting::verifyAfterCopy, QStringLiteral("Verify copy integrity"), std::nullopt,
                        QStringLiteral("After each copy, compares SHA-256 hashes to confirm a bit-perfect copy.")));
    v->addWidget(padded(dividerLine(), 0, 2, 0, 2));
    v->addWidget(buildToolsRow());
    return page;
}

// Each segment stores its policy only through selectConflictPolicy. refresh paints the selected
// segment by matching its text value against the stored policy.
QWidget *OptionsPanel::buildConflictRow()
{
    // The segments stand beside the label, or below it at the right end in
    // a column too narrow for both.
    auto *row = new QWidget;
    auto *h = new WrapRowLayout(6, 6, row);
    h->setContentsMargins(10, 0, 10, 0);
    h->addWidget(labelWithHelp(QStringLiteral("Conflict"),
                               QStringLiteral("What happens when a file already exists at the destination.\n\n"
                                              "Rename: adds a number suffix (safest).\n"
                                              "Skip: leaves the existing file.\n"
                                              "Overwrite: replaces it (destructive).")));
    h->addStretch();
    auto *group = new QWidget;
    auto *segments = new QHBoxLayout(group);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(4);
    const QList<QPair<QString, ConflictPolicy>> list{{QStringLiteral("Rename"), ConflictPolicy::rename},
                                                     {QStringLiteral("Skip"), ConflictPolicy::skip},
                                                     {QStringLiteral("Overwrite"), ConflictPolicy::overwrite}};
    for (const auto &[label, policy] : list) {
        auto *segment = new FlatButton(label);
        KitAccessible::makeChoice(segment, KitAccessible::Choice::segment);
        segment->setPadding(8, 4);
        // Not checkable, so a click never toggles a checked state of its own. Selection exists
        // only as the stored policy.
        segment->setCheckable(false);
        // The init-capture copies the policy value into the lambda, because a structured binding
        // cannot be captured by name before C++20.
        connect(segment, &QAbstractButton::clicked, this, [this, policy = policy] { selectConflictPolicy(policy); });
        // m_segments keeps the pairs in Rename, Skip, Overwrite order for conflictSegment and
        // refresh.
        m_segments.append({policy, segment});
        segments->addWidget(segment);
    }
    h->addWidget(group);
    return row;
}

// Each chip reads the stored value and writes its negation, so a click flips the setting whatever
// the chip currently shows. Nothing stops both chips from being off; refresh then shows the
// warnings instead.
QWidget *OptionsPanel::buildFileTypes()
{
    auto *row = new QWidget;
    auto *h = new WrapRowLayout(6, 6, row);
    h->setContentsMargins(10, 4, 10, 4);
    h->addWidget(labelWithHelp(QStringLiteral("Include"), QStringLiteral("Choose which file types to include in the sort.")));
    h->addStretch();
    auto *group = new QWidget;
    auto *chips = new QHBoxLayout(group);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    const auto makeChip = [this, chips](const QString &label, Setting setting) {
        auto *chip = new FlatButton(label);
        KitAccessible::makeChoice(chip, KitAccessible::Choice::toggle);
        chip->setPadding(12, 5);
        connect(chip, &QAbstractButton::clicked, this,
                [this, setting] { m_context.settings->setBool(setting, !m_context.settings->boolValue(setting)); });
        chips->addWidget(chip);
        return chip;
    };
    m_imagesChip = makeChip(QStringLiteral("IMG"), Setting::includeImages);
    m_otherChip = makeChip(QStringLiteral("OTHER"), Setting::includeOther);
    h->addWidget(group);
    return row;
}

// Each button only sets its WindowState flag to true. This panel never clears the flag.
QWidget *OptionsPanel::buildToolsRow()
{
    auto *tools = new QWidget;
    auto *v = new QVBoxLayout(tools);
    v->setContentsMargins(10, 4, 10, 4);
    v->setSpacing(3);
    const auto add = [this, v](const QString &title, WindowState::Flag flag) {
        FlatButton *button = toolButton(title);
        connect(button, &QAbstractButton::clicked, this, [this, flag] { m_context.state->setFlag(flag, true); });
        v->addWidget(button);
        return button;
    };
    m_presets = add(QStringLiteral("PRESETS"), WindowState::Flag::showPresetsSheet);
    m_renameRules = add(QStringLiteral("RENAME RULES"), WindowState::Flag::showRenameRules);
    m_wizard = add(QStringLiteral("SETUP WIZARD"), WindowState::Flag::showWizard);
    m_dateCorrection = add(QStringLiteral("DATE CORRECTION"), WindowState::Flag::showDateCorrector);
    // Three buttons get a fixed look here. RENAME RULES is painted in refresh instead, because its
    // accent follows the enabled rule count.
    paintToolButton(m_presets, QStringLiteral("square.and.arrow.down"), false);
    paintToolButton(m_wizard, QStringLiteral("wand.and.stars"), false);
    paintToolButton(m_dateCorrection, QStringLiteral("clock.badge.checkmark"), false);
    return tools;
}

// Returns nullptr for a setting that has no row.
OptionToggle *OptionsPanel::optionRow(Setting setting) const
{
    return m_rowBySetting.value(setting);
}

// A linear scan over the three pairs. Returns nullptr for a policy that has no segment.
FlatButton *OptionsPanel::conflictSegment(ConflictPolicy policy) const
{
    for (const auto &[p, segment] : m_segments) {
        if (p == policy)
            return segment;
    }
    return nullptr;
}

void OptionsPanel::setShowAdvanced(bool advanced)
{
    m_context.settings->setBool(Setting::showAdvancedOptions, advanced);
}

// Turning hashing off, or storing true while it is already on, goes straight to the store.
// Enabling asks first when the estimate exceeds hashWarningFileCount, or when there is no count
// (no estimate, or fileCount 0) but a source is set. For example, no estimate and no sources gives
// count 0 with an empty first path, so hashing is enabled without asking. A zero count with a
// source chosen asks, using the uncounted wording.
void OptionsPanel::requestHashing(bool on)
{
    SettingsStore *settings = m_context.settings;
    if (!on || settings->boolValue(Setting::computeHash)) {
        settings->setBool(Setting::computeHash, on);
        return;
    }
    const std::optional<RunEstimate> &estimate = m_context.state->estimate();
    const qint64 count = estimate ? estimate->fileCount : 0;
    const bool ask = count > hashWarningFileCount || (count == 0 && !m_context.sources->firstSourcePath().isEmpty());
    if (!ask) {
        settings->setBool(Setting::computeHash, true);
        return;
    }
    // Without a count there is no figure to give: only how the time grows.
    const QString message =
        count > 0 ? QStringLiteral("Hashing 50,000+ files can add 1–3 hours. Consider leaving this off for large "
                                   "libraries.")
                  : QStringLiteral("Hashing adds time that grows with the library's size, and this library has not "
                                   "been counted yet. Consider leaving this off for large libraries.");
    // The callback captures only the store pointer. If the question is declined, nothing is
    // written and the stored value stays off.
    confirm(QStringLiteral("SHA-256 Hashing on Large Library?"), message, QStringLiteral("Enable Anyway"),
            [settings] { settings->setBool(Setting::computeHash, true); });
}

// Enabling one strip option switches the other off, so at most one of them is on. Switching one
// off leaves the other as it is.
void OptionsPanel::setStripGPS(bool on)
{
    m_context.settings->setBool(Setting::stripGPS, on);
    if (on)
        m_context.settings->setBool(Setting::stripAllMeta, false);
}

// The mirror of setStripGPS: turning all-metadata stripping on clears GPS stripping.
void OptionsPanel::setStripAllMetadata(bool on)
{
    m_context.settings->setBool(Setting::stripAllMeta, on);
    if (on)
        m_context.settings->setBool(Setting::stripGPS, false);
}

// Only a switch into Overwrite from another policy asks. Rename and Skip, or re-selecting
// Overwrite while it is already stored, are written directly. Policies are compared and stored as
// their text values.
void OptionsPanel::selectConflictPolicy(ConflictPolicy policy)
{
    SettingsStore *settings = m_context.settings;
    const bool already = settings->textValue(Setting::conflictPolicy) == textValue(ConflictPolicy::overwrite);
    if (policy != ConflictPolicy::overwrite || already) {
        settings->setText(Setting::conflictPolicy, textValue(policy));
        return;
    }
    confirm(QStringLiteral("Overwrite Existing Files?"),
            QStringLiteral("OVERWRITE replaces existing files permanently. This cannot be undone. Consider using "
                           "Rename to keep both copies."),
            QStringLiteral("Use Overwrite"),
            [settings] { settings->setText(Setting::conflictPolicy, textValue(ConflictPolicy::overwrite)); });
}

// While the box stored in m_confirmation is still open, any new request is dropped, and its
// onConfirm never runs.
void OptionsPanel::confirm(const QString &title, const QString &message, const QString &confirmText,
                           const std::function<void()> &onConfirm)
{
    if (m_confirmation)
        return; // one question at a time; the open one stays
    // Parenting to the top-level window makes the box modal to that window only. WA_DeleteOnClose
    // frees it once it closes.
    auto *box = new QMessageBox(window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // Plain-text format keeps titles and messages from being read as rich text.
    box->setTextFormat(Qt::PlainText);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *destructive = box->addButton(confirmText, QMessageBox::DestructiveRole);
    // The confirming button's text uses the theme's error colour to mark it as destructive.
    destructive->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::error().name()));
    // Return and Esc both keep the old value; only a deliberate press stores it.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // finished fires on every close: Cancel, Esc or the close button. onConfirm runs only when the
    // destructive button was the one clicked. The lambda holds its own copy of onConfirm, so the
    // caller's std::function may be gone by then.
    connect(box, &QMessageBox::finished, this, [box, destructive, onConfirm] {
        if (box->clickedButton() == destructive)
            onConfirm();
    });
    m_confirmation = box;
    // open() returns at once rather than blocking as exec() would. The answer arrives later
    // through finished.
    box->open();
}

// Repaints everything from the stores and the engine, and can run any number of times: tabs and
// page visibility, toggle states and sub-labels, conflict segments, chips and warnings, the
// rename-rules button and the date-correction button.
void OptionsPanel::refresh()
{
    SettingsStore *settings = m_context.settings;

    const bool advanced = settings->boolValue(Setting::showAdvancedOptions);
    // A selected tab gets dark text on a yellow fill and border; an unselected one gets grey text
    // on transparent. The accessible description and chosen state carry the selection for
    // assistive tools.
    const auto paintTab = [](FlatButton *tab, bool selected) {
        if (selected)
            tab->setColors(hex("0A0A0A"), hex("F5C518"), hex("F5C518"));
        else
            tab->setColors(hex("909088"), Qt::transparent, Qt::transparent);
        tab->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        KitAccessible::setChosen(tab, selected);
    };
    paintTab(m_basicTab, !advanced);
    paintTab(m_advancedTab, advanced);
    m_basicPage->setVisible(!advanced);
    m_advancedPage->setVisible(advanced);

    const bool moves = settings->boolValue(Setting::moveOriginals);
    // ExifTool is looked up on every refresh, so the reasons follow its presence at the time of
    // each repaint.
    const bool exifToolFound = exifToolCommand().has_value();
    // Example: with moveOriginals on, the Convert HEIC row reads "Not applied: originals are
    // moved" in the warning colour. Once it is off, it shows "Copies only" again from m_subLabels.
    // The switch's accessible description carries the same text.
    for (auto it = m_rowBySetting.cbegin(); it != m_rowBySetting.cend(); ++it) {
        OptionToggle *row = it.value();
        row->setOn(settings->boolValue(it.key()));
        if (!row->subLabelWidget())
            continue;
        const std::optional<QString> reason = notAppliedReason(it.key(), moves, exifToolFound);
        row->subLabelWidget()->setText(reason.value_or(m_subLabels.value(it.key())));
        Theme::setTextColor(row->subLabelWidget(), reason ? Theme::warning() : Theme::textDim());
        row->toggleSwitch()->setAccessibleDescription(reason.value_or(m_subLabels.value(it.key())));
    }

    // If the stored text matches none of the three policies, no segment is painted as selected.
    const QString policy = settings->textValue(Setting::conflictPolicy);
    for (const auto &[p, segment] : m_segments) {
        const bool selected = textValue(p) == policy;
        segment->setFont(Theme::mono(10, selected ? Theme::heavy : Theme::medium));
        // The selected segment is filled red for Overwrite and yellow for Rename or Skip.
        // Unselected segments stay near-black.
        const QColor fill = !selected ? hex("161616") : p == ConflictPolicy::overwrite ? hex("FF4444") : hex("F5C518");
        segment->setColors(selected ? hex("0A0A0A") : hex("707068"), fill, fill);
        segment->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        KitAccessible::setChosen(segment, selected);
    }

    const auto paintChip = [](FlatButton *chip, bool on) {
        chip->setFont(Theme::mono(10, on ? Theme::heavy : Theme::medium));
        const QColor fill = on ? hex("F5C518") : hex("161616");
        chip->setColors(on ? hex("0A0A0A") : hex("606060"), fill, fill);
        chip->setAccessibleDescription(on ? QStringLiteral("included") : QStringLiteral("not included"));
        KitAccessible::setChosen(chip, on);
    };
    const bool images = settings->boolValue(Setting::includeImages);
    const bool other = settings->boolValue(Setting::includeOther);
    paintChip(m_imagesChip, images);
    paintChip(m_otherChip, other);
    // Both warnings follow the same condition, so the one on whichever page is visible shows it.
    m_basicWarning->setVisible(!images && !other);
    m_advancedWarning->setVisible(!images && !other);

    // Example: three enabled rules give "RENAME RULES (3)" in the accent colour. With none
    // enabled, the plain title and plain colours are used.
    const int rules = m_context.renameRules->enabledCount();
    m_renameRules->setText(rules > 0 ? QStringLiteral("RENAME RULES (%1)").arg(rules) : QStringLiteral("RENAME RULES"));
    paintToolButton(m_renameRules, QStringLiteral("pencil.and.list.clipboard"), rules > 0);

    // A date correction rewrites files in place: never while a run copies
    // and hashes them.
    const bool running = m_context.engine->isRunning();
    m_dateCorrection->setEnabled(!running);
    // An empty string clears the tooltip once no run is in progress.
    m_dateCorrection->setToolTip(running ? QStringLiteral("Not available while a run is in progress") : QString());
}
