/*
 * Builds the library statistics sheet from a LibraryStats record. The constructor asks
 * librarySummaryCards and librarySections for plain values, turns each card into a SummaryCard and
 * each section into a header plus one StatBarRow per row, and places them in a scroll area between
 * a header row with a close cross and a close footer. Each StatBarRow paints itself: a label on
 * the left, a track whose fill is scaled by the section's maxCount, then the count and its share
 * of totalFiles on the right. Both close buttons emit dismissRequested.
 */
#include "LibraryStatsSheet.h"

#include "Color.h"
#include "FlatButton.h"
#include "SheetBlocks.h"
#include "StatBoxText.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Fixed pixel widths of a bar row's label, count and share columns, the gap between columns, and
// the bar height. trackRect, sizeHint, minimumSizeHint and paintEvent all derive from these, so
// changing one moves every row alike.
constexpr int labelWidth = 160;
constexpr int countWidth = 50;
constexpr int shareWidth = 30;
constexpr int gap = 8;
constexpr int barHeight = 14;

// A summary card: caption over value on a framed dark box.
class SummaryCard : public QWidget
{
public:
    // StatBoxText::add puts the caption over the value. Expanding horizontally and fixed
    // vertically, so with stretch 1 in the sheet the cards share the row width equally.
    SummaryCard(const StatCardText &card, QWidget *parent)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        StatBoxText::add(column, card.label, card.value, 18, this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::border(), 1));
        painter.setBrush(Theme::inset());
        // The half-pixel inset puts the 1-pixel pen on pixel centres inside the widget, so the
        // frame is not half clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// Every row of a section gets the same maxCount, colour and totalFiles. Bars therefore compare
// within the section, while shares are of all files.
QWidget *sectionView(const StatSection &section, std::int64_t totalFiles, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setAccessibleName(section.title);
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolImage(section.icon, 10, Theme::accent(), widget));
    header->addWidget(SheetBlocks::label(section.title, Theme::mono(9, Theme::heavy, 1.5), QStringLiteral("909088"), widget));
    header->addStretch(1);
    column->addLayout(header);
    auto *bars = new QVBoxLayout;
    bars->setSpacing(4);
    // Rows arrive already sorted and cut by librarySections and are added in that order.
    for (const StatBarEntry &entry : section.rows)
        bars->addWidget(new StatBarRow(entry, section.maxCount, totalFiles, section.colorHex, widget));
    column->addLayout(bars);
    return widget;
}

} // namespace

// The accessible name reads, for example, "2021: 340 files, 34%" for 340 of 1000 files.
StatBarRow::StatBarRow(const StatBarEntry &entry, std::int64_t maxCount, std::int64_t totalFiles,
                       const QString &colorHex, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_maxCount(maxCount)
    , m_totalFiles(totalFiles)
    , m_color(Color(colorHex))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(entry.label + QStringLiteral(": ") + QString::number(entry.count) + QStringLiteral(" files, ")
                      + shareText());
}

QString StatBarRow::shareText() const
{
    // Whole percent with the fraction dropped: 1 of 3 files gives "33%", and a totalFiles below 1
    // gives "0%".
    return QString::number(percentOfTotal(m_entry.count, m_totalFiles)) + QLatin1Char('%');
}

QRectF StatBarRow::trackRect() const
{
    // The track runs from just after the label to just before the count and share columns. For a
    // row 500 wide: left = 168, right = 500 - 30 - 8 - 50 - 8 = 404, so the track is 236 wide and
    // centred vertically.
    const int left = labelWidth + gap;
    const int right = width() - shareWidth - gap - countWidth - gap;
    // std::max keeps the width at 0 when the row is narrower than the fixed columns and right
    // falls left of left.
    return QRectF(left, (height() - barHeight) / 2.0, std::max(0, right - left), barHeight);
}

double StatBarRow::fillWidth() const
{
    // The fill is recomputed from the current track width on every call, so it follows resizing.
    // barFillWidth never returns less than 2, so a tiny count still shows.
    return barFillWidth(trackRect().width(), m_entry.count, m_maxCount);
}

QSize StatBarRow::sizeHint() const
{
    // 160 + 50 + 30 + 24 + 200 = 464 wide, leaving 200 for the track. The height is the larger of
    // the bar and one line of the label font.
    return {labelWidth + countWidth + shareWidth + 3 * gap + 200,
            std::max(barHeight, QFontMetrics(Theme::mono(10)).height())};
}

QSize StatBarRow::minimumSizeHint() const
{
    // The same columns with only 40 pixels of track, that is 304 wide.
    return {labelWidth + countWidth + shareWidth + 3 * gap + 40, sizeHint().height()};
}

void StatBarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = Theme::mono(10);
    painter.setFont(labelFont);
    painter.setPen(Color(QStringLiteral("C0C0B8")));
    const QRect labelRect(0, 0, labelWidth, height());
    // The label is cut at the right to fit its 160-pixel column.
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(labelFont).elidedText(m_entry.label, Qt::ElideRight, labelWidth));

    const QRectF track = trackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color(QStringLiteral("1A1A1A")));
    painter.drawRoundedRect(track, 2, 2);
    QColor fill = m_color;
    fill.setAlphaF(0.6);
    painter.setBrush(fill);
    QRectF filled = track;
    // The fill is clamped to the track because the floor of 2 in barFillWidth can exceed a track
    // that has shrunk to 0 or 1 pixel.
    filled.setWidth(std::min(track.width(), fillWidth()));
    painter.drawRoundedRect(filled, 2, 2);

    painter.setFont(Theme::mono(9));
    painter.setPen(Color(QStringLiteral("909088")));
    // Count and share columns start after the track's right edge, matching the space trackRect
    // leaves for them.
    const int countLeft = int(track.right()) + gap;
    painter.drawText(QRect(countLeft, 0, countWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(m_entry.count));
    painter.setPen(Color(QStringLiteral("555550")));
    painter.drawText(QRect(countLeft + countWidth + gap, 0, shareWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                     shareText());
}

LibraryStatsSheet::LibraryStatsSheet(const LibraryStats &stats, QWidget *parent)
    : DecisionSheet(parent)
    , m_stats(stats)
{
    setWindowTitle(QStringLiteral("Library Statistics"));
    // 680 × 560 is the least size; the sheet opens at 720 × 720.
    setMinimumSize(680, 560);
    resize(720, 720);

    QVBoxLayout *outer = SheetBlocks::sheetColumn(this);
    QHBoxLayout *headerRow = SheetBlocks::resultHeader(outer, this, QStringLiteral("chart.bar.fill"),
                                                      QStringLiteral("LIBRARY STATISTICS"));
    headerRow->addStretch(1);
    // The cross is parented to the widget that holds the header row and then placed at its right
    // end after the stretch.
    m_close = SheetBlocks::closeCross(headerRow->parentWidget());
    headerRow->addWidget(m_close);
    outer->addWidget(SheetBlocks::rule(this));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    // Stretch 1 on every card gives the four cards equal widths.
    for (const StatCardText &card : librarySummaryCards(stats))
        cards->addWidget(new SummaryCard(card, body), 1);
    column->addLayout(cards);
    for (const StatSection &section : librarySections(stats))
        column->addWidget(sectionView(section, stats.totalFiles, body));
    column->addStretch(1);
    // Stretch 1 lets the scroll area take all height between the header rule and the footer.
    outer->addWidget(SheetBlocks::scrollArea(body, this), 1);

    m_closeFooter = SheetBlocks::closeFooter(outer, this);

    // The cross and the footer button both end the sheet through finishWhenClicked and emit
    // dismissRequested; Esc and closing the window arrive through emitCancel.
    for (FlatButton *button : {m_close, m_closeFooter})
        finishWhenClicked(button, [this] { emit dismissRequested(); });
}
