/*
 * Builds the five first-run wizard pages as fresh widget trees from the values and callbacks
 * passed in. No page keeps state or reads anything back from its widgets. Each page is a padded
 * column holding a header and cards, ended by a stretch. The buttons only call the callbacks they
 * were given, and the sources, destination and copy-or-move pages show exactly the choices passed
 * in. Showing a changed choice therefore takes a new page built from the new values.
 */
#include "WizardPages.h"

#include "ChangelogReleases.h"
#include "Color.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "OnboardingLinks.h"
#include "PrintableText.h"
#include "RoundedBox.h"
#include "Theme.h"
#include "WizardChoiceCard.h"
#include "WizardComponents.h"
#include "WizardTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace WizardPages {
namespace {

// The column every page stacks its blocks in: 24 apart, padded 28.
QWidget *pageColumn(QVBoxLayout **layout)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);
    *layout = column;
    return page;
}

QWidget *finishPage(QWidget *page, QVBoxLayout *layout)
{
    // The stretch takes all spare height, keeping the blocks packed at the top when the page is
    // taller than its content.
    layout->addStretch(1);
    return page;
}

QString folderName(const QString &path)
{
    // fileName() is empty for a path that ends in a separator, so "/mnt/photos/" or "/" is shown
    // whole, while "/mnt/photos" shows "photos".
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

// A folder row: the coloured dot, the folder's name over its full path (cut
// to one line) and a remove button.
QWidget *folderRow(const QString &path, const QColor &dot, const QString &removeName,
                   const std::function<void()> &remove)
{
    auto *row = new RoundedBox(Color(QStringLiteral("0D0D0D")), nullptr, 6);
    row->setObjectName(QStringLiteral("folderRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    auto *circle = new RoundedBox(dot, nullptr, 3);
    // Radius 3, half of the 6-pixel side, makes the box draw as a round dot.
    circle->setFixedSize(6, 6);
    layout->addWidget(circle);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The name goes through printableText. The full path below it reaches ElidedLabel unchanged
    // and is cut in the middle, so its start and its last folder stay in view.
    texts->addWidget(Wizard::label(printableText(folderName(path)), Theme::system(12, Theme::medium), Color(QStringLiteral("E8E8E0"))));
    auto *full = new ElidedLabel(path, nullptr, Qt::ElideMiddle);
    full->setFont(Theme::mono(10));
    Theme::setTextColor(full, Color(QStringLiteral("909088")));
    texts->addWidget(full);
    layout->addLayout(texts, 1);
    FlatButton *button = Wizard::xmarkButton(9, removeName);
    // The button is the connection's context, so the connection ends with the row; the lambda
    // holds its own copy of `remove`.
    QObject::connect(button, &FlatButton::clicked, button, [remove] { remove(); });
    layout->addWidget(button);
    return row;
}

QWidget *welcomeHeader()
{
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *mark = new QHBoxLayout;
    mark->setSpacing(0);
    const QString name = QStringLiteral("BRINDELL");
    // The wordmark is split after its fourth letter: the first four letters take the accent colour
    // and the rest take the colour cardTitle uses for titles, with no spacing between the two
    // labels.
    mark->addWidget(Wizard::label(name.left(4), Theme::system(32, Theme::heavy), Color(QStringLiteral("F5C518"))));
    mark->addWidget(Wizard::label(name.mid(4), Theme::system(32, Theme::heavy), Color(QStringLiteral("E8E8E0"))));
    mark->addStretch(1);
    column->addLayout(mark);
    column->addWidget(
        Wizard::label(QStringLiteral("Let's get your photos organised."), Theme::mono(14), Color(QStringLiteral("909088"))));
    return header;
}

// The ExifTool card of the ready page: why it helps, how to install it and
// the button to its web site.
QWidget *exifToolCard(const std::function<void(QWidget *button)> &openExifToolSite)
{
    QVBoxLayout *exifLayout = nullptr;
    QWidget *exifCard = Wizard::cardFrame(&exifLayout);
    exifLayout->addWidget(
        Wizard::cardTitle(QStringLiteral("wrench.and.screwdriver"), QStringLiteral("Install ExifTool for best results")));
    auto *content = new QVBoxLayout;
    content->setSpacing(8);
    content->addWidget(Wizard::bulletList(WizardTexts::exifToolLines()));
    content->addSpacing(2);
    FlatButton *site = Wizard::accentButton(
        QStringLiteral("OPEN ") + OnboardingLinks::exifToolDomain.toUpper(), 10, 14, 6, 1);
    site->setIcon(IconRegistry::icon(QStringLiteral("arrow.up.right.square"), 12, Color(QStringLiteral("0A0A0A"))));
    site->setIconSize(QSize(12, 12));
    // The callback receives the clicked button itself.
    QObject::connect(site, &FlatButton::clicked, site, [openExifToolSite, site] { openExifToolSite(site); });
    content->addWidget(site, 0, Qt::AlignLeft);
    exifLayout->addLayout(content);
    return exifCard;
}

} // namespace

QWidget *welcomePage()
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = pageColumn(&layout);
    layout->addWidget(welcomeHeader());
    layout->addWidget(Wizard::card(
        QStringLiteral("photo.stack"), QStringLiteral("What Brindell does"),
        Wizard::bodyText(QStringLiteral(
            "Brindell reads the date each photo was taken — from EXIF data, filenames, or folder names — and "
            "organises your photos into folders by year and month. It works with multiple source folders, local "
            "drives, and NAS network storage."))));
    layout->addWidget(Wizard::card(QStringLiteral("shield.checkered"), QStringLiteral("Your photos are safe"),
                                   Wizard::bulletList(WizardTexts::safetyLines())));
    layout->addWidget(Wizard::card(QStringLiteral("sparkles"), QStringLiteral("New in ") + currentReleaseVersion(),
                                   Wizard::bulletList(WizardTexts::newFeatureLines())));
    layout->addWidget(Wizard::card(
        QStringLiteral("clock"), QStringLiteral("Quick setup"),
        Wizard::bodyText(QStringLiteral("We'll walk you through picking your source folders, choosing a "
                                        "destination, and selecting copy or move mode. You can always change these "
                                        "settings later."))));
    return finishPage(page, layout);
}

QWidget *sourcesPage(const QStringList &sources, const SourcesActions &actions)
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = pageColumn(&layout);
    layout->addWidget(Wizard::pageHeader(
        QStringLiteral("Where are your photos?"),
        QStringLiteral("Pick one or more folders that contain your photos. These can be local folders, external "
                       "drives, or even NAS network shares.")));

    QVBoxLayout *cardLayout = nullptr;
    QWidget *card = Wizard::cardFrame(&cardLayout);
    cardLayout->addWidget(
        Wizard::cardTitle(QStringLiteral("folder.fill"), QStringLiteral("Sources (%1)").arg(sources.size())));
    // With no sources, neither the scrolling list nor CLEAR ALL is built, and only ADD remains.
    if (!sources.isEmpty()) {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        for (const QString &path : sources) {
            // Each row's lambda takes its own copies of the remove callback and of the row's path,
            // so a click removes exactly that path and does not need `actions` to outlive the
            // page.
            const std::function<void(const QString &)> remove = actions.remove;
            rows->addWidget(folderRow(path, Color(QStringLiteral("F5C518")), QObject::tr("Remove %1").arg(path),
                                      [remove, path] { remove(path); }));
        }
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("sourceList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // Neither the viewport nor the list fills its background, so the card's fill shows through
        // the scroll area.
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        // adjustSize lays out the rows first, so the height hint below counts every row.
        list->adjustSize();
        // The list shows at its full height up to 160 and scrolls beyond that: a hint of 120 gives
        // 120, and a hint of 400 gives 160.
        scroll->setFixedHeight(std::min(160, list->sizeHint().height()));
        cardLayout->addWidget(scroll);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    FlatButton *add = Wizard::accentButton(QStringLiteral("ADD"), 11, 14, 6, 1);
    // The init-capture copies the callback into the lambda, so the button keeps working after
    // `actions` is gone.
    QObject::connect(add, &FlatButton::clicked, add, [action = actions.add] { action(); });
    buttons->addWidget(add);
    if (!sources.isEmpty()) {
        auto *clear = new FlatButton(QStringLiteral("CLEAR ALL"), nullptr, FlatButton::Kind::Secondary);
        clear->setFont(Theme::mono(10, Theme::heavy, 1));
        clear->setPadding(10, 5);
        clear->setColors(Color(QStringLiteral("666660")), Qt::transparent, Color(QStringLiteral("333330")));
        QObject::connect(clear, &FlatButton::clicked, clear, [action = actions.clearAll] { action(); });
        buttons->addWidget(clear);
    }
    buttons->addStretch(1);
    cardLayout->addLayout(buttons);
    layout->addWidget(card);

    layout->addWidget(Wizard::card(
        QStringLiteral("lightbulb"), QStringLiteral("Tip"),
        Wizard::bodyText(QStringLiteral("You can select multiple folders at once, or add more later from the main "
                                        "screen. Brindell handles hundreds of thousands of files across local "
                                        "drives and NAS volumes."))));
    return finishPage(page, layout);
}

QWidget *destinationPage(const QString &destPath, const DestinationActions &actions, const QString &problem,
                         const QString &note)
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = pageColumn(&layout);
    layout->addWidget(Wizard::pageHeader(
        QStringLiteral("Where should the organised photos go?"),
        QStringLiteral("Pick a folder for your organised library. Brindell will create year and month sub-folders "
                       "inside it automatically.")));

    QVBoxLayout *cardLayout = nullptr;
    QWidget *card = Wizard::cardFrame(&cardLayout);
    cardLayout->addWidget(Wizard::cardTitle(QStringLiteral("folder.badge.plus"), QStringLiteral("Destination")));
    // The folder row and any note appear only once a destination is set; a note passed with an
    // empty path is not shown.
    if (!destPath.isEmpty()) {
        cardLayout->addWidget(folderRow(destPath, Color(QStringLiteral("3D8B5E")), QObject::tr("Clear destination"),
                                        actions.clear));
        if (!note.isEmpty()) {
            QLabel *said = Wizard::label(note, Theme::mono(10), Color(QStringLiteral("FF8C42")), true);
            said->setObjectName(QStringLiteral("destinationNote"));
            cardLayout->addWidget(said);
        }
    }
    FlatButton *choose =
        Wizard::accentButton(destPath.isEmpty() ? QStringLiteral("ADD") : QStringLiteral("CHANGE"), 11, 14, 6, 1);
    QObject::connect(choose, &FlatButton::clicked, choose, [action = actions.pick] { action(); });
    cardLayout->addWidget(choose, 0, Qt::AlignLeft);
    // The problem text appears below the pick button whenever one is given, whether or not a
    // destination is set.
    if (!problem.isEmpty()) {
        // Its paths may break after any "/" (a path has no spaces to wrap
        // at), so that they never widen the wizard.
        const QString said = printableText(problem);
        QString shown = said;
        shown.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
        QLabel *refused = Wizard::label(shown, Theme::mono(10), Color(QStringLiteral("FF4444")), true);
        refused->setObjectName(QStringLiteral("destinationProblem"));
        // Assistive technology gets the printable text without the inserted spaces.
        refused->setAccessibleName(said);
        cardLayout->addWidget(refused);
    }
    layout->addWidget(card);

    layout->addWidget(Wizard::card(
        QStringLiteral("exclamationmark.triangle"), QStringLiteral("Important"),
        Wizard::bodyText(QStringLiteral("Do not pick the same folder as your source. The destination should be a "
                                        "separate, ideally empty folder — on an external drive or a different "
                                        "location from your originals."))));
    return finishPage(page, layout);
}

QWidget *copyOrMovePage(bool move, const std::function<void(bool move)> &choose)
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = pageColumn(&layout);
    layout->addWidget(Wizard::pageHeader(QStringLiteral("Copy or move?"),
                                         QStringLiteral("Decide how Brindell handles your original files.")));
    auto *copyCard = new WizardChoiceCard(QStringLiteral("doc.on.doc.fill"),
                                          QStringLiteral("COPY (Recommended for first time)"),
                                          WizardTexts::copyModeLines(), !move);
    // Each card reports a fixed choice, so pressing the card that is already chosen still calls
    // choose with the same value.
    QObject::connect(copyCard, &QAbstractButton::clicked, copyCard, [choose] { choose(false); });
    layout->addWidget(copyCard);
    auto *moveCard = new WizardChoiceCard(QStringLiteral("arrow.right.square"),
                                          QStringLiteral("MOVE (For experienced users)"),
                                          WizardTexts::moveModeLines(), move);
    QObject::connect(moveCard, &QAbstractButton::clicked, moveCard, [choose] { choose(true); });
    layout->addWidget(moveCard);
    layout->addWidget(Wizard::label(QStringLiteral("You can change this setting at any time from the Options panel."),
                                    Theme::mono(10), Color(QStringLiteral("707068")), true));
    return finishPage(page, layout);
}

QWidget *readyPage(bool exifToolFound, const std::function<void(QWidget *button)> &openExifToolSite)
{
    QVBoxLayout *layout = nullptr;
    QWidget *page = pageColumn(&layout);
    layout->addWidget(Wizard::pageHeader(QStringLiteral("You're ready!"),
                                         QStringLiteral("Here's what we recommend doing first.")));
    layout->addWidget(Wizard::card(QStringLiteral("eye.fill"), QStringLiteral("Always run a Dry Run first"),
                                   Wizard::bulletList(WizardTexts::dryRunTipLines())));
    layout->addWidget(Wizard::card(QStringLiteral("externaldrive.fill"), QStringLiteral("Start small — sort in batches"),
                                   Wizard::bulletList(WizardTexts::batchTipLines())));
    layout->addWidget(Wizard::card(QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("Review before committing"),
                                   Wizard::bulletList(WizardTexts::reviewTipLines())));

    // The ExifTool card appears only when ExifTool was not found, placed between the review tips
    // and the power tools card.
    if (!exifToolFound)
        layout->addWidget(exifToolCard(openExifToolSite));
    layout->addWidget(Wizard::card(QStringLiteral("wand.and.stars"), QStringLiteral("Power tools (optional)"),
                                   Wizard::bulletList(WizardTexts::powerToolLines())));
    layout->addWidget(Wizard::card(
        QStringLiteral("questionmark.circle"), QStringLiteral("Need help?"),
        Wizard::bodyText(QStringLiteral("Click the ? button in the top-right corner of the app at any time to open the "
                                        "help guide."))));
    return finishPage(page, layout);
}

} // namespace WizardPages
