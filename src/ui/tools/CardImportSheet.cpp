/*
 * Offers a mounted camera card as a source: the sheet shows the card's name and the folder that
 * would be added, which is the card's DCIM folder by default or else its root. ADD AS SOURCE emits
 * importRequested with that folder, while IGNORE, the close button and Esc all emit
 * dismissRequested. The constructor builds the header, body and footer from top to bottom and then
 * calls setCard. The two link buttons change m_selectedFolder through setSelectedFolder, which
 * also updates CardPathLabel. That label draws the path on one or two lines and fixes its own
 * height to the number of lines its width needs.
 */
#include "CardImportSheet.h"

#include "Color.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "PrintableText.h"
#include "SymbolImage.h"
#include "SheetParts.h"
#include "Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Labels use plain text format, so nothing in their text is read as rich-text markup.
QLabel *textLabel(const QString &text, const QFont &font, const QString &hex, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Theme::setTextColor(label, Color(hex));
    return label;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, Color(QStringLiteral("1E1E1E")));
    line->setPalette(p);
    return line;
}

FlatButton *linkButton(const QString &text, const QString &hex, QWidget *parent)
{
    auto *button = new FlatButton(text, parent, FlatButton::Kind::Quiet);
    button->setLabelFont(10, Theme::regular);
    button->setPadding(0, 2);
    button->setColors(Color(hex), Qt::transparent, Qt::transparent);
    return button;
}

// cleanPath drops a trailing slash, so "/Volumes/CARD/" names the card "CARD". A root such as "/"
// has an empty file name, so the root itself is shown instead.
QString cardName(const QString &root)
{
    const QString name = QFileInfo(QDir::cleanPath(root)).fileName();
    return name.isEmpty() ? root : name;
}

} // namespace

CardImportSheet::CardImportSheet(const QString &cardRoot, QWidget *parent)
    : Sheet(parent)
{
    setWindowTitle(tr("Camera Card Detected"));
    setMinimumSize(minimumSheetSize);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buildHeader());
    column->addWidget(divider(this));
    column->addLayout(buildBody());
    column->addStretch();
    column->addWidget(divider(this));
    column->addWidget(buildFooter());
    // Esc closes the sheet as IGNORE does.
    connect(this, &QDialog::rejected, this, &CardImportSheet::dismissRequested);

    // setCard runs only after the builders because it writes to m_cardName and m_folderPath, which
    // buildBody creates. It also makes DCIM the first choice.
    setCard(cardRoot);
}

QHBoxLayout *CardImportSheet::buildHeader()
{
    // Header: symbol and title, the question, and the close button.
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    auto *headerText = new QVBoxLayout;
    headerText->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new SymbolImage(QStringLiteral("sdcard.fill"), 18, Theme::accent(), this));
    titleRow->addWidget(textLabel(tr("CAMERA CARD DETECTED"), Theme::system(16, Theme::heavy), QStringLiteral("F5C518"), this));
    titleRow->addStretch();
    headerText->addLayout(titleRow);
    headerText->addWidget(textLabel(tr("A camera card was mounted. Add its DCIM folder as a source?"),
                                    Theme::mono(11), QStringLiteral("909088"), this));
    header->addLayout(headerText, 1);
    // The close button of every sheet's header, kept at its size: the long
    // question beside it never squeezes it.
    FlatButton *close = SheetParts::closeButton(this);
    close->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QAbstractButton::clicked, this, &CardImportSheet::dismissRequested);
    return header;
}

QVBoxLayout *CardImportSheet::buildBody()
{
    // Body: the card's name, the folder that would be added, the two choices.
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(14);
    body->addLayout(buildNameRow());
    body->addLayout(buildFolderRow());
    body->addLayout(buildChoiceRow());
    return body;
}

QHBoxLayout *CardImportSheet::buildNameRow()
{
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(new SymbolImage(QStringLiteral("externaldrive.fill"), 12, Theme::accent(), this));
    // A long card name is cut in its middle, never widening the sheet.
    m_cardName = new ElidedLabel(QString(), this);
    m_cardName->setFont(Theme::mono(12, Theme::semibold));
    Theme::setTextColor(m_cardName, Color(QStringLiteral("E8E8E0")));
    nameRow->addWidget(m_cardName, 1);
    return nameRow;
}

QHBoxLayout *CardImportSheet::buildFolderRow()
{
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    folderRow->addWidget(new SymbolImage(QStringLiteral("folder.fill"), 10, Color(QStringLiteral("909088")), this),
                         0, Qt::AlignTop);
    m_folderPath = new CardPathLabel(this);
    m_folderPath->setFont(Theme::mono(10));
    Theme::setTextColor(m_folderPath, Color(QStringLiteral("909088")));
    folderRow->addWidget(m_folderPath, 1);
    return folderRow;
}

QHBoxLayout *CardImportSheet::buildChoiceRow()
{
    auto *choiceRow = new QHBoxLayout;
    choiceRow->setSpacing(8);
    auto *useDcim = linkButton(tr("Use DCIM folder"), QStringLiteral("F5C518"), this);
    auto *useRoot = linkButton(tr("Use card root"), QStringLiteral("909088"), this);
    choiceRow->addWidget(useDcim);
    choiceRow->addWidget(textLabel(QStringLiteral("·"), Theme::mono(10), QStringLiteral("555550"), this));
    choiceRow->addWidget(useRoot);
    choiceRow->addStretch();
    connect(useDcim, &QAbstractButton::clicked, this, &CardImportSheet::useDcimFolder);
    connect(useRoot, &QAbstractButton::clicked, this, &CardImportSheet::useCardRoot);
    return choiceRow;
}

QWidget *CardImportSheet::buildFooter()
{
    // Footer on the panel colour: IGNORE and ADD AS SOURCE.
    auto *footer = new QWidget(this);
    footer->setAutoFillBackground(true);
    QPalette fp = footer->palette();
    fp.setColor(QPalette::Window, Theme::panel());
    footer->setPalette(fp);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 16, 16, 16);
    footerRow->setSpacing(10);
    footerRow->addStretch();
    auto *ignore = new FlatButton(tr("IGNORE"), footer);
    ignore->setLabelFont(11, Theme::regular);
    ignore->setPadding(14, 9);
    ignore->setColors(Color(QStringLiteral("707068")), Qt::transparent, Color(QStringLiteral("2A2A2A")));
    auto *add = new FlatButton(tr("ADD AS SOURCE"), footer, FlatButton::Kind::Primary);
    add->setIcon(IconRegistry::icon(QStringLiteral("plus.circle.fill"), 11, Theme::background()));
    add->setIconSize(QSize(11, 11));
    add->setLabelFont(12, Theme::heavy);
    add->setPadding(20, 9);
    footerRow->addWidget(ignore);
    footerRow->addWidget(add);
    connect(ignore, &QAbstractButton::clicked, this, &CardImportSheet::dismissRequested);
    // The lambda reads m_selectedFolder when the button is clicked, so it sends whichever of the
    // two choices was made last.
    connect(add, &QAbstractButton::clicked, this, [this] { emit importRequested(m_selectedFolder); });
    setInitialFocus(add);
    return footer;
}

void CardImportSheet::setCard(const QString &cardRoot)
{
    // Cleaning the root once here gives the card name, the DCIM join and the root choice the same
    // normalised path.
    m_cardRoot = QDir::cleanPath(cardRoot);
    m_cardName->setFullText(cardName(m_cardRoot));
    useDcimFolder();
}

void CardImportSheet::useDcimFolder()
{
    // This joins the root and "DCIM", so "/Volumes/CARD" becomes "/Volumes/CARD/DCIM". The folder
    // is not checked for existence here.
    setSelectedFolder(QDir(m_cardRoot).filePath(QStringLiteral("DCIM")));
}

void CardImportSheet::useCardRoot()
{
    setSelectedFolder(m_cardRoot);
}

void CardImportSheet::setSelectedFolder(const QString &folder)
{
    m_selectedFolder = folder;
    // The path label re-splits and resizes itself for the new folder.
    m_folderPath->setPath(folder);
}

QStringList CardImportSheet::shownFolderLines() const { return m_folderPath->shownLines(); }

CardPathLabel::CardPathLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets the layout give the label any width, so a long path is
    // split or shortened instead of widening the sheet.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void CardPathLabel::setPath(const QString &path)
{
    // Shown with control and bidirectional characters escaped; the label's
    // own text is the whole path: what assistive technology reads.
    m_path = printableText(path);
    setText(m_path);
    setToolTip(plainToolTip(path));
    setAccessibleName(m_path);
    fitHeight();
    update();
}

void CardPathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fitHeight();
}

void CardPathLabel::fitHeight()
{
    // The height follows the width only, so this settles at once.
    const int needed = heightForWidth(width());
    // Setting the height only when the minimum or maximum differs from it avoids a new fixed size,
    // and the layout pass it triggers, on every resize.
    if (needed != minimumHeight() || needed != maximumHeight())
        setFixedHeight(needed);
}

QStringList CardPathLabel::linesFor(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    const auto fits = [&](const QString &text) { return metrics.horizontalAdvance(text) <= width; };
    // With no width yet, or a path that fits, the whole path is one line. This also keeps the
    // loops below from running against a width nothing can fit.
    if (fits(m_path) || width <= 0)
        return {m_path};
    // The longest start that fits the first line.
    qsizetype head = 1;
    while (head < m_path.size() && fits(m_path.left(head + 1)))
        ++head;
    const QString rest = m_path.mid(head);
    if (fits(rest))
        return {m_path.left(head), rest};
    // Too long for two lines: the end of the path behind an ellipsis.
    const QString ellipsis = QStringLiteral("…");
    // For example, with a monospace width of 10 characters and a 25-character path, head reaches
    // 10 and the 15-character rest does not fit. tail then grows to 9, so the second line is "…"
    // plus the last 9 characters, and the middle 6 characters are dropped.
    qsizetype tail = 1;
    while (tail < rest.size() && fits(ellipsis + rest.right(tail + 1)))
        ++tail;
    // The result is never more than two lines, so the label's height is one or two line spacings
    // plus its margins.
    return {m_path.left(head), ellipsis + rest.right(tail)};
}

int CardPathLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // linesFor gets the width inside the margins, which is the same width paintEvent splits by
    // through contentsRect.
    const qsizetype lines = linesFor(width - m.left() - m.right()).size();
    // For example, two lines at a line spacing of 14 with no margins give a height of 28.
    return int(lines) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QSize CardPathLabel::sizeHint() const
{
    // The preferred width is the whole path on one line. The height is taken for the current width
    // rather than that preferred one.
    return {fontMetrics().horizontalAdvance(m_path), heightForWidth(width())};
}

// A zero minimum width lets the layout squeeze the label to nothing wide, keeping at least one
// line of height.
QSize CardPathLabel::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

// The label draws its own lines rather than QLabel's text, so the split or ellipsis lines appear
// on screen while text() keeps the full escaped path.
void CardPathLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const int lineHeight = fontMetrics().lineSpacing();
    const QStringList lines = linesFor(area.width());
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(area.left(), area.top() + int(i) * lineHeight, area.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
}
