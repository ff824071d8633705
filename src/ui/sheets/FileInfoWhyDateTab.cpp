/*
 * Shows why a file's date was chosen. The constructor parses the decision text once and lays out
 * up to three titled sections: the chosen date with a strength badge, a WHY paragraph from
 * sourceExplanation, and a ranked candidate list only when candidateRows gives any rows. The badge
 * and score bar are small custom-painted widgets, and candidateList highlights the row at the
 * index candidateRows reports as chosen. Several labels and the list get object names so they can
 * be found by name.
 */
#include "FileInfoWhyDateTab.h"

#include "Color.h"
#include "FileInfoDecision.h"
#include "FileInfoSection.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QWidget *filled(QWidget *widget, const char *hex)
{
    return filledWith(widget, Color(QLatin1StringView(hex)));
}

// A rounded box with a 1-pixel border, for the strength badge.
class BadgeFrame : public QWidget
{
public:
    BadgeFrame(const QColor &fill, const QColor &border) : m_fill(fill), m_border(border) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(m_fill);
        // The half-pixel inset puts the 1-pixel border on pixel centres, so it is drawn sharp and
        // not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }

private:
    QColor m_fill;
    QColor m_border;
};

// The 80 by 6 track with the score's share filled from the leading edge.
class ScoreBar : public QWidget
{
public:
    // Fixed to the 80 by 6 that paintEvent draws into.
    ScoreBar(std::int64_t score, const QColor &fill) : m_score(score), m_fill(fill) { setFixedSize(80, 6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color(QStringLiteral("1A1A1A")));
        painter.drawRoundedRect(QRectF(0, 0, 80, 6), 2, 2);
        // scoreBarWidth maps the score onto the 80-pixel track; nothing is filled when it gives
        // zero or less.
        const double width = scoreBarWidth(m_score, 80);
        if (width > 0) {
            painter.setBrush(m_fill);
            // The horizontal radius is capped at half the fill width, so a 3-pixel fill uses 1.5
            // and still draws as a small rounded piece.
            painter.drawRoundedRect(QRectF(0, 0, width, 6), qMin(2.0, width / 2), 2);
        }
    }

private:
    std::int64_t m_score;
    QColor m_fill;
};

QWidget *strengthBadge(bool strong)
{
    const QColor ink = Color(QLatin1StringView(strong ? "3D8B5E" : "FF8C00"));
    QColor border = ink;
    // The border is the badge's ink at 40 percent opacity.
    border.setAlphaF(0.4f);
    auto *badge = new BadgeFrame(Color(QLatin1StringView(strong ? "0D1A12" : "1A1000")), border);
    auto *column = new QVBoxLayout(badge);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(3);
    QLabel *word = inspectorLabel(strong ? QStringLiteral("STRONG") : QStringLiteral("WEAK"),
                                  Theme::mono(9, Theme::heavy, 1), ink);
    QLabel *line = inspectorLabel(strong ? QStringLiteral("High confidence") : QStringLiteral("Low confidence"),
                                  Theme::mono(9), Color(QStringLiteral("909088")));
    word->setObjectName(QStringLiteral("strengthWord"));
    column->addWidget(word, 0, Qt::AlignHCenter);
    column->addWidget(line, 0, Qt::AlignHCenter);
    // Named by both lines, e.g. "STRONG, High confidence", so assistive technology reads the badge
    // as one item.
    badge->setAccessibleName(word->text() + QStringLiteral(", ") + line->text());
    return badge;
}

// One candidate; `first` marks the chosen one.
QWidget *candidateRow(const DecisionCandidate &candidate, bool first)
{
    auto *row = filled(new QWidget, first ? "111100" : "0D0D0D");
    // Read out as "source, date, score N", matching the columns shown.
    row->setAccessibleName(candidate.source + QStringLiteral(", ") + candidate.date + QStringLiteral(", score ")
                           + QString::number(qint64(candidate.score)));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 7, 12, 7);
    line->setSpacing(0);
    // The chosen row gets a star and its highlight colours, the others a dot in dimmer ones; the
    // two marks use different point sizes.
    QLabel *mark = inspectorLabel(first ? QStringLiteral("★") : QStringLiteral("·"), Theme::mono(first ? 12 : 16),
                                  Color(QLatin1StringView(first ? "F5C518" : "444440")));
    mark->setFixedWidth(24);
    mark->setAlignment(Qt::AlignCenter);
    QLabel *source = inspectorLabel(candidate.source, Theme::mono(10),
                                    Color(QLatin1StringView(first ? "F5C518" : "909088")));
    source->setFixedWidth(200);
    source->setContentsMargins(8, 0, 8, 0);
    QLabel *date = inspectorLabel(candidate.date, Theme::mono(10), Color(QLatin1StringView(first ? "E8E8E0" : "707068")));
    date->setContentsMargins(8, 0, 8, 0);
    // An Ignored horizontal policy lets a long date shrink below its text width instead of
    // widening the row; with the stretch below it takes the spare space, so the fixed-width
    // columns line up across rows.
    date->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel *score = inspectorLabel(QString::number(qint64(candidate.score)), Theme::mono(9), Color(QStringLiteral("555550")));
    score->setFixedWidth(28);
    score->setAlignment(Qt::AlignCenter);
    line->addWidget(mark);
    line->addWidget(source);
    line->addWidget(date, 1);
    // The bar's fill colour follows the same chosen-or-not choice as the labels.
    line->addWidget(new ScoreBar(candidate.score, Color(QLatin1StringView(first ? "F5C518" : "3A3A3A"))));
    line->addWidget(score);
    return row;
}

} // namespace

FileInfoWhyDateTab::FileInfoWhyDateTab(const QString &decisionText, const QString &sourcePath, QWidget *parent)
    : QWidget(parent)
{
    // Parsed once here; every section below is built from this result.
    const ParsedDecision decision = parseDecision(decisionText);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(inspectorSection(QStringLiteral("CHOSEN DATE"), chosenBlock(decision)));

    auto *why = filled(new QWidget, "0D0D0D");
    auto *whyLayout = new QVBoxLayout(why);
    whyLayout->setContentsMargins(16, 16, 16, 16);
    QLabel *paragraph = inspectorLabel(sourceExplanation(decision, sourcePath), Theme::mono(11), Color(QStringLiteral("E8E8E0")));
    paragraph->setObjectName(QStringLiteral("explanation"));
    paragraph->setWordWrap(true);
    whyLayout->addWidget(paragraph);
    column->addWidget(inspectorSection(QStringLiteral("WHY"), why));

    // The section is left out when candidateRows gives no rows; candidateList ranks again for its
    // own rows.
    if (!candidateRows(decision).rows.isEmpty())
        column->addWidget(
            inspectorSection(QStringLiteral("ALL DATE CANDIDATES (ranked by confidence)"), candidateList(decision)));
    // The stretch keeps the sections at the top when the tab is taller than its content.
    column->addStretch(1);
}

QWidget *FileInfoWhyDateTab::chosenBlock(const ParsedDecision &decision)
{
    auto *block = filled(new QWidget, "0D0D0D");
    auto *row = new QHBoxLayout(block);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // The chosen date is the tab's largest text, heavy and in the accent.
    QLabel *date = inspectorLabel(decision.chosenDate, Theme::mono(22, Theme::heavy), Theme::accent());
    date->setObjectName(QStringLiteral("chosenDate"));
    QLabel *source = inspectorLabel(decision.chosenSource, Theme::mono(11), Color(QStringLiteral("3D8B5E")));
    source->setObjectName(QStringLiteral("chosenSource"));
    texts->addWidget(date);
    texts->addWidget(source);
    row->addLayout(texts, 1);
    // The badge is centred vertically against the two text lines, which take the spare width.
    row->addWidget(strengthBadge(decision.isStrong), 0, Qt::AlignVCenter);
    return block;
}

QWidget *FileInfoWhyDateTab::candidateList(const ParsedDecision &decision)
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("candidates"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    const CandidateRows ranked = candidateRows(decision);
    for (qsizetype place = 0; place < ranked.rows.size(); ++place) {
        // Only the row whose place equals ranked.chosen is highlighted; an index outside the rows
        // leaves none marked.
        column->addWidget(candidateRow(ranked.rows.at(place), place == ranked.chosen));
        auto *rule = filled(new QWidget, "151515");
        // A 1-pixel rule follows every row, the last included, on top of the layout's 1-pixel
        // spacing.
        rule->setFixedHeight(1);
        column->addWidget(rule);
    }
    return list;
}
