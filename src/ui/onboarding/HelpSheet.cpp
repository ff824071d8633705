/*
 * Builds and drives the help sheet: a fixed-width sidebar with a search box, one row per help
 * topic and a support card, and a detail column whose stacked pages show either the chosen topic
 * or a no-results line. The topic list is fetched once in the constructor and never changes; only
 * the search text and the selected topic do. Typing in the search box and clicking a row both end
 * in refresh(), which first shows or hides the rows through filterHelpTopics() and then fills the
 * detail page from shownTopic(). Outside addresses go through openAddress(), which checks them and
 * lets DesktopNotice open them or report the failure beside the pressed button.
 */
#include "HelpSheet.h"

#include "Color.h"
#include "DesktopNotice.h"
#include "FlatButton.h"
#include "HelpTopicRow.h"
#include "IconRegistry.h"
#include "OnboardingLinks.h"
#include "RoundedBox.h"
#include "Theme.h"
#include "WizardComponents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A one-pixel rule in the `hex` colour: a horizontal rule gets a fixed height of 1 and stretches
// across its layout, a vertical one a fixed width of 1 and stretches down it.
QWidget *line(const QString &hex, Qt::Orientation orientation = Qt::Horizontal)
{
    auto *rule = new RoundedBox(Color(hex));
    if (orientation == Qt::Horizontal)
        rule->setFixedHeight(1);
    else
        rule->setFixedWidth(1);
    return rule;
}

// With widgetResizable the content is resized to the viewport's width, and the horizontal bar
// stays off, so a page scrolls only vertically and its labels lay out in the column's width.
QScrollArea *scrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Opens `address` when it forms an address; when nothing opens it, a short
// message over the sheet says so.
void openAddress(QWidget *sheet, const QString &address)
{
    // Strict parsing and a required scheme keep half-formed strings from being handed on: an
    // address starting with https opens, while a bare host name parses as a scheme-less relative
    // path and is dropped with no message. On failure the message names only the host.
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        DesktopNotice::openUrl(sheet, url, QStringLiteral("No web browser could open %1.").arg(url.host()));
}

} // namespace

// m_topics is filled before any builder runs, since buildSidebar() makes its rows from it.
// selectFirstTopic() must come last: its refresh() touches the rows, the stack and the detail
// labels, which exist only once both columns are built.
HelpSheet::HelpSheet(QWidget *parent)
    : Sheet(parent)
    , m_topics(helpTopics())
{
    setWindowTitle(tr("Brindell Help"));
    setMinimumSize(660, 600);
    resize(660, 600);
    // Sidebar at its fixed 209 pixels, a one-pixel divider, then the detail column with stretch 1
    // taking the rest; at the 660-pixel minimum that leaves it 450.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    row->addWidget(line(QStringLiteral("1E1E1E"), Qt::Vertical));
    row->addWidget(buildDetailColumn(), 1);
    selectFirstTopic();
}

QWidget *HelpSheet::buildSidebar()
{
    auto *sidebar = new RoundedBox(Color(QStringLiteral("0D0D0D")));
    sidebar->setFixedWidth(209);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *searchBox = new RoundedBox(Color(QStringLiteral("111111")));
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 10, 10, 10);
    searchRow->setSpacing(6);
    searchRow->addWidget(Wizard::symbol(QStringLiteral("magnifyingglass"), 11, Color(QStringLiteral("909088"))));
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search help…"));
    m_search->setAccessibleName(tr("Search help"));
    m_search->setFont(Theme::mono(11));
    QPalette palette = m_search->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Color(QStringLiteral("E8E8E0")));
    palette.setColor(QPalette::PlaceholderText, Color(QStringLiteral("555550")));
    m_search->setPalette(palette);
    // Each keystroke refreshes list and detail; the selection is not touched, so clearing the box
    // brings the earlier selection back.
    connect(m_search, &QLineEdit::textChanged, this, &HelpSheet::refresh);
    searchRow->addWidget(m_search, 1);
    column->addWidget(searchBox);
    column->addWidget(line(QStringLiteral("1E1E1E")));

    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(1);
    // One row and one separator per topic, appended in m_topics order, so index i in m_topics,
    // m_rows and m_separators names the same topic; refreshList() depends on that. The lambda
    // holds its own copy of the topic and hands it to selectTopic() on a click.
    for (const HelpTopic &topic : m_topics) {
        auto *topicRow = new HelpTopicRow(topic.icon, topic.title);
        connect(topicRow, &HelpTopicRow::clicked, this, [this, topic] { selectTopic(topic); });
        m_rows.append(topicRow);
        m_listLayout->addWidget(topicRow);
        QWidget *separator = line(QStringLiteral("151515"));
        m_separators.append(separator);
        m_listLayout->addWidget(separator);
    }
    // The stretch after the last row keeps the rows packed at the top when they are fewer than the
    // list's height or the filter hides most of them.
    m_listLayout->addStretch(1);
    QScrollArea *scroll = scrollArea(list);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(scroll, 1);
    column->addWidget(buildSupportCard());
    return sidebar;
}

QWidget *HelpSheet::buildSupportCard()
{
    auto *card = new QWidget;
    auto *outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    outer->addWidget(line(QStringLiteral("1E1E1E")));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    QLabel *title = Wizard::label(QStringLiteral("SUPPORT BRINDELL"), Theme::mono(9, Theme::heavy, 1.5),
                                  Color(QStringLiteral("555550")));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text = Wizard::label(QStringLiteral("If Brindell saves you time, a coffee keeps development going."),
                                 Theme::mono(10), Color(QStringLiteral("555550")), true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    // The spoken name leaves out the cup and the two spaces the visible label carries.
    FlatButton *coffee = Wizard::accentButton(QStringLiteral("☕  BUY ME A COFFEE"), 10, 14, 7, 1);
    coffee->setAccessibleName(QStringLiteral("BUY ME A COFFEE"));
    coffee->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(coffee, &FlatButton::clicked, this, &HelpSheet::openSupportPage);
    column->addWidget(coffee);
    QFont underlined = Theme::mono(10);
    underlined.setUnderline(true);
    // The link shows only the host of homePage; a click opens the whole address through
    // openMakerHomePage().
    FlatButton *link = Wizard::textButton(QUrl(OnboardingLinks::homePage).host(), underlined, QStringLiteral("444440"), 2, 2);
    connect(link, &FlatButton::clicked, this, &HelpSheet::openMakerHomePage);
    column->addWidget(link, 0, Qt::AlignHCenter);
    outer->addLayout(column);
    return card;
}

// Page 0 of m_stack is the scrolled topic detail and page 1 the no-results view; refreshDetail()
// switches by these indices, so the order of the two addWidget() calls fixes their meaning.
QWidget *HelpSheet::buildDetailColumn()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new RoundedBox(Color(QStringLiteral("111111")));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(6);
    headerRow->addWidget(Wizard::symbol(QStringLiteral("questionmark.circle.fill"), 14, Color(QStringLiteral("F5C518"))));
    headerRow->addWidget(Wizard::label(QStringLiteral("BRINDELL HELP"), Theme::mono(13, Theme::heavy, 1),
                                       Color(QStringLiteral("E8E8E0"))));
    headerRow->addStretch(1);
    FlatButton *close = Wizard::closeCross(tr("Close help"));
    // The cross only emits dismissed(); nothing here closes the sheet.
    connect(close, &FlatButton::clicked, this, &HelpSheet::dismissed);
    headerRow->addWidget(close);
    layout->addWidget(header);
    layout->addWidget(line(QStringLiteral("1E1E1E")));

    m_stack = new QStackedWidget;
    auto *detail = new QWidget;
    auto *detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(24, 24, 24, 24);
    detailColumn->setSpacing(16);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    m_detailIcon = new QLabel;
    m_detailIcon->setFixedSize(20, 20);
    titleRow->addWidget(m_detailIcon);
    m_detailTitle = Wizard::label(QString(), Theme::system(18, Theme::heavy), Color(QStringLiteral("E8E8E0")), true);
    titleRow->addWidget(m_detailTitle, 1);
    detailColumn->addLayout(titleRow);
    m_detailBody = Wizard::label(QString(), Theme::mono(12), Color(QStringLiteral("C0C0B8")), true);
    m_detailBody->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A screen reader reads the topic's own text: the label is named by it.
    m_detailBody->setObjectName(QStringLiteral("topicText"));
    detailColumn->addWidget(m_detailBody);
    m_action = Wizard::accentButton(QString(), 11, 16, 8, 1);
    m_action->setIcon(IconRegistry::icon(QStringLiteral("arrow.up.right.square"), 13, Color(QStringLiteral("0A0A0A"))));
    m_action->setIconSize(QSize(13, 13));
    // One button serves every topic: the address is read from shownTopic() at click time, and any
    // failure message stands beside the button.
    connect(m_action, &FlatButton::clicked, this, [this] {
        if (const std::optional<HelpTopic> topic = shownTopic(); topic && topic->actionURL)
            openAddress(m_action, *topic->actionURL);
    });
    detailColumn->addWidget(m_action, 0, Qt::AlignLeft);
    detailColumn->addStretch(1);
    m_stack->addWidget(scrollArea(detail));

    auto *noResults = new QWidget;
    auto *noColumn = new QVBoxLayout(noResults);
    noColumn->setSpacing(10);
    noColumn->addStretch(1);
    noColumn->addWidget(Wizard::symbol(QStringLiteral("magnifyingglass"), 28, Color(QStringLiteral("2A2A2A"))), 0,
                        Qt::AlignHCenter);
    m_noResults = Wizard::label(QString(), Theme::mono(12), Color(QStringLiteral("707068")), true);
    m_noResults->setAlignment(Qt::AlignCenter);
    noColumn->addWidget(m_noResults);
    noColumn->addStretch(1);
    m_stack->addWidget(noResults);
    layout->addWidget(m_stack, 1);
    return column;
}

QString HelpSheet::searchText() const
{
    return m_search->text();
}

// setText() fires textChanged as typing does, so list and detail refresh; setting the text the box
// already holds emits nothing and refreshes nothing.
void HelpSheet::setSearchText(const QString &text)
{
    m_search->setText(text);
}

// Keeps a copy and refreshes; the search stays, so a topic chosen under a filter stays selected
// once the filter is cleared.
void HelpSheet::selectTopic(const HelpTopic &topic)
{
    m_selected = topic;
    refresh();
}

// With no topics the selection is cleared and refresh() shows the no-results page; otherwise the
// first topic is selected whatever the search box holds.
void HelpSheet::selectFirstTopic()
{
    if (m_topics.isEmpty())
        m_selected.reset();
    else
        m_selected = m_topics.first();
    refresh();
}

QList<HelpTopic> HelpSheet::filteredTopics() const
{
    return filterHelpTopics(m_topics, searchText());
}

// Order of the checks: no match at all shows nothing, even with a topic selected; otherwise the
// selected topic is shown, even when the filter hides its row; only without a selection does the
// first match stand in. Example: with Dry Run selected, searching "exiv2" still shows Dry Run,
// while "zzz" shows the no-results page.
std::optional<HelpTopic> HelpSheet::shownTopic() const
{
    const QList<HelpTopic> filtered = filteredTopics();
    if (filtered.isEmpty())
        return std::nullopt;
    if (m_selected)
        return m_selected;
    return filtered.first();
}

void HelpSheet::openSupportPage()
{
    // The message, if nothing opens the page, stands by the button pressed.
    auto *button = qobject_cast<QWidget *>(sender());
    // Called directly rather than through a signal, sender() is null, qobject_cast passes the null
    // on, and the sheet itself anchors the message.
    openAddress(button ? button : this, OnboardingLinks::supportPage);
}

void HelpSheet::openMakerHomePage()
{
    auto *button = qobject_cast<QWidget *>(sender());
    // Same anchoring as openSupportPage(), for the home page address.
    openAddress(button ? button : this, OnboardingLinks::homePage);
}

// Esc arrives here; the base reject() is not called, and the sheet only emits dismissed(), the
// same signal as the header cross, leaving the closing to its receiver.
void HelpSheet::reject()
{
    emit dismissed();
}

void HelpSheet::refresh()
{
    refreshList();
    refreshDetail();
}

void HelpSheet::refreshList()
{
    const QList<HelpTopic> filtered = filteredTopics();
    // A row shows while an equal topic is in the filtered list; its separator is hidden with it,
    // so hidden topics leave no stacked rules. The highlight is set even on hidden rows, so it
    // returns with the row.
    for (int i = 0; i < m_topics.size(); ++i) {
        const bool shown = filtered.contains(m_topics.at(i));
        m_rows.at(i)->setVisible(shown);
        m_separators.at(i)->setVisible(shown);
        m_rows.at(i)->setSelected(m_selected && *m_selected == m_topics.at(i));
    }
}

void HelpSheet::refreshDetail()
{
    const std::optional<HelpTopic> topic = shownTopic();
    if (!topic) {
        // The search is repeated as typed: searching xyz reads No results for "xyz".
        m_noResults->setText(QStringLiteral("No results for \"") + searchText() + QLatin1Char('"'));
        m_stack->setCurrentIndex(1);
        return;
    }
    m_stack->setCurrentIndex(0);
    // Drawn at the widget's device pixel ratio, so the 20-pixel icon has enough pixels to stay
    // sharp on scaled screens.
    m_detailIcon->setPixmap(IconRegistry::pixmap(topic->icon, 20, Color(QStringLiteral("F5C518")), devicePixelRatioF()));
    m_detailTitle->setText(topic->title);
    m_detailBody->setText(topic->content);
    // The button appears only for a topic with both an address and a label, and only when the
    // address parses strictly; among the topics helpTopics() makes, only the ExifTool one has
    // them.
    const bool hasAction = topic->actionURL && topic->actionLabel
                           && QUrl(*topic->actionURL, QUrl::StrictMode).isValid();
    m_action->setVisible(hasAction);
    if (hasAction) {
        m_action->setText(topic->actionLabel->toUpper());
        m_action->setAccessibleName(topic->actionLabel->toUpper());
        // A new label changes the button's preferred size; updateGeometry() lets the layout resize
        // the left-aligned button to fit it.
        m_action->updateGeometry();
    }
}
