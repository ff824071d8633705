/*
 * Builds the plan window's filter panel as a row of three facet columns separated by one-pixel
 * rules. setFacets deletes every widget of the previous build and makes new columns from a
 * PlanFacets and a PlanFilterState, so the panel keeps no selection of its own. A row click emits
 * valueToggled and a column's "×" emits facetCleared; what is shown changes again only when the
 * window calls setFacets. Each column is a header with symbol and title, then either a "No data
 * yet" label or a scrolled list of FacetValueRow buttons that paint tick box, value and count
 * badge.
 */
#include "PlanFilterPanel.h"

#include "Color.h"
#include "CountedNoun.h"
#include "FlatButton.h"
#include "FocusRing.h"
#include "IconRegistry.h"
#include "KitAccessible.h"
#include "FileInfoSection.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One value of a column: tick box, value, count badge; the whole row is the
// button that ticks or unticks it.
class FacetValueRow : public QAbstractButton
{
public:
    // Checkable, so a click flips isChecked before clicked is emitted; the tick shows at once,
    // before the window answers with a rebuild. The accessible description is the counted file
    // noun for this value's count.
    FacetValueRow(const QString &value, qint64 count, bool selected, QWidget *parent)
        : QAbstractButton(parent), m_count(count)
    {
        setText(value);
        setCheckable(true);
        setChecked(selected);
        // Ticked and unticked through its press action as by a click.
        KitAccessible::makeChoice(this, KitAccessible::Choice::toggle);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(value);
        setAccessibleDescription(countedNoun(count, QStringLiteral("file")));
    }

    // The height is one line of the value font plus 14, room for the 14-pixel tick box with some
    // margin.
    QSize sizeHint() const override { return {160, QFontMetrics(Theme::mono(11)).height() + 14}; }
    QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        if (on)
            painter.fillRect(rect(), Color(QStringLiteral("111100")));
        // A 14-pixel box 12 pixels from the left, centred vertically, drawn half a pixel in so its
        // 1-pixel border is crisp.
        const QRectF box(12, (height() - 14) / 2.0, 14, 14);
        painter.setPen(QPen(on ? Theme::accent() : Color(QStringLiteral("333330")), 1));
        painter.setBrush(on ? Theme::accent() : Color(QStringLiteral("1A1A1A")));
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (on)
            IconRegistry::draw(painter, box, QStringLiteral("checkmark"), Theme::background(), 10);

        const QString count = QString::number(m_count);
        const QFont badgeFont = Theme::mono(9);
        // The badge is the count's text advance plus 10 wide and one line plus 4 high, anchored 12
        // pixels from the right edge.
        const int badgeW = QFontMetrics(badgeFont).horizontalAdvance(count) + 10;
        const int badgeH = QFontMetrics(badgeFont).height() + 4;
        const QRectF badge(width() - 12 - badgeW, (height() - badgeH) / 2.0, badgeW, badgeH);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Color(QStringLiteral("1A1A1A")));
        painter.drawRoundedRect(badge, 3, 3);
        painter.setFont(badgeFont);
        painter.setPen(Color(QStringLiteral("555550")));
        painter.drawText(badge, Qt::AlignCenter, count);

        const QFont valueFont = Theme::mono(11);
        // The value fills the space from 8 pixels after the box to 8 pixels before the badge, so a
        // longer count narrows it. For example, in a 160-wide row with a 24-wide badge, the badge
        // starts at 124 and the text rect runs from 34 with width 124 - 8 - 26 - 8 = 82.
        const QRect textRect(int(box.right()) + 8, 0, int(badge.left()) - 8 - int(box.right()) - 8, height());
        painter.setFont(valueFont);
        painter.setPen(on ? Color(QStringLiteral("E8E8E0")) : Color(QStringLiteral("909088")));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(valueFont).elidedText(text(), Qt::ElideRight, textRect.width()));
        if (hasFocus())
            FocusRing::paint(painter, QRectF(rect()), 0, Qt::transparent);
    }

private:
    qint64 m_count;
};

// A one-pixel line in the given colour. Vertical fixes the width and horizontal the height, and
// the other dimension follows the layout.
QWidget *rule(const char *hex, bool vertical)
{
    auto *line = filledWith(new QWidget, Color(QLatin1StringView(hex)));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

} // namespace

// Starts as an empty row with no margins or spacing; the columns arrive with the first setFacets.
PlanFilterPanel::PlanFilterPanel(QWidget *parent)
    : QWidget(parent)
{
    filledWith(this, Theme::background());
    setAccessibleName(QStringLiteral("Filters"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
}

void PlanFilterPanel::setFacets(const PlanFacets &facets, const PlanFilterState &state)
{
    QLayout *row = layout();
    // Removes every item of the previous build. item->widget() is null for a spacer, and deleting
    // null does nothing.
    while (QLayoutItem *item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    row->addWidget(column(Facet::camera, QStringLiteral("camera"), QStringLiteral("CAMERA"), facets.cameras,
                          facets.cameraCounts, state.cameras));
    row->addWidget(rule("1E1E1E", true));
    row->addWidget(column(Facet::year, QStringLiteral("calendar"), QStringLiteral("YEAR"), facets.years,
                          facets.yearCounts, state.years));
    row->addWidget(rule("1E1E1E", true));
    row->addWidget(column(Facet::folder, QStringLiteral("folder"), QStringLiteral("EVENT / FOLDER"), facets.folders,
                          facets.folderCounts, state.folders));
    // Indices 0, 2 and 4 are the three columns in the order they were added, and 1 and 3 are the
    // rules. The columns share the width equally while the rules stay one pixel wide, so the add
    // order above must not change.
    static_cast<QHBoxLayout *>(row)->setStretch(0, 1);
    static_cast<QHBoxLayout *>(row)->setStretch(2, 1);
    static_cast<QHBoxLayout *>(row)->setStretch(4, 1);
}

QWidget *PlanFilterPanel::column(Facet facet, const QString &symbol, const QString &title, const QStringList &values,
                                 const QHash<QString, qint64> &counts, const QSet<QString> &selection)
{
    auto *column = new QWidget;
    column->setObjectName(title);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = filledWith(new QWidget, Theme::panel());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(6);
    headerRow->addWidget(new SymbolImage(symbol, 10, Theme::accent()));
    headerRow->addWidget(inspectorLabel(title, Theme::mono(9, Theme::heavy, 1.5), Color(QStringLiteral("909088"))));
    headerRow->addStretch(1);
    // The "×" exists only while something in this facet is ticked. It emits facetCleared with the
    // facet captured for this column.
    if (!selection.isEmpty()) {
        auto *clear = new FlatButton(QStringLiteral("×"), header, FlatButton::Kind::Quiet);
        clear->setObjectName(QStringLiteral("clearFacet"));
        clear->setLabelFont(11, Theme::regular);
        clear->setPadding(2, 0);
        clear->setColors(Color(QStringLiteral("FF4444")), Qt::transparent, Qt::transparent);
        clear->setAccessibleName(QStringLiteral("Clear ") + title.toLower());
        connect(clear, &FlatButton::clicked, this, [this, facet] { emit facetCleared(facet); });
        headerRow->addWidget(clear);
    }
    stack->addWidget(header);
    stack->addWidget(rule("1E1E1E", false));

    // With no values there is no list, only the label, and the stretch keeps the label at the top.
    if (values.isEmpty()) {
        QLabel *none = inspectorLabel(QStringLiteral("No data yet"), Theme::mono(10), Color(QStringLiteral("555550")));
        none->setContentsMargins(12, 12, 12, 12);
        stack->addWidget(none);
        stack->addStretch(1);
        return column;
    }
    auto *list = new QWidget;
    auto *listStack = new QVBoxLayout(list);
    listStack->setContentsMargins(0, 0, 0, 0);
    listStack->setSpacing(0);
    for (const QString &value : values) {
        // A value missing from counts shows 0. The tick comes from whether the selection holds the
        // value.
        auto *row = new FacetValueRow(value, counts.value(value), selection.contains(value), list);
        connect(row, &QAbstractButton::clicked, this, [this, facet, value] { emit valueToggled(facet, value); });
        listStack->addWidget(row);
        // A dark rule follows every row, the last one included.
        listStack->addWidget(rule("151515", false));
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(filledWith(list, Theme::background()));
    // Minimum and maximum are both set to the list's hint capped at 180. A short list takes
    // exactly its own height, a long one scrolls inside 180 pixels, and the layout can neither
    // stretch nor squeeze it.
    scroll->setMaximumHeight(qMin(180, list->sizeHint().height()));
    scroll->setMinimumHeight(qMin(180, list->sizeHint().height()));
    stack->addWidget(scroll);
    stack->addStretch(1);
    return column;
}
