/*
 * Builds the changelog sheet as one column: a header with the title and a close cross, a rule, a
 * scrolling list with one block per release, a second rule and a footer with a CLOSE button. The
 * release list is copied into the sheet at construction and read once by buildList(); nothing
 * rebuilds the blocks afterwards. The cross, CLOSE and Esc (through reject()) all emit
 * dismissed(), and none of them closes the sheet, leaving that to the listener. Object names set
 * on blocks, rules, labels and the scroll area let other code find them by name.
 */
#include "ChangelogSheet.h"

#include "Color.h"
#include "FlatButton.h"
#include "RoundedBox.h"
#include "Theme.h"
#include "WizardComponents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A one-pixel-high dark box used as a horizontal divider; each call makes a new widget, because a
// widget can sit in only one layout.
QWidget *rule()
{
    auto *line = new RoundedBox(Color(QStringLiteral("1E1E1E")));
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Delegates to the other constructor with the built-in table, so both paths lay out the sheet the
// same way.
ChangelogSheet::ChangelogSheet(QWidget *parent)
    : ChangelogSheet(changelogReleases(), parent)
{
}

ChangelogSheet::ChangelogSheet(const QList<ChangelogRelease> &releases, QWidget *parent)
    : Sheet(parent)
    , m_releases(releases)
{
    setWindowTitle(tr("Changelog"));
    setMinimumSize(520, 480);
    resize(560, 640);
    // The order of these adds is the top-to-bottom order on screen; only the list gets stretch 1,
    // so it takes all the height the header and footer leave.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(rule());
    column->addWidget(buildList(), 1);
    column->addWidget(rule());
    column->addWidget(buildFooter());
}

QWidget *ChangelogSheet::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(0);
    const QString name = QStringLiteral("BRINDELL");
    const QFont titleFont = Theme::system(16, Theme::heavy);
    // The title's first four letters take the accent colour and the rest the light text colour,
    // split by left(4) and mid(4) into separate labels; the zero spacing of titleLine keeps them
    // reading as one word.
    titleLine->addWidget(Wizard::label(name.left(4), titleFont, Color(QStringLiteral("F5C518"))));
    titleLine->addWidget(Wizard::label(name.mid(4), titleFont, Color(QStringLiteral("E8E8E0"))));
    titleLine->addWidget(Wizard::label(QStringLiteral("  CHANGELOG"), titleFont, Color(QStringLiteral("E8E8E0"))));
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    texts->addWidget(Wizard::label(QStringLiteral("History of changes across all versions."), Theme::mono(11),
                                   Color(QStringLiteral("909088"))));
    row->addLayout(texts, 1);
    FlatButton *close = Wizard::closeCross(tr("Close changelog"));
    connect(close, &FlatButton::clicked, this, &ChangelogSheet::dismissed);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QWidget *ChangelogSheet::releaseBlock(const ChangelogRelease &release)
{
    auto *block = new QWidget;
    // The name is "release:" plus the version, e.g. "release:4.6", so a block can be found with
    // findChild; the version, not the id, names it.
    block->setObjectName(QStringLiteral("release:") + release.version);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *versionRow = new QHBoxLayout;
    versionRow->setSpacing(10);
    // Only the current release gets the accent colour here and, below, the CURRENT badge; every
    // other release uses the plain text colour.
    QLabel *version = Wizard::label(QStringLiteral("V ") + release.version, Theme::system(20, Theme::heavy),
                                    Color(release.isCurrent ? QStringLiteral("F5C518") : QStringLiteral("E8E8E0")));
    version->setObjectName(QStringLiteral("version"));
    versionRow->addWidget(version);
    if (release.isCurrent) {
        auto *badge = new RoundedBox(Color(QStringLiteral("F5C518")), nullptr, 2);
        badge->setObjectName(QStringLiteral("currentBadge"));
        auto *badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(7, 3, 7, 3);
        badgeLayout->addWidget(Wizard::label(QStringLiteral("CURRENT"), Theme::mono(9, Theme::heavy, 1.5),
                                             Color(QStringLiteral("0A0A0A"))));
        versionRow->addWidget(badge);
    }
    versionRow->addStretch(1);
    versionRow->addWidget(Wizard::label(release.date, Theme::mono(10), Color(QStringLiteral("909088"))));
    column->addLayout(versionRow);

    for (const ChangelogChange &change : release.changes) {
        auto *group = new QVBoxLayout;
        group->setSpacing(6);
        // Categories are upper-cased here, so the table can hold them in any case.
        QLabel *category = Wizard::label(change.category.toUpper(), Theme::mono(10, Theme::heavy, 1.5),
                                         Color(QStringLiteral("909088")));
        category->setObjectName(QStringLiteral("category"));
        group->addWidget(category);
        for (const QString &item : change.items) {
            auto *itemRow = new QHBoxLayout;
            itemRow->setSpacing(8);
            itemRow->addWidget(Wizard::label(QStringLiteral("·"), Theme::mono(11), Color(QStringLiteral("F5C518"))), 0,
                               Qt::AlignTop);
            QLabel *text = Wizard::label(item, Theme::mono(11), Color(QStringLiteral("E8E8E0")), true);
            text->setObjectName(QStringLiteral("item"));
            itemRow->addWidget(text, 1, Qt::AlignTop);
            group->addLayout(itemRow);
        }
        column->addLayout(group);
    }
    return block;
}

QWidget *ChangelogSheet::buildList()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const ChangelogRelease &release : m_releases) {
        column->addWidget(releaseBlock(release));
        // The last block, the first release, has no rule under it.
        if (release.version != QLatin1String("1.0")) {
            // Each rule carries ruleName; with the 32-entry table ending in "1.0", this gives 31
            // named rules.
            QWidget *line = rule();
            line->setObjectName(QLatin1String(ruleName));
            column->addWidget(line);
        }
    }
    // The trailing stretch keeps the blocks packed at the top when the list is shorter than the
    // viewport.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("releaseList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable with no horizontal bar, the list is held to the viewport's width instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(list);
    return scroll;
}

QWidget *ChangelogSheet::buildFooter()
{
    auto *footer = new RoundedBox(Color(QStringLiteral("111111")));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 16, 16, 16);
    row->addWidget(Wizard::label(QStringLiteral("Tap the version number in the header to open this window."),
                                 Theme::mono(9), Color(QStringLiteral("444440")), true),
                   1);
    FlatButton *close = Wizard::accentButton(QStringLiteral("CLOSE"), 11, 18, 8);
    connect(close, &FlatButton::clicked, this, &ChangelogSheet::dismissed);
    row->addWidget(close);
    // CLOSE is handed to setInitialFocus, so the footer's button, not the header's cross, is the
    // focus target Sheet is given.
    setInitialFocus(close);
    return footer;
}

// Esc reaches this override; emitting dismissed() instead of closing makes Esc end the same way as
// the two close buttons.
void ChangelogSheet::reject()
{
    emit dismissed();
}
