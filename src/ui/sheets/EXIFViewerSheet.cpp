/*
 * Builds the file inspector dialog for one plan row: a header with the file name, thumbnail and ✕,
 * a three-tab bar, a scrolling body holding the selected tab's page, the FROM and TO paths, and an
 * action bar with reveal, size and CLOSE. Every change to the shown data (tab, EXIF entries, place
 * text, a load result) goes through refreshBody(), which builds a fresh page from the stored
 * fields. Each show started by the application runs loadFileInfoMetadata on the file work pool and
 * posts the result back through a QPointer, so a sheet deleted meanwhile receives nothing. ✕ and
 * CLOSE call reject(), and finished() then emits dismissed().
 */
#include "EXIFViewerSheet.h"

#include "ByteSize.h"
#include "Color.h"
#include "DesktopNotice.h"
#include "ElidedLabel.h"
#include "FileWorkPool.h"
#include "FlatButton.h"
#include "FileInfoCameraTab.h"
#include "FileInfoDecision.h"
#include "FileInfoLoad.h"
#include "FileInfoLocationTab.h"
#include "FileInfoSection.h"
#include "FileInfoTabButton.h"
#include "FileInfoWhyDateTab.h"
#include "Records.h"
#include "SelectablePathText.h"
#include "Theme.h"
#include "ThumbnailView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The place list takes a fraction of a second to load on a quiet machine and
// much longer on a busy one; the wait happens off the GUI thread, beside the
// rest of the photo's details, so it may be long.
constexpr int geocoderWaitMs = 60000;

// A one-pixel horizontal rule filled with the given color, by default the theme border.
QWidget *divider(const QColor &color = Theme::border())
{
    auto *line = filledWith(new QWidget, color);
    line->setFixedHeight(1);
    return line;
}

// Pairs each tab with the symbol and title its button shows.
struct TabInfo {
    EXIFViewerSheet::ExifTab tab;
    const char *symbol;
    const char *title;
};
// The order must match the ExifTab values: setSelectedTab and refreshBody index both this array
// and m_tabButtons by int(tab), so whyDate is 0, camera 1 and location 2.
constexpr TabInfo tabs[] = {
    {EXIFViewerSheet::ExifTab::whyDate, "calendar.badge.clock", "WHY THIS DATE"},
    {EXIFViewerSheet::ExifTab::camera, "camera", "CAMERA"},
    {EXIFViewerSheet::ExifTab::location, "location", "LOCATION"},
};

// A FROM or TO row: caption 36 wide, then the selectable path.
QWidget *pathRow(const QString &caption, const QColor &captionColor, const QString &path, const QColor &pathColor,
                 const QColor &background, const QString &accessibleName)
{
    auto *row = filledWith(new QWidget, background);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(8);
    QLabel *label = inspectorLabel(caption, Theme::mono(9, Theme::heavy, 1.5), captionColor);
    // A fixed caption width makes the FROM and TO paths start at the same x.
    label->setFixedWidth(36);
    label->setContentsMargins(0, 1, 0, 0);
    line->addWidget(label, 0, Qt::AlignTop);
    // The path takes all remaining width (stretch 1) and its full text is also its accessible
    // description.
    auto *text = new SelectablePathText(path, Theme::mono(10), pathColor);
    text->setAccessibleName(accessibleName);
    text->setAccessibleDescription(path);
    line->addWidget(text, 1, Qt::AlignTop);
    return row;
}

} // namespace

QString EXIFViewerSheet::readingText()
{
    return QStringLiteral("Reading…");
}

// m_locationString starts as readingText(), so the location tab shows "Reading…" until a load
// names the place; the geocoder is built with the 60000 ms wait.
EXIFViewerSheet::EXIFViewerSheet(const PlanRow &row, QWidget *parent)
    : Sheet(parent)
    , m_id(QUuid::createUuid())
    , m_sourcePath(row.source)
    , m_destinationPath(row.destination)
    , m_decision(inspectorDecisionText(row))
    , m_locationString(readingText())
    , m_geocoder(offlineGeocoder(geocoderWaitMs))
{
    setWindowTitle(QStringLiteral("File Inspector"));
    setAccessibleName(QStringLiteral("File Inspector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(buildTabBar());
    column->addWidget(divider());
    m_body = new QScrollArea;
    m_body->setObjectName(QStringLiteral("tabBody"));
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setWidgetResizable(true);
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(m_body, 1);
    column->addWidget(divider());
    column->addWidget(buildPaths());
    column->addWidget(buildActions());
    // reject() from ✕, CLOSE or Esc ends in finished(), so each way out emits dismissed() through
    // this one connection.
    connect(this, &QDialog::finished, this, &EXIFViewerSheet::dismissed);
    // Fills the body with the initial tab's page; m_tabButtons has been filled by buildTabBar() by
    // now, which setInitialFocus below relies on.
    refreshBody();
    // The keyboard starts on the tab shown, whose name says where it is; the
    // other tabs follow it, then the tab's content.
    setInitialFocus(m_tabButtons.at(int(m_selectedTab)));
}

EXIFViewerSheet::~EXIFViewerSheet() = default;

QWidget *EXIFViewerSheet::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(inspectorLabel(QStringLiteral("FILE INSPECTOR"), Theme::mono(15, Theme::heavy), Theme::accent()));
    // Only the file name part of the source path is shown, elided when it does not fit.
    auto *name = new ElidedLabel(QFileInfo(m_sourcePath).fileName());
    name->setObjectName(QStringLiteral("fileName"));
    name->setFont(Theme::mono(10));
    Theme::setTextColor(name, Color(QStringLiteral("909088")));
    titles->addWidget(name);
    titles->addStretch(1);
    row->addLayout(titles, 1);
    row->addSpacing(12);
    // The thumbnail starts on the source path; applyLoad() switches it to the file the load
    // actually read.
    m_thumbnail = new ThumbnailView(m_sourcePath, 48);
    m_thumbnail->setAccessibleName(QStringLiteral("Thumbnail"));
    row->addWidget(m_thumbnail, 0, Qt::AlignTop);
    row->addSpacing(8);
    auto *close = new FlatButton(QStringLiteral("✕"), header, FlatButton::Kind::Quiet);
    close->setObjectName(QStringLiteral("closeX"));
    close->setLabelFont(13, Theme::regular);
    close->setPadding(4, 2);
    close->setColors(Color(QStringLiteral("707068")), Qt::transparent, Qt::transparent);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &FlatButton::clicked, this, &QDialog::reject);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *EXIFViewerSheet::buildTabBar()
{
    auto *bar = filledWith(new QWidget, Theme::panel());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const TabInfo &info : tabs) {
        auto *button = new FileInfoTabButton(QLatin1StringView(info.symbol), QLatin1StringView(info.title), bar);
        // Only the button of the tab selected at build time starts checked.
        button->setChecked(info.tab == m_selectedTab);
        // The tab is copied so each button's lambda selects its own tab, not the loop variable.
        const ExifTab tab = info.tab;
        connect(button, &FileInfoTabButton::clicked, this, [this, tab] { setSelectedTab(tab); });
        m_tabButtons.append(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

QWidget *EXIFViewerSheet::buildPaths()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pathRow(QStringLiteral("FROM"), Color(QStringLiteral("909088")), m_sourcePath,
                              Color(QStringLiteral("B0B0A8")), Color(QStringLiteral("0D0D0D")),
                              QStringLiteral("Source path")));
    column->addWidget(divider());
    QColor toColor = Theme::accent();
    // The TO caption uses the accent color at 70% opacity.
    toColor.setAlphaF(0.7f);
    // An empty destination shows an em dash instead of an empty row.
    column->addWidget(pathRow(QStringLiteral("TO"), toColor,
                              m_destinationPath.isEmpty() ? QStringLiteral("—") : m_destinationPath,
                              Color(QStringLiteral("E8E8E0")), Theme::background(),
                              QStringLiteral("Planned destination path")));
    column->addWidget(divider());
    return block;
}

QWidget *EXIFViewerSheet::buildActions()
{
    auto *bar = filledWith(new QWidget, Theme::panel());
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    auto *reveal = new FlatButton(QStringLiteral("SHOW IN FILE MANAGER"), bar, FlatButton::Kind::Secondary);
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setLabelFont(11, Theme::heavy);
    reveal->setPadding(14, 8);
    reveal->setColors(Color(QStringLiteral("E8E8E0")), Color(QStringLiteral("1A1A1A")), Color(QStringLiteral("2A2A2A")));
    connect(reveal, &FlatButton::clicked, this, &EXIFViewerSheet::revealSource);
    row->addWidget(reveal);
    row->addStretch(1);
    // Starts empty and hidden; applyLoad() fills it and shows it only when a size is known.
    m_sizeLabel = inspectorLabel(QString(), Theme::mono(10), Color(QStringLiteral("909088")));
    m_sizeLabel->setObjectName(QStringLiteral("fileSize"));
    m_sizeLabel->setAccessibleName(QStringLiteral("File size"));
    m_sizeLabel->setContentsMargins(0, 0, 12, 0);
    m_sizeLabel->hide();
    row->addWidget(m_sizeLabel);
    auto *close = new FlatButton(QStringLiteral("CLOSE"), bar, FlatButton::Kind::Primary);
    close->setObjectName(QStringLiteral("close"));
    close->setLabelFont(11, Theme::heavy);
    close->setPadding(18, 8);
    connect(close, &FlatButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return bar;
}

void EXIFViewerSheet::setSelectedTab(ExifTab tab)
{
    // The button is re-checked even when the tab is already selected; the early return then avoids
    // rebuilding the same page.
    m_tabButtons.at(int(tab))->setChecked(true);
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    refreshBody();
}

void EXIFViewerSheet::refreshBody()
{
    // Each of the three enum values yields a page, so page is set for any valid tab.
    QWidget *page = nullptr;
    switch (m_selectedTab) {
    case ExifTab::whyDate: page = new FileInfoWhyDateTab(m_decision, m_sourcePath); break;
    case ExifTab::camera: page = new FileInfoCameraTab(m_richEXIF); break;
    case ExifTab::location: page = new FileInfoLocationTab(m_hasGPS, m_locationString, m_richEXIF); break;
    }
    filledWith(page, Theme::background());
    m_body->setWidget(page); // deletes the previous page
    // The content reads as the tab it belongs to.
    m_body->setAccessibleName(QLatin1String(tabs[int(m_selectedTab)].title) + QStringLiteral(" details"));
}

QString EXIFViewerSheet::sizeText() const
{
    // Empty when the size is unknown, matching the hidden label in applyLoad().
    return m_byteSize ? formatByteCount(*m_byteSize) : QString();
}

QString EXIFViewerSheet::revealPath() const
{
    // Before any load, or when a load read no path, revealing falls back to the source.
    return m_readPath.isEmpty() ? m_sourcePath : m_readPath;
}

void EXIFViewerSheet::applyEXIFResult(const ExifEntries &entries)
{
    m_richEXIF = entries;
    // The GPS flag depends only on the presence of the "GPS Latitude" key, not on its value.
    m_hasGPS = entries.contains(QStringLiteral("GPS Latitude"));
    refreshBody();
}

void EXIFViewerSheet::setLocationString(const QString &text)
{
    m_locationString = text;
    refreshBody();
}

void EXIFViewerSheet::showEvent(QShowEvent *event)
{
    Sheet::showEvent(event);
    // Shows the window system causes, such as restoring from minimized, start no new load; only
    // shows the application asks for do.
    if (event->spontaneous())
        return;
    startEXIFLoad();
}

void EXIFViewerSheet::startEXIFLoad()
{
    // Counts loads started, not finished; a load whose result arrives after the sheet is gone
    // still counts.
    ++m_loadsStarted;
    // The QPointer becomes null once the sheet is deleted (it deletes on close), which the
    // GUI-thread callback checks.
    QPointer<EXIFViewerSheet> receiver(this);
    (void)QtConcurrent::run(&fileWorkPool(), [receiver, source = m_sourcePath, destination = m_destinationPath,
                             geocoder = m_geocoder] {
        // Runs on a pool thread with copies of the paths and geocoder, touching no sheet state.
        const FileInfoLoadResult result = loadFileInfoMetadata(source, destination, geocoder);
        // Queued on the application object rather than the sheet, so the callback runs on the GUI
        // thread even when the sheet no longer exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, result] {
                // A result for a deleted sheet is dropped here.
                if (receiver)
                    receiver->applyLoad(result);
            },
            Qt::QueuedConnection);
    });
}

void EXIFViewerSheet::applyLoad(const FileInfoLoadResult &result)
{
    // The path the load read becomes revealPath() from now on.
    m_readPath = result.path;
    m_byteSize = result.byteSize;
    m_sizeLabel->setText(sizeText());
    m_sizeLabel->setAccessibleDescription(sizeText());
    m_sizeLabel->setVisible(m_byteSize.has_value());
    // The thumbnail is reset only when the read path differs, so an unchanged file is not
    // reloaded.
    if (m_thumbnail->path() != result.path)
        m_thumbnail->setPath(result.path);
    // The place text first, so the GPS block never shows without it.
    if (result.locationString)
        m_locationString = *result.locationString;
    // For an image applyEXIFResult() replaces the entries, resets hasGPS and rebuilds the page.
    if (result.isImage) {
        applyEXIFResult(result.entries);
    } else {
        // Nothing readable: the entries go, the GPS flag and place text stay.
        m_richEXIF.clear();
        // For a non-image m_hasGPS keeps its previous value, so the page is rebuilt with the
        // cleared entries only.
        refreshBody();
    }
    // Emitted after every applied result, image or not.
    emit exifLoadApplied();
}

void EXIFViewerSheet::revealSource()
{
    // The notice is anchored at the reveal button found by object name, else at the sheet.
    QWidget *button = findChild<QWidget *>(QStringLiteral("reveal"));
    DesktopNotice::reveal(button ? button : this, revealPath());
}

EXIFViewerSheet *inspectorSheet(const PlanRow &row, int minHeight, QWidget *parent)
{
    auto *sheet = new EXIFViewerSheet(row, parent);
    // The sheet deletes itself once closed, so every showing needs a new one from here.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setMinimumSize(520, minHeight);
    // The starting height is minHeight or 640, whichever is larger: minHeight 500 gives 600 by
    // 640, minHeight 700 gives 600 by 700.
    sheet->resize(600, qMax(minHeight, 640));
    return sheet;
}
