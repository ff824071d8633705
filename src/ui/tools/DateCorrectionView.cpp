/*
 * Runs the sheet that shifts the EXIF dates of the photos in one or more folders by a whole number
 * of hours, through a DateShiftService that runs the shift and keeps a record of an unfinished
 * one. Controls and service signals only set members such as the days, hours, typed path, record
 * state and running flag, and each change ends in refresh(). refresh() rebuilds each section's
 * text, colours and visibility from those members. A photo count runs off the main thread through
 * the service's runWalk and posts its results back, guarded by a shared generation counter so that
 * only the latest count lands. A status is shown only when its targets match the folders the sheet
 * would process now.
 */
#include "DateCorrectionView.h"

#include "Color.h"
#include "DesktopSeams.h"
#include "ElidedLabel.h"
#include "ExifTool.h"
#include "FlatButton.h"
#include "FlowLayout.h"
#include "KitAccessible.h"
#include "IconRegistry.h"
#include "SheetParts.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The most names the unfinished shift's text lists before "and N more".
constexpr int listedNames = 12;
// The list of files not shifted: the lines it shows before it scrolls, and
// the room around them (frame, margins and a horizontal scroll bar).
constexpr int maxProblemLines = 6;
constexpr int problemListInset = 14;

// Section titles: heavy 9-point mono with the given letter spacing and colour.
QLabel *heading(const QString &text, qreal spacing, const QString &hex, QWidget *parent)
{
    return SheetParts::label(text, Theme::mono(9, Theme::heavy, spacing), hex, parent);
}

// A label that wraps, so a long text grows the sheet's height instead of its width.
QLabel *wrapped(const QString &text, const QFont &font, const QString &hex, QWidget *parent)
{
    QLabel *label = SheetParts::label(text, font, hex, parent);
    label->setWordWrap(true);
    return label;
}

// The square "-" and "+" buttons of the day and hour steppers; the accessible name gives assistive
// technology more than the bare sign.
FlatButton *stepButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new FlatButton(text, parent);
    button->setLabelFont(16, Theme::heavy);
    button->setColors(Theme::accent(), Color(QStringLiteral("1A1A1A")), Theme::borderStrong());
    button->setPadding(0, 0);
    button->setFixedSize(28, 28);
    button->setAccessibleName(name);
    return button;
}

// A box with the warning look: "1A0F00" inside an orange outline.
QWidget *warningBox(const QString &name, QWidget *parent)
{
    // The ID selector built from the object name styles only this box, so its border and
    // background do not spread to the labels inside it; WA_StyledBackground lets a plain QWidget
    // paint a style-sheet background.
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#%1 { background: #1A0F00; border: 1px solid rgba(255,140,0,0.4); "
                                      "border-radius: 4px; }").arg(name));
    return box;
}

// Gives stepper values an explicit sign: 3 becomes "+3", while -3 stays "-3" and 0 stays "0".
QString signedValue(int value)
{
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

// A vertical layout with no margins and the given spacing, used for stacked labels.
QVBoxLayout *column(int spacing)
{
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// "a.jpg, b.jpg and 3 more".
QString nameList(const QStringList &names)
{
    // Example: 15 names give the first 12 joined by commas, then " and 3 more"; 12 names or fewer
    // are listed whole.
    const QStringList shown = names.mid(0, listedNames);
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > listedNames)
        text += QStringLiteral(" and %1 more").arg(names.size() - listedNames);
    return text;
}

} // namespace

// The count generation lives in a shared pointer because background walks keep their own copy of
// it and may still read it after the sheet is destroyed.
DateCorrectionView::DateCorrectionView(const QStringList &sources, QWidget *parent)
    : Sheet(parent)
    , m_sources(sources)
    , m_runner(ExifDateShift::runExifToolInto)
    , m_exifToolAvailable([] { return exifToolCommand().has_value(); })
    , m_countGeneration(std::make_shared<std::atomic<int>>(0))
    , m_service(DateShiftService::instance())
{
    setWindowTitle(tr("Date Correction"));
    setMinimumSize(minimumSheetSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the body scrolls: the header and footer keep their place, and the body takes all extra
    // height (stretch 1).
    layout->addWidget(buildHeader());
    layout->addWidget(SheetParts::divider(this));
    layout->addWidget(buildBody(), 1);
    layout->addWidget(SheetParts::divider(this));
    layout->addWidget(buildFooter());
    // connectService wires controls made by the builders above, so it must come after them.
    connectService();
    if (m_service->isRunning()) {
        // A shift started from an earlier opening is still going: the sheet
        // shows its folders, where its progress and result belong.
        QStringList targets;
        if (const std::optional<ExifDateShift::Request> running = m_service->currentRequest()) {
            targets = running->targets;
            showTargets(targets);
        }
        setStatus(tr("Another date shift is still running — wait for it to end."), true, false, targets);
    } else {
        // With nothing running, the service is asked to check for an unfinished shift's record;
        // its answer arrives later through recordInspected and sets the unfinished box.
        m_service->inspectRecord();
    }
    // refresh fills every section from the members before the first show; startCount then begins
    // counting the photos of the initial targets.
    refresh();
    startCount();
    // Its own size, not two thirds of the screen's height at most.
    resize(sizeHint());
}

DateCorrectionView::~DateCorrectionView()
{
    // Moving the shared counter on makes any count still running or queued stale, so it stops
    // early and never calls into this sheet.
    ++*m_countGeneration;
}

QSize DateCorrectionView::sizeHint() const
{
    // The scroll area's own hint can fall short of the body's real height. The shortfall is added:
    // if the scroll area hints 200 pixels and the body needs 350, the sheet asks for 150 more. It
    // never asks for less than the base hint.
    QSize hint = Sheet::sizeHint().expandedTo(minimumSheetSize);
    const QWidget *body = m_scroll->widget();
    // The width left for the body once a vertical scroll bar takes its room; word-wrapped labels
    // need a width to report their height.
    const int bodyWidth = hint.width() - m_scroll->verticalScrollBar()->sizeHint().width();
    const int bodyHeight = body->hasHeightForWidth() ? body->heightForWidth(bodyWidth) : body->sizeHint().height();
    hint.rheight() += std::max(0, bodyHeight - m_scroll->sizeHint().height());
    return hint;
}

QWidget *DateCorrectionView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    QVBoxLayout *texts = column(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new SymbolImage(QStringLiteral("clock.badge.checkmark"), 18, Theme::accent(), header));
    titleRow->addWidget(SheetParts::label(tr("DATE CORRECTION"), Theme::system(18, Theme::heavy),
                                          QStringLiteral("F5C518"), header));
    titleRow->addStretch();
    texts->addLayout(titleRow);
    texts->addWidget(wrapped(tr("Fix timezone errors or clock drift by shifting EXIF dates on all photos in a folder."),
                             Theme::mono(11), QStringLiteral("909088"), header));
    row->addLayout(texts, 1);
    m_close = SheetParts::closeButton(header);
    row->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

QScrollArea *DateCorrectionView::buildBody()
{
    m_scroll = new QScrollArea(this);
    // widgetResizable makes the body follow the viewport's width; with the horizontal bar off,
    // wrapped labels wrap instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("body"));
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(20, 20, 20, 20);
    sections->setSpacing(20);
    sections->addWidget(buildWarning(body));
    sections->addWidget(buildUnfinishedBox(body));
    sections->addLayout(buildTarget(body));
    sections->addWidget(SheetParts::divider(body));
    sections->addLayout(buildShift(body));
    sections->addWidget(buildStatus(body));
    // The stretch keeps the sections packed at the top when the sheet is taller than its content.
    sections->addStretch();
    m_scroll->setWidget(body);
    return m_scroll;
}

QWidget *DateCorrectionView::buildWarning(QWidget *body)
{
    QWidget *warning = warningBox(QStringLiteral("warning"), body);
    auto *row = new QHBoxLayout(warning);
    row->setContentsMargins(10, 10, 10, 10);
    row->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 11, Color(QStringLiteral("FF8C00")),
                                   warning), 0, Qt::AlignTop);
    QVBoxLayout *texts = column(3);
    texts->addWidget(SheetParts::label(tr("WRITES TO ORIGINAL FILES"), Theme::mono(10, Theme::heavy),
                                       QStringLiteral("FF8C00"), warning));
    // A dry run copies nothing: only a sort in copy mode, or a backup, leaves
    // copies that the shift does not touch.
    texts->addWidget(wrapped(tr("This tool modifies EXIF dates in-place using ExifTool: the files in the target "
                                "folder are overwritten (their file times are kept). It starts on your destination, "
                                "the sorted copies. Before using it on originals, sort them in copy mode or back "
                                "them up, so you have copies."),
                             Theme::mono(10), QStringLiteral("C8A060"), warning));
    row->addLayout(texts, 1);
    return warning;
}

QWidget *DateCorrectionView::buildUnfinishedBox(QWidget *body)
{
    // Hidden until a record check finds an unfinished shift or a shift running elsewhere;
    // refreshUnfinished decides what the box shows.
    m_unfinished = warningBox(QStringLiteral("unfinished"), body);
    auto *box = new QVBoxLayout(m_unfinished);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(8);
    box->addWidget(SheetParts::label(tr("UNFINISHED SHIFT"), Theme::mono(10, Theme::heavy), QStringLiteral("FF8C00"),
                                     m_unfinished));
    m_unfinishedText = wrapped(QString(), Theme::mono(10), QStringLiteral("C8A060"), m_unfinished);
    box->addWidget(m_unfinishedText);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_finish = SheetParts::accentButton(tr("FINISH SHIFT"), 11, 14, 7, m_unfinished);
    m_forget = new FlatButton(tr("FORGET IT"), m_unfinished);
    m_forget->setLabelFont(11, Theme::regular);
    m_forget->setColors(Color(QStringLiteral("707068")), Qt::transparent, Theme::borderStrong());
    buttons->addWidget(m_finish);
    buttons->addWidget(m_forget);
    buttons->addStretch();
    box->addLayout(buttons);
    m_unfinished->hide();
    return m_unfinished;
}

QVBoxLayout *DateCorrectionView::buildTarget(QWidget *body)
{
    QVBoxLayout *target = column(8);
    target->addWidget(heading(tr("TARGET FOLDER"), 2, QStringLiteral("909088"), body));
    target->addWidget(buildSourceLines(body));
    // Shown instead of the source list when there are no sources and no typed path.
    m_noTarget = SheetParts::label(tr("No destination set — enter or browse for the folder to correct."),
                                   Theme::mono(10), QStringLiteral("707068"), body);
    m_noTarget->setWordWrap(true);
    target->addWidget(m_noTarget);
    auto *pathRow = new QHBoxLayout;
    m_path = new QLineEdit(body);
    m_path->setPlaceholderText(tr("Or enter a different path…"));
    // The placeholder vanishes once text is typed, so the same words also serve as the accessible
    // name.
    m_path->setAccessibleName(tr("Or enter a different path…"));
    m_path->setFont(Theme::mono(10));
    m_path->setStyleSheet(QStringLiteral("QLineEdit { color: #E8E8E0; background: #141414; border: 1px solid #2A2A2A; "
                                         "border-radius: 3px; padding: 6px; }"));
    pathRow->addWidget(m_path, 1);
    m_browse = new FlatButton(tr("Browse"), body, FlatButton::Kind::Quiet);
    m_browse->setLabelFont(10, Theme::regular);
    m_browse->setColors(Theme::accent(), Qt::transparent, Qt::transparent);
    pathRow->addWidget(m_browse);
    target->addLayout(pathRow);
    return target;
}

QWidget *DateCorrectionView::buildSourceLines(QWidget *body)
{
    // The rows live in a widget of their own, whose layout fillSourceLines empties and refills
    // whenever the sources change.
    m_sourceLines = new QWidget(body);
    auto *lines = new QVBoxLayout(m_sourceLines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    fillSourceLines();
    return m_sourceLines;
}

void DateCorrectionView::fillSourceLines()
{
    // Empties the layout first. Each row is a nested layout whose icon and label are deleted with
    // it, and the "+ N more" label is a plain widget item.
    auto *lines = static_cast<QVBoxLayout *>(m_sourceLines->layout());
    while (QLayoutItem *item = lines->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *inner = row->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    // At most three folders get a row; five sources give three rows and "+ 2 more…".
    for (int i = 0; i < std::min<int>(3, m_sources.size()); ++i) {
        auto *row = new QHBoxLayout;
        row->addWidget(new SymbolImage(QStringLiteral("folder.fill"), 10, Theme::accent(), m_sourceLines));
        auto *path = new ElidedLabel(m_sources.at(i), m_sourceLines);
        path->setFont(Theme::mono(10));
        Theme::setTextColor(path, Theme::textPrimary());
        row->addWidget(path, 1);
        lines->addLayout(row);
    }
    if (m_sources.size() > 3)
        lines->addWidget(SheetParts::label(QStringLiteral("+ %1 more…").arg(m_sources.size() - 3), Theme::mono(9),
                                           QStringLiteral("707068"), m_sourceLines));
}

void DateCorrectionView::showTargets(const QStringList &targets)
{
    // Nothing changes when there are no targets, or when the sheet already processes exactly these
    // folders.
    if (targets.isEmpty() || ExifDateShift::sameTargets(targets, sourcesToProcess()))
        return;
    // The targets are the sheet's own sources, which only a typed path can hide, so clearing the
    // path brings them back.
    if (ExifDateShift::sameTargets(targets, m_sources)) {
        m_path->clear();
        return;
    }
    // A single folder goes into the path field, and its textChanged starts a recount.
    if (targets.size() == 1) {
        m_path->setText(targets.first());
        return;
    }
    // Several folders replace the source list. Clearing a non-empty path emits textChanged, which
    // schedules the recount; with an empty path nothing is emitted, so the recount is scheduled
    // here.
    m_sources = targets;
    fillSourceLines();
    if (m_path->text().isEmpty())
        scheduleCount();
    else
        m_path->clear();
}

bool DateCorrectionView::statusBelongsHere() const
{
    // A status with no targets, such as a missing ExifTool, belongs under any target; otherwise
    // its folders must match those processed now.
    return m_statusTargets.isEmpty() || ExifDateShift::sameTargets(m_statusTargets, sourcesToProcess());
}

QVBoxLayout *DateCorrectionView::buildShift(QWidget *body)
{
    QVBoxLayout *shift = column(12);
    shift->addWidget(heading(tr("DATE SHIFT"), 2, QStringLiteral("909088"), body));
    auto *steppers = new QHBoxLayout;
    steppers->setSpacing(20);
    // The sheet opens on the shift, the one thing it needs before it can
    // run: its first control is the days' "-".
    FlatButton *fewerDays = nullptr;
    steppers->addLayout(
        buildStepper(tr("DAYS"), &m_dayValue, body, [this](int delta) { stepDays(delta); }, &fewerDays));
    setInitialFocus(fewerDays);
    steppers->addLayout(buildStepper(tr("HOURS"), &m_hourValue, body, [this](int delta) { stepHours(delta); }));
    steppers->addStretch();
    steppers->addLayout(buildTotal(body));
    shift->addLayout(steppers);
    shift->addWidget(heading(tr("QUICK SET"), 1.5, QStringLiteral("707068"), body));
    shift->addWidget(buildQuickSet(body));
    return shift;
}

QVBoxLayout *DateCorrectionView::buildStepper(const QString &label, QLabel **value, QWidget *body,
                                              const std::function<void(int)> &step, FlatButton **minusOut)
{
    QVBoxLayout *stepper = column(6);
    stepper->addWidget(heading(label, 1.5, QStringLiteral("707068"), body));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The accessible names read "Fewer days" or "More hours", from the lower-cased label.
    FlatButton *minus = stepButton(QStringLiteral("-"), tr("Fewer %1").arg(label.toLower()), body);
    *value = SheetParts::label(QStringLiteral("0"), Theme::mono(18, Theme::heavy), QStringLiteral("E8E8E0"), body);
    (*value)->setFixedWidth(50);
    (*value)->setAlignment(Qt::AlignCenter);
    FlatButton *plus = stepButton(QStringLiteral("+"), tr("More %1").arg(label.toLower()), body);
    row->addWidget(minus);
    row->addWidget(*value);
    row->addWidget(plus);
    stepper->addLayout(row);
    // The step callback is copied into each lambda, so the buttons keep working after buildStepper
    // returns.
    connect(minus, &QAbstractButton::clicked, this, [step] { step(-1); });
    // Only the days' stepper asks for its "-" button, to give it the initial focus.
    if (minusOut)
        *minusOut = minus;
    connect(plus, &QAbstractButton::clicked, this, [step] { step(1); });
    return stepper;
}

QVBoxLayout *DateCorrectionView::buildTotal(QWidget *body)
{
    QVBoxLayout *total = column(4);
    QLabel *title = heading(tr("TOTAL SHIFT"), 1.5, QStringLiteral("707068"), body);
    title->setAlignment(Qt::AlignRight);
    total->addWidget(title);
    m_total = SheetParts::label(QString(), Theme::mono(14, Theme::heavy), QStringLiteral("555550"), body);
    m_total->setAlignment(Qt::AlignRight);
    total->addWidget(m_total);
    return total;
}

QWidget *DateCorrectionView::buildQuickSet(QWidget *body)
{
    // The buttons flow onto a second row when the sheet is narrow, so every
    // one of them stays in sight.
    auto *quickSet = new QWidget(body);
    quickSet->setObjectName(QStringLiteral("quickSet"));
    auto *flow = new FlowLayout(quickSet, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // quickSetHours and m_quickButtons share an index: refreshShift lights the button at i when
    // the total equals quickSetHours.at(i).
    for (int hours : quickSetHours) {
        auto *button = new FlatButton(ExifDateShift::quickSetLabel(hours), quickSet);
        button->setLabelFont(10, Theme::semibold);
        button->setPadding(10, 5);
        button->setCheckable(true);
        // One of a set of choices, lit while the shift is its own; its press
        // action sets the shift as a click does.
        KitAccessible::makeChoice(button, KitAccessible::Choice::segment);
        flow->addWidget(button);
        m_quickButtons << button;
        connect(button, &QAbstractButton::clicked, this, [this, hours] { applyQuickSet(hours); });
    }
    return quickSet;
}

QWidget *DateCorrectionView::buildStatus(QWidget *body)
{
    m_status = new QWidget(body);
    m_status->setObjectName(QStringLiteral("status"));
    QVBoxLayout *status = column(6);
    m_status->setLayout(status);
    status->addWidget(SheetParts::divider(m_status));
    auto *row = new QHBoxLayout;
    m_statusIcon = new QLabel(m_status);
    row->addWidget(m_statusIcon, 0, Qt::AlignTop);
    m_statusLabel = wrapped(QString(), Theme::mono(10), QStringLiteral("909088"), m_status);
    row->addWidget(m_statusLabel, 1);
    status->addLayout(row);
    m_bar = new QProgressBar(m_status);
    // The 0–1000 range shows progress to three decimals: a fraction of 0.375 sets the bar to 375.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->setAccessibleName(tr("Shift progress"));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: #1E1E1E; border: none; } "
                                        "QProgressBar::chunk { background: #F5C518; }"));
    status->addWidget(m_bar);
    // Read-only list of the files a shift left alone or failed on; NoWrap keeps one entry per line
    // and scrolls sideways for long names.
    m_problemList = new QPlainTextEdit(m_status);
    m_problemList->setReadOnly(true);
    m_problemList->setAccessibleName(tr("Files not shifted"));
    m_problemList->setFont(Theme::mono(10));
    m_problemList->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_problemList->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #C0C0B8; background: #0D0D0D; "
                                                "border: 1px solid #1E1E1E; border-radius: 3px; }"));
    status->addWidget(m_problemList);
    m_appliedNote = wrapped(QString(), Theme::mono(10), QStringLiteral("FF8C00"), m_status);
    status->addWidget(m_appliedNote);
    return m_status;
}

QWidget *DateCorrectionView::buildFooter()
{
    QHBoxLayout *row = nullptr;
    QWidget *footer = SheetParts::footer(this, &row);
    QVBoxLayout *counts = column(2);
    // A long path of a missing folder is shortened in the middle, never
    // widening the sheet.
    m_countText = new ElidedLabel(QString(), footer);
    m_countText->setFont(Theme::mono(10));
    Theme::setTextColor(m_countText, Color(QStringLiteral("707068")));
    m_passedOverText = SheetParts::label(QString(), Theme::mono(9), QStringLiteral("555550"), footer);
    m_passedOverText->setWordWrap(true);
    counts->addWidget(m_countText);
    counts->addWidget(m_passedOverText);
    // The counts go in at position 0, ahead of anything the footer's row already holds, and take
    // its spare width.
    row->insertLayout(0, counts, 1);
    m_cancel = new FlatButton(tr("CANCEL"), footer);
    m_cancel->setLabelFont(11, Theme::regular);
    m_cancel->setPadding(14, 9);
    m_cancel->setColors(Color(QStringLiteral("707068")), Qt::transparent, Theme::borderStrong());
    row->addWidget(m_cancel);
    m_apply = new FlatButton(tr("APPLY SHIFT"), footer, FlatButton::Kind::Primary);
    m_apply->setFont(Theme::system(12, Theme::heavy, 1));
    m_apply->setPadding(20, 9);
    m_apply->setIcon(IconRegistry::icon(QStringLiteral("clock.badge.checkmark"), 11, Theme::background()));
    m_apply->setIconSize(QSize(11, 11));
    row->addWidget(m_apply);
    return footer;
}

void DateCorrectionView::connectService()
{
    // CANCEL, "✕" and Escape (rejected) all end in dismissRequested.
    connect(m_close, &QAbstractButton::clicked, this, &DateCorrectionView::dismissRequested);
    connect(m_cancel, &QAbstractButton::clicked, this, &DateCorrectionView::dismissRequested);
    connect(this, &QDialog::rejected, this, &DateCorrectionView::dismissRequested);
    connect(m_browse, &QAbstractButton::clicked, this, &DateCorrectionView::browseTargetFolder);
    connect(m_apply, &QAbstractButton::clicked, this, &DateCorrectionView::applyShift);
    connect(m_finish, &QAbstractButton::clicked, this, &DateCorrectionView::finishUnfinishedShift);
    connect(m_forget, &QAbstractButton::clicked, this, &DateCorrectionView::forgetUnfinishedShift);
    // Each edit of the path restarts this single-shot timer, so a burst of typing is counted once,
    // recountDelayMs after the last key.
    m_recount = new QTimer(this);
    m_recount->setSingleShot(true);
    m_recount->setInterval(recountDelayMs);
    connect(m_recount, &QTimer::timeout, this, &DateCorrectionView::startCount);
    // While the target is missing, this timer counts again after missingRecheckMs. Each count that
    // still finds it missing restarts the timer, so the sheet notices when the folder appears.
    m_recheck = new QTimer(this);
    m_recheck->setSingleShot(true);
    m_recheck->setInterval(missingRecheckMs);
    connect(m_recheck, &QTimer::timeout, this, &DateCorrectionView::startCount);
    connect(m_path, &QLineEdit::textChanged, this, &DateCorrectionView::scheduleCount);
    connect(m_service, &DateShiftService::started, this, &DateCorrectionView::onStarted);
    connect(m_service, &DateShiftService::progress, this, &DateCorrectionView::onProgress);
    connect(m_service, &DateShiftService::finished, this, &DateCorrectionView::onFinished);
    connect(m_service, &DateShiftService::recordInspected, this, &DateCorrectionView::onRecordInspected);
    connect(m_service, &DateShiftService::forgotten, this, &DateCorrectionView::onForgotten);
}

QStringList DateCorrectionView::sourcesToProcess() const
{
    // A typed path takes precedence over the sources and goes through targetPath before use.
    if (!m_path->text().isEmpty())
        return {ExifDateShift::targetPath(m_path->text())};
    return m_sources;
}

QString DateCorrectionView::statusText() const
{
    // These accessors report what a user sees: text that is hidden counts as empty.
    return m_status->isHidden() || m_statusLabel->isHidden() ? QString() : m_statusLabel->text();
}

QString DateCorrectionView::problemsText() const
{
    return m_problemList->isHidden() ? QString() : m_problems.join(QLatin1Char('\n'));
}

QString DateCorrectionView::countText() const
{
    return m_countText->text();
}

QString DateCorrectionView::passedOverText() const
{
    return m_passedOverText->text();
}

QString DateCorrectionView::unfinishedShiftText() const
{
    return m_unfinished->isHidden() ? QString() : m_unfinishedText->text();
}

bool DateCorrectionView::canApply() const
{
    // A record of an unfinished shift, or a shift running in another window, blocks a new shift
    // until it ends, is finished or is forgotten.
    const bool recordInTheWay = m_recordState == RecordState::unfinished || m_recordState == RecordState::elsewhere;
    // Apply needs all of these: a nonzero shift, no shift running here, a free engine, no record
    // in the way, at least one target, a target that exists, and not the same shift just applied
    // to the same folders.
    return totalHours() != 0 && !m_running && !m_engineBusy && !recordInTheWay && !sourcesToProcess().isEmpty()
        && m_missingTarget.isEmpty() && !alreadyApplied();
}

bool DateCorrectionView::alreadyApplied() const
{
    // Asks the service whether the last shift had these targets and this amount; a zero shift
    // never counts as applied.
    return totalHours() != 0 && m_service->wasAppliedLast({sourcesToProcess(), totalHours()});
}

QString DateCorrectionView::alreadyAppliedText() const
{
    if (!alreadyApplied())
        return {};
    return tr("Already applied: these photos were shifted by %1. Applying it again would shift them twice; "
              "change the amount or the folder to shift again.")
        .arg(ExifDateShift::signedHours(totalHours()));
}

void DateCorrectionView::stepDays(int delta)
{
    // Days stay within -365..365 and hours within -23..23; a step past a bound leaves the value at
    // the bound.
    m_days = std::clamp(m_days + delta, -365, 365);
    refresh();
}

void DateCorrectionView::stepHours(int delta)
{
    m_hours = std::clamp(m_hours + delta, -23, 23);
    refresh();
}

void DateCorrectionView::applyQuickSet(int hours)
{
    // Integer division truncates toward zero, so days and hours share the amount's sign: 30 gives
    // 1 day and 6 hours, and -30 gives -1 day and -6 hours.
    m_hours = hours % 24;
    m_days = hours / 24;
    refresh();
}

void DateCorrectionView::browseTargetFolder()
{
    DesktopSeams::FolderRequest request;
    const QString folder = DesktopSeams::chooseFolder(this, request);
    // An empty result leaves the path as it is.
    if (!folder.isEmpty())
        m_path->setText(folder);
}

void DateCorrectionView::setEngineBusy(bool busy)
{
    // Set from outside while the engine is busy; it disables APPLY and FINISH SHIFT without
    // dimming APPLY.
    m_engineBusy = busy;
    refresh();
}

bool DateCorrectionView::startShift(const ExifDateShift::Request &request)
{
    // Both failures show a warning with no targets, so it shows under any target, and they emit
    // shiftFinished as an ended shift would.
    if (!m_exifToolAvailable()) {
        setStatus(tr("ExifTool is not installed — no file was changed. Install it with: "
                     "sudo apt install libimage-exiftool-perl"),
                  false, true);
        emit shiftFinished();
        return false;
    }
    // start returns false while another shift runs; on success the service's started signal
    // reaches onStarted.
    if (!m_service->start(request, m_runner)) {
        setStatus(tr("Another date shift is still running — wait for it to end."), false, true);
        emit shiftFinished();
        return false;
    }
    return true;
}

void DateCorrectionView::applyShift()
{
    // APPLY on a shift already applied explains why instead of doing nothing. That text equals the
    // applied note, which refreshStatus then hides as a repeat.
    if (alreadyApplied() && !m_running) {
        setStatus(alreadyAppliedText(), false, true, sourcesToProcess());
        emit shiftFinished();
        return;
    }
    if (canApply())
        startShift({sourcesToProcess(), totalHours()});
}

void DateCorrectionView::finishUnfinishedShift()
{
    if (m_recordState == RecordState::unfinished && !m_running && !m_engineBusy) {
        // Its progress and result are shown under its own folders.
        showTargets(m_record.targets);
        startShift({m_record.targets, m_record.totalHours});
    }
}

void DateCorrectionView::forgetUnfinishedShift()
{
    // The service answers through forgotten, which onForgotten handles.
    if (m_recordState == RecordState::unfinished && !m_running)
        m_service->forgetRecord();
}

void DateCorrectionView::onStarted()
{
    // Clears the last result; the status takes the running request's targets, so its progress
    // shows only under those folders.
    m_progress = 0;
    m_problems.clear();
    const std::optional<ExifDateShift::Request> running = m_service->currentRequest();
    setStatus(QString(), true, false, running ? running->targets : QStringList());
}

void DateCorrectionView::onProgress(const ExifDateShift::Progress &progress)
{
    // A shift of zero files counts as complete rather than dividing by zero; 30 files done out of
    // 120 gives 0.25.
    m_progress = progress.total > 0 ? double(progress.done) / progress.total : 1.0;
    setStatus(QStringLiteral("%1/%2 — %3").arg(progress.done).arg(progress.total).arg(progress.fileName), true, false,
              m_statusTargets);
}

void DateCorrectionView::onFinished(const ExifDateShift::Report &report)
{
    using Status = ExifDateShift::Report::Status;
    m_progress = 1.0;
    m_problems.clear();
    // Problems are listed in a fixed order: read-only files, skipped folders, skipped photos,
    // passed-over files, then failures.
    for (const QString &name : report.readOnly)
        m_problems << tr("Read-only, left unchanged: %1").arg(name);
    for (const QString &name : report.skippedFolders)
        m_problems << tr("Skipped, its folder changed during the shift: %1").arg(name);
    for (const QString &name : report.skippedPhotos)
        m_problems << tr("Skipped, the photo changed during the shift: %1").arg(name);
    m_problems << ExifDateShift::passedOverLines(report.passedOver);
    for (const QString &name : report.failed)
        m_problems << tr("Failed: %1").arg(name);
    // The success colour needs a finished shift that updated every one of at least one file and
    // passed over none; an empty folder or any leftover shows the warning colour.
    const bool clean = report.status == Status::finished && report.counts.total() > 0
        && report.counts.updated == report.counts.total() && report.passedOver.isEmpty();
    setStatus(ExifDateShift::reportMessage(report), false, !clean, report.targets);
    // A finished shift leaves no record; a stopped one is inspected again so the unfinished box
    // can offer to shift the rest.
    if (report.status == Status::finished)
        m_recordState = RecordState::none;
    else
        m_service->inspectRecord(); // what is left waits in the record
    refresh();
    emit shiftFinished();
}

void DateCorrectionView::onRecordInspected(const ExifDateShift::RecordCheck &check)
{
    using State = ExifDateShift::RecordCheck::State;
    // A busy record while this process's service runs belongs to the sheet's own shift and is not
    // in the way; otherwise another window holds it.
    if (check.state == State::busy)
        m_recordState = m_service->isRunning() ? RecordState::none : RecordState::elsewhere;
    else
        m_recordState = check.state == State::unfinished ? RecordState::unfinished : RecordState::none;
    m_record = check.record;
    refresh();
    emit recordChecked();
}

void DateCorrectionView::onForgotten(bool ok, const QString &error)
{
    if (ok) {
        m_recordState = RecordState::none;
        refresh();
    } else {
        // On failure the record state is kept, so the box and its buttons stay.
        setStatus(tr("The unfinished shift could not be forgotten: %1").arg(error), false, true);
    }
}

void DateCorrectionView::setStatus(const QString &text, bool running, bool failed, const QStringList &targets)
{
    m_statusText = text;
    m_statusTargets = targets;
    m_running = running;
    m_failed = failed;
    refresh();
    // The reveal runs once the current event is handled, after this refresh has shown or hidden
    // the status widgets.
    QTimer::singleShot(0, this, &DateCorrectionView::revealStatus);
}

void DateCorrectionView::revealStatus()
{
    // Scrolls as little as brings the whole status area into sight; one
    // taller than the view shows its top.
    if (m_status->isHidden())
        return;
    // The body takes its new height first (its layout, then the scroll area).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QRect area(m_status->mapTo(m_scroll->widget(), QPoint(0, 0)), m_status->size());
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // lowest is the scroll value that puts the area's bottom at the viewport's bottom.
    const int lowest = area.bottom() + 1 - m_scroll->viewport()->height();
    // Example with a 300-pixel viewport and a status area from 500 to 599: lowest is 300. A scroll
    // value of 0 becomes 300, with the area at the bottom, and 550 becomes 500, with it at the
    // top.
    bar->setValue(lowest > area.top() ? area.top() : std::clamp(bar->value(), lowest, area.top()));
}

void DateCorrectionView::scheduleCount()
{
    // The count of the earlier target no longer holds, nor whether it was
    // there.
    ++*m_countGeneration;
    // The footer shows no count and no missing folder until the new count reports.
    m_fileCount = 0;
    m_passedOver = {};
    m_missingTarget.clear();
    m_recheck->stop();
    refresh();
    // Restarting the timer debounces: only the last of several quick changes starts a walk.
    m_recount->start();
}

void DateCorrectionView::setMissingTarget(const QString &missing)
{
    m_missingTarget = missing;
    if (missing.isEmpty())
        m_recheck->stop();
    else
        m_recheck->start();
    refresh();
}

void DateCorrectionView::startCount()
{
    QPointer<DateCorrectionView> self(this);
    const QStringList targets = sourcesToProcess();
    const std::shared_ptr<std::atomic<int>> generation = m_countGeneration;
    // Each count takes a fresh generation value. Any later scheduleCount, startCount or the
    // destructor moves the counter on, and this walk becomes stale.
    const int mine = ++*generation;
    m_service->runWalk([self, targets, generation, mine] {
        // Checked between steps so a superseded walk, or one during application shutdown, stops
        // early; collectPhotos gets the same check.
        const auto stale = [&] { return generation->load() != mine || DateShiftService::isQuitting(); };
        // Whether the target is there is told at once, before the count of
        // a large folder ends.
        const QString missing = ExifDateShift::firstMissingFolder(targets);
        if (stale())
            return;
        // Results are posted to qApp's thread and checked again there: the QPointer is null once
        // the sheet is destroyed, and a newer generation wins.
        QMetaObject::invokeMethod(qApp, [self, missing, generation, mine] {
            if (self && generation->load() == mine)
                self->setMissingTarget(missing);
        }, Qt::QueuedConnection);
        const ExifDateShift::Collection photos = ExifDateShift::collectPhotos(targets, stale);
        if (stale())
            return;
        // photos is copied into the lambda, since the walk's locals end when it returns.
        QMetaObject::invokeMethod(qApp, [self, photos, generation, mine] {
            if (!self || generation->load() != mine)
                return;
            self->m_fileCount = int(photos.files.size());
            self->m_passedOver = photos.passedOver;
            self->refresh();
            emit self->countFinished();
        }, Qt::QueuedConnection);
    });
}

void DateCorrectionView::refresh()
{
    // Each part rebuilds one section from the members, so calling refresh again after any change
    // is harmless.
    refreshShift();
    refreshUnfinished();
    refreshStatus();
    refreshFooter();
}

void DateCorrectionView::refreshShift()
{
    const int total = totalHours();
    m_dayValue->setText(signedValue(m_days));
    m_dayValue->setAccessibleName(tr("Days: %1").arg(signedValue(m_days)));
    m_hourValue->setText(signedValue(m_hours));
    m_hourValue->setAccessibleName(tr("Hours: %1").arg(signedValue(m_hours)));
    m_total->setText(ExifDateShift::shiftDescription(total));
    m_total->setAccessibleName(tr("Total shift: %1").arg(m_total->text()));
    Theme::setTextColor(m_total, Color(total == 0 ? QStringLiteral("555550") : QStringLiteral("F5C518")));
    QColor border = Theme::accent();
    border.setAlphaF(0.4);
    for (int i = 0; i < m_quickButtons.size(); ++i) {
        // A button is lit only when the total equals its amount; setChecked carries that to
        // assistive technology, and the colours swap to show it.
        const bool lit = total == quickSetHours.at(i);
        m_quickButtons.at(i)->setChecked(lit);
        m_quickButtons.at(i)->setColors(lit ? Theme::background() : Theme::accent(),
                                        lit ? Theme::accent() : Color(QStringLiteral("141414")), border);
    }
    // A typed path hides both the source list and the no-target note.
    m_sourceLines->setVisible(m_path->text().isEmpty() && !m_sources.isEmpty());
    m_noTarget->setVisible(m_path->text().isEmpty() && m_sources.isEmpty());
}

void DateCorrectionView::refreshUnfinished()
{
    // A record's buttons hide while a shift runs, the finishing one included; FINISH SHIFT also
    // waits for a free engine.
    const bool unfinished = m_recordState == RecordState::unfinished && !m_running;
    m_unfinished->setVisible(unfinished || m_recordState == RecordState::elsewhere);
    m_finish->setVisible(unfinished);
    m_forget->setVisible(unfinished);
    m_finish->setEnabled(unfinished && !m_engineBusy);
    if (m_recordState == RecordState::elsewhere) {
        m_unfinishedText->setText(tr("A date shift is running in another Brindell window. Wait for it to end "
                                     "before you start one here."));
        return;
    }
    if (!unfinished)
        return;
    QStringList shifted;
    // Lists only the done-map entries that isDone confirms, by their shown names, sorted.
    for (auto it = m_record.done.cbegin(); it != m_record.done.cend(); ++it) {
        if (m_record.isDone(it.key()))
            shifted << ExifDateShift::shownName(it.key(), m_record.targets);
    }
    shifted.sort();
    QString text = tr("A shift by %1 of %2 stopped after %3 of %4 files (started %5). FINISH SHIFT shifts the "
                      "files it has not shifted yet; no file is shifted twice. FORGET IT leaves every file as it "
                      "is now.")
                       .arg(ExifDateShift::signedHours(m_record.totalHours), m_record.targets.join(QStringLiteral(", ")))
                       .arg(m_record.doneCount())
                       .arg(m_record.photoCount)
                       .arg(m_record.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    if (!shifted.isEmpty())
        text += QLatin1Char('\n') + tr("Already shifted: %1").arg(nameList(shifted));
    m_unfinishedText->setText(text);
}

void DateCorrectionView::refreshStatus()
{
    // A result of a shift of other folders than the target shown is not
    // shown; while that shift runs, the sheet says only that it runs.
    const bool own = statusBelongsHere();
    // The area shows while any shift runs, even one of other folders; a result shows only when it
    // belongs here.
    const bool shown = m_running || (own && !m_statusText.isEmpty());
    const QString applied = m_running ? QString() : alreadyAppliedText();
    // The note repeats nothing the status line already says.
    m_appliedNote->setText(applied);
    // The applied note is dropped when the status line already shows the same text.
    m_appliedNote->setVisible(!applied.isEmpty() && !(shown && applied == m_statusText));
    m_status->setVisible(shown || !applied.isEmpty());
    m_bar->setVisible(m_running);
    m_bar->setValue(int(m_progress * 1000));
    if (!own)
        m_statusLabel->setText(tr("A date shift of %1 is running — wait for it to end.")
                                   .arg(m_statusTargets.join(QStringLiteral(", "))));
    else
        m_statusLabel->setText(m_running && m_statusText.isEmpty() ? tr("Processing…") : m_statusText);
    m_statusLabel->setVisible(shown);
    // isVisibleTo asks about the label within m_status, so the icon follows it even while the
    // status area itself is hidden.
    m_statusIcon->setVisible(m_statusLabel->isVisibleTo(m_status));
    const QColor color = m_running ? Color(QStringLiteral("909088")) : m_failed ? Theme::warning() : Theme::success();
    Theme::setTextColor(m_statusLabel, color);
    m_statusIcon->setPixmap(IconRegistry::pixmap(m_running  ? QStringLiteral("clock")
                                                 : m_failed ? QStringLiteral("exclamationmark.triangle.fill")
                                                            : QStringLiteral("checkmark.circle.fill"),
                                                 10, color));
    // The list is rewritten and resized only when its text changes.
    if (m_problemList->toPlainText() != problemsText()) {
        m_problemList->setPlainText(problemsText());
        // As high as its lines, up to six; more scroll inside it.
        const int lines = std::clamp(int(m_problems.size()), 1, maxProblemLines);
        // Example: nine problems cap at six lines, 6 × line spacing + 28 pixels, and no problems
        // still reserve one line.
        m_problemList->setFixedHeight(lines * m_problemList->fontMetrics().lineSpacing() + 2 * problemListInset);
    }
    // Problems show only for an ended shift of the folders shown.
    m_problemList->setVisible(!m_running && own && !m_problems.isEmpty());
}

void DateCorrectionView::refreshFooter()
{
    // A missing folder replaces the count; otherwise 1 gives "1 image found", 7 gives "7 images
    // found", and 0 shows nothing.
    if (!m_missingTarget.isEmpty())
        m_countText->setFullText(tr("No such folder: %1").arg(m_missingTarget));
    else
        m_countText->setFullText(m_fileCount > 0 ? tr("%1 image%2 found").arg(m_fileCount).arg(m_fileCount == 1 ? QString()
                                                                                                  : QStringLiteral("s"))
                                                 : QString());
    Theme::setTextColor(m_countText, m_missingTarget.isEmpty() ? Color(QStringLiteral("707068")) : Theme::warning());
    // The passed-over note shows only while the target exists.
    const QString passed = m_missingTarget.isEmpty() ? ExifDateShift::passedOverText(m_passedOver) : QString();
    m_passedOverText->setText(passed);
    m_passedOverText->setVisible(!passed.isEmpty());
    m_apply->setEnabled(canApply());
    // Dimmed while there is no shift or one is running; an empty target, a
    // running sort or an unfinished shift disables it without dimming.
    QColor fill = Theme::accent();
    if (totalHours() == 0 || m_running)
        fill.setAlphaF(0.4);
    m_apply->setColors(Theme::background(), fill, fill);
}
