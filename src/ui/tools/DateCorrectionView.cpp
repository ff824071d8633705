#include "DateCorrectionView.h"

#include "Color.h"
#include "DesktopSeams.h"
#include "ElidedLabel.h"
#include "ExifTool.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "SheetParts.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

QLabel *heading(const QString &text, qreal spacing, const QString &hex, QWidget *parent)
{
    return SheetParts::label(text, Theme::mono(9, Theme::heavy, spacing), hex, parent);
}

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

QString signedValue(int value)
{
    return value > 0 ? QStringLiteral("+") + QString::number(value) : QString::number(value);
}

} // namespace

DateCorrectionView::DateCorrectionView(const QStringList &sources, QWidget *parent)
    : Sheet(parent)
    , m_sources(sources)
    , m_runner(ExifDateShift::runExifToolCapturing)
    , m_exifToolAvailable([] { return exifToolCommand().has_value(); })
{
    setWindowTitle(tr("Date Correction"));
    setMinimumSize(minimumSheetSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new SymbolImage(QStringLiteral("clock.badge.checkmark"), 18, Theme::accent(), header));
    titleRow->addWidget(SheetParts::label(tr("DATE CORRECTION"), Theme::system(18, Theme::heavy), QStringLiteral("F5C518"), header));
    titleRow->addStretch();
    headerTexts->addLayout(titleRow);
    auto *subtitle = SheetParts::label(tr("Fix timezone errors or clock drift by shifting EXIF dates on all photos in a folder."),
                                       Theme::mono(11), QStringLiteral("909088"), header);
    subtitle->setWordWrap(true);
    headerTexts->addWidget(subtitle);
    headerRow->addLayout(headerTexts, 1);
    FlatButton *close = SheetParts::removeButton(tr("Close"), header);
    close->setLabelFont(13, Theme::regular);
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);
    column->addWidget(SheetParts::divider(this));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 20, 20, 20);
    bodyColumn->setSpacing(20);

    // 1. Warning box.
    auto *warning = new QWidget(body);
    warning->setObjectName(QStringLiteral("warning"));
    warning->setAttribute(Qt::WA_StyledBackground);
    warning->setStyleSheet(QStringLiteral("#warning { background: #1A0F00; border: 1px solid rgba(255,140,0,0.4); border-radius: 4px; }"));
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(10, 10, 10, 10);
    warningRow->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 11, Color(QStringLiteral("FF8C00")), warning), 0, Qt::AlignTop);
    auto *warningTexts = new QVBoxLayout;
    warningTexts->setSpacing(3);
    warningTexts->addWidget(SheetParts::label(tr("WRITES TO ORIGINAL FILES"), Theme::mono(10, Theme::heavy), QStringLiteral("FF8C00"), warning));
    // A dry run copies nothing: only a sort in copy mode, or a backup, leaves
    // copies that the shift does not touch.
    auto *warningText = SheetParts::label(
        tr("This tool modifies EXIF dates in-place using ExifTool. Original files are overwritten. Sort them in copy "
           "mode first, or back them up, so you have copies before using this on originals."),
        Theme::mono(10), QStringLiteral("C8A060"), warning);
    warningText->setWordWrap(true);
    warningTexts->addWidget(warningText);
    warningRow->addLayout(warningTexts, 1);
    bodyColumn->addWidget(warning);

    // 2. Target.
    auto *target = new QVBoxLayout;
    target->setSpacing(8);
    target->addWidget(heading(tr("TARGET FOLDER"), 2, QStringLiteral("909088"), body));
    m_sourceLines = new QWidget(body);
    auto *lines = new QVBoxLayout(m_sourceLines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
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
        lines->addWidget(SheetParts::label(QStringLiteral("+ %1 more…").arg(m_sources.size() - 3), Theme::mono(9), QStringLiteral("707068"), m_sourceLines));
    target->addWidget(m_sourceLines);
    auto *pathRow = new QHBoxLayout;
    m_path = new QLineEdit(body);
    m_path->setPlaceholderText(tr("Or enter a different path…"));
    m_path->setAccessibleName(tr("Or enter a different path…"));
    m_path->setFont(Theme::mono(10));
    m_path->setStyleSheet(QStringLiteral("QLineEdit { color: #E8E8E0; background: #141414; border: 1px solid #2A2A2A; border-radius: 3px; padding: 6px; }"));
    pathRow->addWidget(m_path, 1);
    auto *browse = new FlatButton(tr("Browse"), body, FlatButton::Kind::Quiet);
    browse->setLabelFont(10, Theme::regular);
    browse->setColors(Theme::accent(), Qt::transparent, Qt::transparent);
    pathRow->addWidget(browse);
    target->addLayout(pathRow);
    bodyColumn->addLayout(target);
    bodyColumn->addWidget(SheetParts::divider(body));

    // 4. Shift.
    auto *shift = new QVBoxLayout;
    shift->setSpacing(12);
    shift->addWidget(heading(tr("DATE SHIFT"), 2, QStringLiteral("909088"), body));
    auto *steppers = new QHBoxLayout;
    steppers->setSpacing(20);
    auto addStepper = [&](const QString &label, QLabel **value, int which) {
        auto *col = new QVBoxLayout;
        col->setSpacing(6);
        col->addWidget(heading(label, 1.5, QStringLiteral("707068"), body));
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *minus = stepButton(QStringLiteral("-"), tr("Fewer %1").arg(label.toLower()), body);
        *value = SheetParts::label(QStringLiteral("0"), Theme::mono(18, Theme::heavy), QStringLiteral("E8E8E0"), body);
        (*value)->setFixedWidth(50);
        (*value)->setAlignment(Qt::AlignCenter);
        auto *plus = stepButton(QStringLiteral("+"), tr("More %1").arg(label.toLower()), body);
        row->addWidget(minus);
        row->addWidget(*value);
        row->addWidget(plus);
        col->addLayout(row);
        steppers->addLayout(col);
        connect(minus, &QAbstractButton::clicked, this, [this, which] { which == 0 ? stepDays(-1) : stepHours(-1); });
        connect(plus, &QAbstractButton::clicked, this, [this, which] { which == 0 ? stepDays(1) : stepHours(1); });
    };
    addStepper(tr("DAYS"), &m_dayValue, 0);
    addStepper(tr("HOURS"), &m_hourValue, 1);
    steppers->addStretch();
    auto *totalColumn = new QVBoxLayout;
    totalColumn->setSpacing(4);
    auto *totalHeading = heading(tr("TOTAL SHIFT"), 1.5, QStringLiteral("707068"), body);
    totalHeading->setAlignment(Qt::AlignRight);
    totalColumn->addWidget(totalHeading);
    m_total = SheetParts::label(QString(), Theme::mono(14, Theme::heavy), QStringLiteral("555550"), body);
    m_total->setAlignment(Qt::AlignRight);
    totalColumn->addWidget(m_total);
    steppers->addLayout(totalColumn);
    shift->addLayout(steppers);
    shift->addWidget(heading(tr("QUICK SET"), 1.5, QStringLiteral("707068"), body));
    auto *quickScroll = new QScrollArea(body);
    quickScroll->setFrameShape(QFrame::NoFrame);
    quickScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    quickScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *quickRow = new QWidget(quickScroll);
    auto *quickLayout = new QHBoxLayout(quickRow);
    quickLayout->setContentsMargins(0, 0, 0, 0);
    quickLayout->setSpacing(6);
    for (int hours : quickSetHours) {
        auto *button = new FlatButton(ExifDateShift::quickSetLabel(hours), quickRow);
        button->setLabelFont(10, Theme::semibold);
        button->setPadding(10, 5);
        button->setCheckable(true);
        quickLayout->addWidget(button);
        m_quickButtons << button;
        connect(button, &QAbstractButton::clicked, this, [this, hours] { applyQuickSet(hours); });
    }
    quickLayout->addStretch();
    quickScroll->setWidget(quickRow);
    quickScroll->setWidgetResizable(true);
    quickScroll->setFixedHeight(quickRow->sizeHint().height() + 2);
    shift->addWidget(quickScroll);
    bodyColumn->addLayout(shift);

    // 5. Status.
    m_status = new QWidget(body);
    auto *statusColumn = new QVBoxLayout(m_status);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusColumn->setSpacing(6);
    statusColumn->addWidget(SheetParts::divider(m_status));
    auto *statusRow = new QHBoxLayout;
    m_statusIcon = new QLabel(m_status);
    statusRow->addWidget(m_statusIcon);
    m_statusLabel = SheetParts::label(QString(), Theme::mono(10), QStringLiteral("909088"), m_status);
    m_statusLabel->setWordWrap(true);
    statusRow->addWidget(m_statusLabel, 1);
    statusColumn->addLayout(statusRow);
    m_bar = new QProgressBar(m_status);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    m_bar->setAccessibleName(tr("Shift progress"));
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: #1E1E1E; border: none; } QProgressBar::chunk { background: #F5C518; }"));
    statusColumn->addWidget(m_bar);
    bodyColumn->addWidget(m_status);
    bodyColumn->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addWidget(SheetParts::divider(this));

    // Footer.
    QHBoxLayout *footerRow = nullptr;
    QWidget *footer = SheetParts::footer(this, &footerRow);
    m_countText = SheetParts::label(QString(), Theme::mono(10), QStringLiteral("707068"), footer);
    footerRow->insertWidget(0, m_countText);
    auto *cancel = new FlatButton(tr("CANCEL"), footer);
    cancel->setLabelFont(11, Theme::regular);
    cancel->setPadding(14, 9);
    cancel->setColors(Color(QStringLiteral("707068")), Qt::transparent, Theme::borderStrong());
    footerRow->addWidget(cancel);
    m_apply = new FlatButton(tr("APPLY SHIFT"), footer, FlatButton::Kind::Primary);
    m_apply->setFont(Theme::system(12, Theme::heavy, 1));
    m_apply->setPadding(20, 9);
    m_apply->setIcon(IconRegistry::icon(QStringLiteral("clock.badge.checkmark"), 11, Theme::background()));
    m_apply->setIconSize(QSize(11, 11));
    footerRow->addWidget(m_apply);
    column->addWidget(footer);

    connect(close, &QAbstractButton::clicked, this, &DateCorrectionView::dismissRequested);
    connect(cancel, &QAbstractButton::clicked, this, &DateCorrectionView::dismissRequested);
    connect(this, &QDialog::rejected, this, &DateCorrectionView::dismissRequested);
    connect(browse, &QAbstractButton::clicked, this, &DateCorrectionView::browseTargetFolder);
    connect(m_apply, &QAbstractButton::clicked, this, &DateCorrectionView::applyShift);
    connect(m_path, &QLineEdit::textChanged, this, &DateCorrectionView::refresh);
    refresh();
    startCount();
}

QStringList DateCorrectionView::sourcesToProcess() const
{
    // A typed path is made absolute, so that "-x" can never read as an option.
    if (!m_path->text().isEmpty())
        return {QFileInfo(m_path->text()).absoluteFilePath()};
    return m_sources;
}

bool DateCorrectionView::canApply() const
{
    return totalHours() != 0 && !m_running && !m_engineBusy && !sourcesToProcess().isEmpty();
}

void DateCorrectionView::stepDays(int delta)
{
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
    m_hours = hours % 24;
    m_days = hours / 24;
    refresh();
}

void DateCorrectionView::browseTargetFolder()
{
    DesktopSeams::FolderRequest request;
    const QString folder = DesktopSeams::chooseFolder(this, request);
    if (!folder.isEmpty())
        m_path->setText(folder);
}

void DateCorrectionView::setEngineBusy(bool busy)
{
    m_engineBusy = busy;
    refresh();
}

void DateCorrectionView::applyShift()
{
    if (!canApply())
        return;
    if (!m_exifToolAvailable()) {
        setStatus(tr("ExifTool is not installed — no file was changed. Install it with: "
                     "sudo apt install libimage-exiftool-perl"),
                  false, true);
        emit shiftFinished();
        return;
    }
    if (ExifDateShift::isRunning()) {
        setStatus(tr("Another date shift is still running — wait for it to end."), false, true);
        emit shiftFinished();
        return;
    }
    const int total = totalHours();
    const QStringList targets = sourcesToProcess();
    m_progress = 0;
    setStatus(QString(), true, false);
    QPointer<DateCorrectionView> self(this);
    const ExifDateShift::Runner runner = m_runner;
    QThreadPool *pool = QThreadPool::globalInstance();
    (void)QtConcurrent::run(pool, [self, targets, total, runner] {
        ExifDateShift::Counts counts;
        auto report = [self](const ExifDateShift::Progress &p) {
            QMetaObject::invokeMethod(qApp, [self, p] {
                if (self)
                    self->onProgress(p);
            }, Qt::QueuedConnection);
        };
        const bool ran = ExifDateShift::run(targets, total, runner, report, &counts);
        QMetaObject::invokeMethod(qApp, [self, counts, total, ran] {
            if (self)
                self->onFinished(counts, total, ran);
        }, Qt::QueuedConnection);
    });
}

void DateCorrectionView::onProgress(const ExifDateShift::Progress &progress)
{
    m_progress = progress.total > 0 ? double(progress.done) / progress.total : 1.0;
    setStatus(QStringLiteral("%1/%2 — %3").arg(progress.done).arg(progress.total).arg(progress.fileName), true, false);
}

void DateCorrectionView::onFinished(const ExifDateShift::Counts &counts, int totalHours, bool ran)
{
    m_progress = 1.0;
    if (!ran)
        setStatus(tr("Another date shift is still running — wait for it to end."), false, true);
    else
        setStatus(ExifDateShift::finalMessage(counts, totalHours), false, counts.updated != counts.total());
    emit shiftFinished();
}

void DateCorrectionView::setStatus(const QString &text, bool running, bool failed)
{
    m_statusText = text;
    m_running = running;
    m_failed = failed;
    refresh();
}

void DateCorrectionView::startCount()
{
    QPointer<DateCorrectionView> self(this);
    const QStringList targets = sourcesToProcess();
    (void)QtConcurrent::run([self, targets] {
        const int count = int(ExifDateShift::collectImageFiles(targets).size());
        QMetaObject::invokeMethod(qApp, [self, count] {
            if (!self)
                return;
            self->m_fileCount = count;
            self->refresh();
        }, Qt::QueuedConnection);
    });
}

void DateCorrectionView::refresh()
{
    const int total = totalHours();
    m_dayValue->setText(signedValue(m_days));
    m_dayValue->setAccessibleName(tr("Days: %1").arg(signedValue(m_days)));
    m_hourValue->setText(signedValue(m_hours));
    m_hourValue->setAccessibleName(tr("Hours: %1").arg(signedValue(m_hours)));
    m_total->setText(ExifDateShift::shiftDescription(total));
    m_total->setAccessibleName(tr("Total shift: %1").arg(m_total->text()));
    Theme::setTextColor(m_total, Color(total == 0 ? QStringLiteral("555550") : QStringLiteral("F5C518")));
    for (int i = 0; i < m_quickButtons.size(); ++i) {
        const bool lit = total == quickSetHours.at(i);
        m_quickButtons.at(i)->setChecked(lit);
        QColor border = Theme::accent();
        border.setAlphaF(0.4);
        m_quickButtons.at(i)->setColors(lit ? Theme::background() : Theme::accent(),
                                        lit ? Theme::accent() : Color(QStringLiteral("141414")), border);
    }
    m_sourceLines->setVisible(m_path->text().isEmpty() && !m_sources.isEmpty());

    m_status->setVisible(m_running || !m_statusText.isEmpty());
    m_bar->setVisible(m_running);
    m_bar->setValue(int(m_progress * 1000));
    const QString shown = m_running && m_statusText.isEmpty() ? tr("Processing…") : m_statusText;
    m_statusLabel->setText(shown);
    const QColor statusColor = m_running ? Color(QStringLiteral("909088")) : m_failed ? Theme::warning() : Theme::success();
    Theme::setTextColor(m_statusLabel, statusColor);
    m_statusIcon->setPixmap(IconRegistry::pixmap(m_running ? QStringLiteral("clock")
                                                 : m_failed ? QStringLiteral("exclamationmark.triangle.fill")
                                                            : QStringLiteral("checkmark.circle.fill"),
                                                 10, statusColor));

    m_countText->setText(m_fileCount > 0 ? QStringLiteral("%1 image%2 found").arg(m_fileCount).arg(m_fileCount == 1 ? QString() : QStringLiteral("s"))
                                         : QString());
    m_apply->setEnabled(canApply());
    // Dimmed while there is no shift or one is running; an empty target or a
    // running sort disables it without dimming.
    QColor fill = Theme::accent();
    if (total == 0 || m_running)
        fill.setAlphaF(0.4);
    m_apply->setColors(Theme::background(), fill, fill);
}
