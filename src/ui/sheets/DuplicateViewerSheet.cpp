/*
 * Shows the engine's duplicate groups as a searchable list beside a detail column of one panel per
 * file. refresh() recomputes the filtered groups from the engine and the search text, hands them
 * to DuplicateGroupListModel and picks the empty or split page. Both refresh() and selectGroup()
 * end in showDetail(), which rebuilds the panels only when their contents change. It then reads
 * each file's location and attributes on fileWorkPool(). Results come back through qApp and are
 * applied only while m_generation still matches, so work for replaced panels is dropped.
 */
#include "DuplicateViewerSheet.h"

#include "Color.h"
#include "DesktopNotice.h"
#include "FileWorkPool.h"
#include "DesktopSeams.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "FocusRing.h"
#include "PreRunTexts.h"
#include "PrintableText.h"
#include "SheetBlocks.h"
#include "SymbolImage.h"
#include "Theme.h"
#include "ThumbnailView.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

const QString secondaryHex = QStringLiteral("909088");
const QString keepHex = QStringLiteral("3D8B5E");
const QString duplicateHex = QStringLiteral("FF8C42");

QColor withAlpha(const QString &hex, qreal alpha)
{
    // Alpha is a fraction from 0 to 1; used for the tinted fills and outlines below.
    QColor color = Color(hex);
    color.setAlphaF(alpha);
    return color;
}

// A plain-text value that wraps anywhere (long paths have no spaces), so it
// never widens its column.
class WrappingText : public QWidget
{
public:
    WrappingText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
        : QWidget(parent)
        , m_text(printableText(text))
        , m_color(color)
    {
        setFont(font);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The wrapped text's bounding box gives the height; the width is floored at 1 so a
        // zero-width layout pass still measures, and the tall rectangle leaves room for any number
        // of lines.
        return fontMetrics().boundingRect(QRect(0, 0, std::max(1, width), 100000), flags, m_text).height();
    }
    // Before the first layout the width is 0, so the hint measures at 120, matching the preferred
    // width.
    QSize sizeHint() const override { return {120, heightForWidth(width() > 0 ? width() : 120)}; }
    // One line high and 40 wide at least, so the column can shrink far below a long path's length.
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(m_color);
        painter.drawText(rect(), flags, m_text);
    }

private:
    static constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
    QString m_text;
    QColor m_color;
};

// The label badge of a file panel: tinted fill, outlined, coloured text.
class PanelBadge : public QLabel
{
public:
    PanelBadge(const QString &text, const QString &hex, QWidget *parent)
        : QLabel(text, parent)
        , m_hex(hex)
    {
        setTextFormat(Qt::PlainText);
        setFont(Theme::mono(9, Theme::heavy, 1.5));
        Theme::setTextColor(this, Color(hex));
        setContentsMargins(8, 3, 8, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(m_hex, 0.4), 1));
        painter.setBrush(withAlpha(m_hex, 0.1));
        // The half-pixel inset centres the 1-pixel pen on pixels, so the outline is not clipped at
        // the widget's edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        // The painter is ended before QLabel paints the text on top, since a second painter on the
        // same widget cannot start while this one is active.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QString m_hex;
};

// The thumbnail with its panel-coloured frame.
class FramedThumbnail : public QWidget
{
public:
    FramedThumbnail(const QString &path, const QColor &border, QWidget *parent)
        : QWidget(parent)
        , m_border(border)
    {
        auto *layout = new QVBoxLayout(this);
        // The 1-pixel margins leave room for the frame that paintEvent() draws around the
        // thumbnail.
        layout->setContentsMargins(1, 1, 1, 1);
        m_view = new ThumbnailView(path, 120, this);
        layout->addWidget(m_view);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString path() const { return m_view->path(); }
    ThumbnailView *view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    QColor m_border;
    ThumbnailView *m_view;
};

// The custom roles sit above Qt::UserRole so they never collide with Qt's own roles.
constexpr int fileNameRole = Qt::UserRole + 1;
constexpr int copiesRole = Qt::UserRole + 2;
constexpr int selectedRole = Qt::UserRole + 3;

} // namespace

// The rows of the group list: one per filtered group.
class DuplicateGroupListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void setGroups(const QList<DuplicateGroup> &groups, int selected)
    {
        // When a refresh yields the same groups by path, the model is not reset, so the view's
        // current index and scroll position survive; only the selection is passed on.
        if (groups.size() == m_rows.size()) {
            bool same = true;
            for (qsizetype i = 0; same && i < groups.size(); ++i)
                same = groups[i].canonical == m_rows[i].canonical && groups[i].duplicates == m_rows[i].duplicates;
            if (same) {
                setSelected(selected);
                return;
            }
        }
        beginResetModel();
        m_rows = groups;
        m_selected = selected;
        endResetModel();
    }
    void setSelected(int selected)
    {
        const int old = m_selected;
        m_selected = selected;
        // Both the old and the new row are repainted; rows out of range, such as -1 or a row
        // beyond a shorter list, are skipped.
        for (int row : {old, selected}) {
            if (row >= 0 && row < rowCount())
                emit dataChanged(index(row), index(row), {selectedRole});
        }
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows past the end give an empty variant rather than reading out of range.
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const DuplicateGroup &group = m_rows.at(index.row());
        const QString name = printableText(lastPathComponentOf(group.canonical));
        // The count includes the canonical file: a group with two duplicates reads "3 copies".
        const QString copies = QString::number(group.duplicates.size() + 1) + QStringLiteral(" copies");
        switch (role) {
        case Qt::DisplayRole:
        case fileNameRole:
            return name;
        case copiesRole:
            return copies;
        case Qt::AccessibleTextRole:
            return name + QStringLiteral(", ") + copies;
        case Qt::ToolTipRole:
            // The tooltip carries the full canonical path, which the row itself shows only as an
            // elided file name.
            return plainToolTip(group.canonical);
        case selectedRole:
            // The selection lives in the model, not in the view's selection model, whose mode is
            // NoSelection.
            return index.row() == m_selected;
        default:
            return {};
        }
    }

private:
    QList<DuplicateGroup> m_rows;
    int m_selected = 0;
};

namespace {

// Paints a group row: file name (middle-elided) over "N copies", the
// selected row on a dark yellow, a rule under each row.
class GroupRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Padding 8, the name line, a gap of 2, the count line, padding 8 and the 1-pixel rule,
        // matching the rectangles paint() uses.
        return {220, 8 + QFontMetrics(Theme::mono(11)).height() + 2 + QFontMetrics(Theme::mono(9)).height() + 8 + 1};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QRect r = option.rect;
        const bool selected = index.data(selectedRole).toBool();
        // The fill stops one pixel short so the rule at the bottom stays visible.
        if (selected)
            painter->fillRect(r.adjusted(0, 0, 0, -1), Color(QStringLiteral("111100")));
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Color(QStringLiteral("151515")));
        const QFont nameFont = Theme::mono(11);
        const QFontMetrics nameMetrics(nameFont);
        // The text is inset 10 at each side, 8 at the top and 9 at the bottom (padding plus the
        // rule).
        const QRect text = r.adjusted(10, 8, -10, -9);
        painter->setFont(nameFont);
        painter->setPen(Color(selected ? QStringLiteral("E8E8E0") : secondaryHex));
        // Middle elision keeps both the start of a long name and its extension.
        painter->drawText(QRect(text.left(), text.top(), text.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(fileNameRole).toString(), Qt::ElideMiddle, text.width()));
        painter->setFont(Theme::mono(9));
        painter->setPen(withAlpha(QStringLiteral("F5C518"), 0.7));
        painter->drawText(QRect(text.left(), text.top() + nameMetrics.height() + 2, text.width(),
                                QFontMetrics(Theme::mono(9)).height()),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(copiesRole).toString());
        // Focus follows the view's current index, which followSelection() keeps on the selected
        // row.
        if (option.state & QStyle::State_HasFocus)
            FocusRing::paint(*painter, QRectF(r), 0, Qt::transparent);
        painter->restore();
    }
};

} // namespace

// ---- DuplicateFilePanel ------------------------------------------------------

DuplicateFilePanel::DuplicateFilePanel(const DuplicatePanelInfo &info, QWidget *parent)
    : QWidget(parent)
    , m_info(info)
{
    // The accessible name is the badge text, for example "DUPLICATE 2".
    setAccessibleName(info.label);
    const QString hex = info.keep ? keepHex : duplicateHex;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new PanelBadge(info.label, hex, this));
    top->addStretch(1);
    m_reveal = new FlatButton(QStringLiteral("REVEAL IN FILE MANAGER"), this, FlatButton::Kind::Secondary);
    m_reveal->setFont(Theme::mono(9, Theme::heavy, 1));
    m_reveal->setPadding(8, 3);
    m_reveal->setColors(Color(secondaryHex), Qt::transparent, Theme::borderStrong());
    // Where the file most likely is until the look off the GUI thread says.
    m_reveal->setAccessibleDescription(info.label + QStringLiteral(": ") + printableText(info.displayPath()));
    // Both paths are sent, so revealInFileManager() can choose whichever exists when the button is
    // clicked.
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { emit revealRequested(m_info.sourcePath, m_info.path); });
    top->addWidget(m_reveal);
    column->addLayout(top);

    auto *body = new QHBoxLayout;
    body->setSpacing(16);
    // The thumbnail starts at displayPath(); setAttributes() moves it once the worker finds where
    // the file is now.
    auto *framed = new FramedThumbnail(info.displayPath(), info.keep ? withAlpha(keepHex, 0.4) : Theme::borderStrong(),
                                       this);
    m_thumbnail = framed->view();
    body->addWidget(framed, 0, Qt::AlignVCenter);
    auto *cardWidget = new QWidget(this);
    m_card = new QVBoxLayout(cardWidget);
    m_card->setContentsMargins(0, 0, 0, 0);
    m_card->setSpacing(6);
    body->addWidget(cardWidget, 1, Qt::AlignVCenter);
    column->addLayout(body);
    // No attributes have been read yet, so this first card shows only File, Dest and Source.
    showRows();
}

void DuplicateFilePanel::setAttributes(const FileAttributes &attributes, const QString &location)
{
    m_attributes = attributes;
    m_reveal->setAccessibleDescription(m_info.label + QStringLiteral(": ") + printableText(location));
    // setPath() is skipped when the location found is the one already shown.
    if (location != m_thumbnail->path())
        m_thumbnail->setPath(location);
    showRows();
}

QString DuplicateFilePanel::thumbnailPath() const
{
    return m_thumbnail->path();
}

void DuplicateFilePanel::showRows()
{
    // The card is rebuilt from scratch on every call, first with no attributes and again once they
    // arrive.
    m_rows = duplicateDetailRows(m_info, m_attributes);
    // Each row is a nested QHBoxLayout, so its label and text widgets are deleted from inside
    // before the row item itself; for a layout item widget() is null, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_card->takeAt(0)) {
        if (QLayout *layout = item->layout()) {
            while (QLayoutItem *inner = layout->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    // New row widgets are parented to the widget that holds m_card, so the loop above can delete
    // them.
    QWidget *card = m_card->parentWidget();
    for (const auto &[label, value] : std::as_const(m_rows)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel *name = SheetBlocks::label(label, Theme::mono(9, Theme::heavy, 1), secondaryHex, card);
        // The fixed 55-pixel label column lines the values up across rows.
        name->setFixedWidth(55);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(name, 0, Qt::AlignTop);
        auto *text = new WrappingText(value, Theme::mono(10), Color(QStringLiteral("C0C0B8")), card);
        text->setAccessibleName(label + QStringLiteral(": ") + value);
        row->addWidget(text, 1);
        m_card->addLayout(row);
    }
}

void DuplicateFilePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A KEEP panel gets a tinted outline; a duplicate panel gets the theme's plain border.
    painter.setPen(QPen(m_info.keep ? withAlpha(keepHex, 0.25) : Theme::border(), 1));
    painter.setBrush(Theme::inset());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// ---- DuplicateViewerSheet ------------------------------------------------------

DuplicateViewerSheet::DuplicateViewerSheet(OrganizerEngine *engine, QWidget *parent)
    : DecisionSheet(parent)
    , m_engine(engine)
{
    setWindowTitle(QStringLiteral("Duplicate Viewer"));
    setMinimumSize(800, 600);
    resize(960, 680);

    QVBoxLayout *outer = SheetBlocks::sheetColumn(this);
    QHBoxLayout *headerRow = SheetBlocks::resultHeader(outer, this, QStringLiteral("doc.on.doc.fill"),
                                                      QStringLiteral("DUPLICATE VIEWER"));
    // The count label, search box and close cross are added to the row that resultHeader() built,
    // inside that row's own widget.
    QWidget *header = headerRow->parentWidget();
    m_count = SheetBlocks::label(QString(), Theme::mono(11), secondaryHex, header);
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    auto *searchBox = new QFrame(header);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setStyleSheet(QStringLiteral("#searchBox { background: #111111; border: 1px solid #2A2A2A; "
                                            "border-radius: 6px; }"));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 6, 10, 6);
    searchRow->setSpacing(6);
    searchRow->addWidget(new SymbolImage(QStringLiteral("magnifyingglass"), 11, Color(secondaryHex), searchBox));
    m_search = new QLineEdit(searchBox);
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search…"));
    m_search->setAccessibleName(QStringLiteral("Search duplicate groups"));
    m_search->setFont(Theme::mono(11));
    m_search->setFixedWidth(160);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #E8E8E0; border: none; }"));
    searchRow->addWidget(m_search);
    headerRow->addWidget(searchBox);
    m_close = SheetBlocks::closeCross(header);
    headerRow->addWidget(m_close);
    outer->addWidget(SheetBlocks::rule(this));

    // Content: the empty state or the list beside the detail side.
    m_content = new QStackedWidget(this);
    auto *empty = new QWidget(m_content);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolImage(QStringLiteral("doc.on.doc"), 36, Theme::borderStrong(), empty), 0,
                           Qt::AlignHCenter);
    QLabel *emptyText = SheetBlocks::label(QStringLiteral("No duplicates found"), Theme::mono(12),
                                          QStringLiteral("707068"), empty);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    // The empty page is index 0 and the split page index 1; refresh() and showsEmptyState() rely
    // on this order.
    m_content->addWidget(empty);

    auto *split = new QWidget(m_content);
    auto *splitRow = new QHBoxLayout(split);
    splitRow->setContentsMargins(0, 0, 0, 0);
    splitRow->setSpacing(0);
    QWidget *listColumn = SheetBlocks::band(split, QStringLiteral("0D0D0D"));
    listColumn->setFixedWidth(220);
    auto *listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    QWidget *caption = SheetBlocks::band(listColumn, QStringLiteral("0F0F0F"));
    auto *captionRow = new QHBoxLayout(caption);
    captionRow->setContentsMargins(10, 10, 10, 10);
    captionRow->addWidget(SheetBlocks::label(QStringLiteral("GROUPS"), Theme::mono(9, Theme::heavy, 1.5), secondaryHex, caption));
    listLayout->addWidget(caption);
    listLayout->addWidget(SheetBlocks::rule(listColumn));
    m_model = new DuplicateGroupListModel(this);
    m_list = new QListView(listColumn);
    m_list->setAccessibleName(QStringLiteral("Duplicate groups"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new GroupRowDelegate(m_list));
    // With NoSelection, highlighting comes only from the model's selectedRole, so the view's own
    // selection never disagrees with it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows can be declared uniform because the delegate's sizeHint() ignores the index.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = m_list->palette();
    listPalette.setColor(QPalette::Base, Theme::inset());
    m_list->setPalette(listPalette);
    listLayout->addWidget(m_list, 1);
    splitRow->addWidget(listColumn);
    splitRow->addWidget(SheetBlocks::rule(split, QStringLiteral("1E1E1E"), Qt::Vertical));
    m_detail = new QWidget;
    m_detailColumn = new QVBoxLayout(m_detail);
    m_detailColumn->setContentsMargins(20, 20, 20, 20);
    m_detailColumn->setSpacing(16);
    // The trailing stretch keeps panels at the top; showDetail() inserts each panel just before
    // it.
    m_detailColumn->addStretch(1);
    m_detailScroll = SheetBlocks::scrollArea(m_detail, split);
    splitRow->addWidget(m_detailScroll, 1);
    m_content->addWidget(split);
    outer->addWidget(m_content, 1);

    m_closeFooter = SheetBlocks::closeFooter(
        outer, this, QStringLiteral("Click REVEAL IN FILE MANAGER to inspect files before the real run."));

    // Both close buttons finish the sheet with dismissRequested(), so a second press does nothing.
    for (FlatButton *button : {m_close, m_closeFooter})
        finishWhenClicked(button, [this] { emit dismissRequested(); });
    connect(m_search, &QLineEdit::textChanged, this, &DuplicateViewerSheet::setSearchText);
    // A mouse click and keyboard activation both select the row.
    connect(m_list, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { selectGroup(index.row()); });
    connect(m_list, &QAbstractItemView::activated, this, [this](const QModelIndex &index) { selectGroup(index.row()); });
    // The arrow keys move the selection with the keyboard's place in the list.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        // The row check stops a loop when followSelection() itself moves the current index to the
        // selected row.
        if (current.isValid() && current.row() != m_selectedIndex)
            selectGroup(current.row());
    });
    // Without an engine the sheet shows the empty state and stays there.
    if (m_engine) {
        connect(m_engine, &OrganizerEngine::duplicateGroupsChanged, this, &DuplicateViewerSheet::refresh);
        connect(m_engine, &OrganizerEngine::previewRowsChanged, this, &DuplicateViewerSheet::refresh);
    }
    // The first refresh fills the count, the list and the detail before the sheet is shown.
    refresh();
}

QList<DuplicateGroup> DuplicateViewerSheet::filteredGroups() const
{
    // No engine means no groups to filter.
    return filterDuplicateGroups(m_engine ? m_engine->duplicateGroups() : QList<DuplicateGroup>{}, m_searchText);
}

std::optional<DuplicateGroup> DuplicateViewerSheet::selectedGroup() const
{
    // After a search narrows the list, the index may point past its end; then no group is selected
    // and the detail column empties.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_filtered.size())
        return std::nullopt;
    return m_filtered.at(m_selectedIndex);
}

void DuplicateViewerSheet::selectGroup(int index)
{
    // The index is stored first because showDetail() reads it through selectedGroup().
    m_selectedIndex = index;
    m_model->setSelected(index);
    followSelection();
    showDetail();
}

void DuplicateViewerSheet::followSelection()
{
    // The keyboard stands on the selected row, so the next arrow moves on
    // from there.
    if (m_selectedIndex < 0 || m_selectedIndex >= m_model->rowCount())
        return;
    const QModelIndex selected = m_model->index(m_selectedIndex);
    // NoUpdate moves only the current index, not the selection; the check avoids a needless
    // currentChanged.
    if (m_list->currentIndex() != selected)
        m_list->selectionModel()->setCurrentIndex(selected, QItemSelectionModel::NoUpdate);
}

void DuplicateViewerSheet::setSearchText(const QString &text)
{
    // Equal text returns early, which also ends the round trip when setText() below fires
    // textChanged back into this slot.
    if (m_searchText == text)
        return;
    m_searchText = text;
    // A caller other than the line edit can set the search, and the box is kept in step with it.
    if (m_search->text() != text)
        m_search->setText(text);
    refresh();
}

QString DuplicateViewerSheet::headerCountText() const
{
    return m_count->text();
}

bool DuplicateViewerSheet::showsEmptyState() const
{
    return m_content->currentIndex() == 0;
}

void DuplicateViewerSheet::refresh()
{
    // The header counts every group, not just those the search keeps: 12 groups with 3 matching
    // still reads "· 12 groups".
    const qsizetype total = m_engine ? m_engine->duplicateGroups().size() : 0;
    m_count->setText(QStringLiteral("· ") + QString::number(total) + QStringLiteral(" groups"));
    m_filtered = filteredGroups();
    // The selected index carries over as a row number, so after filtering it may name a different
    // group at the same row.
    m_model->setGroups(m_filtered, m_selectedIndex);
    // Page 0, the empty state, also shows when a search matches nothing even though the header
    // counts groups.
    m_content->setCurrentIndex(m_filtered.isEmpty() ? 0 : 1);
    followSelection();
    showDetail();
}

void DuplicateViewerSheet::showDetail()
{
    const std::optional<DuplicateGroup> group = selectedGroup();
    QList<DuplicatePanelInfo> wanted;
    // The plan's source map is only needed while a group is selected.
    if (group && m_engine)
        wanted = duplicatePanels(*group, sourceByDestination(m_engine->previewRows()));
    // The same panels already shown skip the rebuild and the disk reads, so an engine signal that
    // changes nothing keeps the loaded attributes.
    if (wanted == m_shownPanels && m_panels.size() == wanted.size())
        return;
    m_shownPanels = wanted;
    // The generation is bumped before the new panels exist, so any reply still in flight for the
    // old panels fails the check in applyAttributes().
    ++m_generation;
    // The old panels are deleted at once, taking their revealRequested connections with them.
    qDeleteAll(m_panels);
    m_panels.clear();
    for (const DuplicatePanelInfo &info : std::as_const(wanted)) {
        auto *panel = new DuplicateFilePanel(info, m_detail);
        connect(panel, &DuplicateFilePanel::revealRequested, this, &DuplicateViewerSheet::revealInFileManager);
        // The panel is inserted before the trailing stretch, keeping the order of `wanted`.
        m_detailColumn->insertWidget(m_detailColumn->count() - 1, panel);
        m_panels.append(panel);
    }
    // With no group selected there is nothing to read.
    if (wanted.isEmpty())
        return;

    // Sizes and dates come off the GUI thread; a result for panels that have
    // been replaced meanwhile is dropped.
    // So is where each file is now: a move took the source away.
    const quint64 generation = m_generation;
    QPointer<DuplicateViewerSheet> receiver(this);
    (void)QtConcurrent::run(&fileWorkPool(), [wanted, generation, receiver] {
        QList<FileAttributes> attributes;
        QStringList locations;
        attributes.reserve(wanted.size());
        locations.reserve(wanted.size());
        for (const DuplicatePanelInfo &info : wanted) {
            // The location is found first and read second, so Size and Modified describe the file
            // now there: the source if it still exists, else the destination.
            const QString location = revealTarget(info.sourcePath, info.path);
            attributes.append(readFileAttributes(location));
            locations.append(location);
        }
        // Delivered through the application object, which outlives the
        // sheet; the sheet may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [receiver, generation, attributes, locations] {
                // The QPointer is null once the sheet has been destroyed, and then the result is
                // dropped.
                if (receiver)
                    receiver->applyAttributes(generation, attributes, locations);
            },
            Qt::QueuedConnection);
    });
}

void DuplicateViewerSheet::applyAttributes(quint64 generation, const QList<FileAttributes> &attributes,
                                           const QStringList &locations)
{
    // A stale generation or a count that differs drops the result; the size checks also keep the
    // loop below in range.
    if (generation != m_generation || attributes.size() != m_panels.size() || locations.size() != m_panels.size())
        return;
    for (qsizetype i = 0; i < m_panels.size(); ++i)
        m_panels.at(i)->setAttributes(attributes.at(i), locations.at(i));
}

// The existence check runs off the GUI thread at click time, so a file moved since the panel was
// built is revealed where it is now.
void DuplicateViewerSheet::revealInFileManager(const std::optional<QString> &preferred, const QString &fallback)
{
    QPointer<DuplicateViewerSheet> receiver(this);
    (void)QtConcurrent::run(&fileWorkPool(), [preferred, fallback, receiver] {
        const QString target = revealTarget(preferred, fallback);
        QMetaObject::invokeMethod(
            qApp,
            [receiver, target] {
                if (receiver)
                    DesktopNotice::reveal(receiver, target);
            },
            Qt::QueuedConnection);
    });
}
