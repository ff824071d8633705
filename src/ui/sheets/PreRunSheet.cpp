/*
 * Builds the frame of a pre-run sheet and keeps pointers to the parts that change later: the
 * subtitle, the bullet and settings lists, the warning box and the footer button row. The
 * constructor stacks a header, a rule, the scrolling body, a rule and the footer. Subclasses then
 * fill the frame through setSubtitle, setBullets, setSettingsRows, setWarningBoxShown and
 * addFooterButton. The two list setters delete the old rows before building new ones, so they can
 * be called again as the inputs change. The close cross and every footer button leave through
 * finishWhenClicked, each with the decision it emits. The PreRunButtons functions make the button
 * looks that subclasses pass to addFooterButton.
 */
#include "PreRunSheet.h"

#include "Color.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "SheetBlocks.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Text colours: the secondary one is for section headers, setting names, the subtitle and the
// footer hint; the primary one is for bullet texts, setting values and the footer title.
const QString secondaryHex = QStringLiteral("909088");
const QString primaryHex = QStringLiteral("E8E8E0");

// The orange-bordered box that stands under the bullets in move mode.
class MoveWarningBox : public QFrame
{
public:
    // The symbol is aligned to the top so it stays beside the heading when the explanation runs to
    // several lines; the text column takes all the remaining width (stretch 1).
    explicit MoveWarningBox(QWidget *parent)
        : QFrame(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(10);
        auto *symbol = new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 11,
                                       Color(QString::fromLatin1(PreRunColors::moveWarning)), this);
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto *column = new QVBoxLayout;
        column->setSpacing(3);
        column->addWidget(SheetBlocks::label(QStringLiteral("MOVE MODE IS ACTIVE"), Theme::mono(10, Theme::heavy),
                                            QString::fromLatin1(PreRunColors::moveWarning), this));
        column->addWidget(SheetBlocks::label(QStringLiteral("Source files will be deleted after copying. Run a Dry "
                                                           "Run first to review the file plan before proceeding."),
                                            Theme::mono(10), QStringLiteral("C8A060"), this, true));
        row->addLayout(column, 1);
        setAccessibleName(QStringLiteral("Move mode is active"));
    }

protected:
    // Paints its own border and fill: the warning colour at 40% opacity for the 1-pixel pen,
    // rounded 4-pixel corners. The rectangle is pulled in by half a pixel so that the antialiased
    // pen falls on whole pixels inside the widget rather than straddling its edge.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = Color(QString::fromLatin1(PreRunColors::moveWarning));
        border.setAlphaF(0.4);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Color(QStringLiteral("1A0F00")));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

// One bullet: the symbol sits in a 16-pixel frame, top-aligned so it stays beside the first line
// of the text, and the text takes the rest of the row (stretch 1).
QWidget *bulletRow(const PreRunBullet &bullet, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *symbol = new SymbolImage(bullet.icon, 11, Color(bullet.colorHex), widget);
    symbol->setFrameWidth(16);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(SheetBlocks::label(bullet.text, Theme::mono(11), primaryHex, widget, true), 1);
    return widget;
}

// The name is fixed at 140 pixels so that the values of all rows start in one column. The value is
// elided in the middle so both ends of a long path stay readable. A warning row paints both its
// symbol and its value in the warning colour. The accessible name joins label and value, because
// the value on screen may be elided.
QWidget *settingRow(const PreRunSettingRow &setting, QWidget *parent)
{
    const QColor warning = Color(QString::fromLatin1(PreRunColors::moveWarning));
    auto *widget = new QWidget(parent);
    auto *row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *symbol = new SymbolImage(setting.icon, 10,
                                   setting.isWarning ? warning : Color(QString::fromLatin1(PreRunColors::accent)),
                                   widget);
    symbol->setFrameWidth(16);
    row->addWidget(symbol);
    QLabel *name = SheetBlocks::label(setting.label, Theme::mono(10), secondaryHex, widget);
    name->setFixedWidth(140);
    row->addWidget(name);
    auto *value = new ElidedLabel(setting.value, widget, Qt::ElideMiddle);
    value->setFont(Theme::mono(11, Theme::semibold));
    Theme::setTextColor(value, setting.isWarning ? warning : Color(primaryHex));
    value->setAccessibleName(setting.label + QStringLiteral(": ") + setting.value);
    row->addWidget(value, 1);
    return widget;
}

QLabel *sectionHeader(const QString &text, QWidget *parent)
{
    return SheetBlocks::label(text, Theme::mono(9, Theme::heavy, 2), secondaryHex, parent);
}

// Takes items from the front until takeAt returns null, deleting each row widget along with its
// layout item; the rows that setBullets and setSettingsRows add are all widgets.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// The body gets stretch 1, so it takes all the height the header and footer do not need and
// scrolls when its content is taller.
PreRunSheet::PreRunSheet(const Texts &texts, QWidget *parent)
    : DecisionSheet(parent)
{
    setWindowTitle(texts.title);
    setMinimumSize(560, 520);
    resize(680, 680);

    QVBoxLayout *outer = SheetBlocks::sheetColumn(this);
    outer->addWidget(buildHeader(texts));
    outer->addWidget(SheetBlocks::rule(this));
    outer->addWidget(buildBody(texts), 1);
    outer->addWidget(SheetBlocks::rule(this));
    outer->addWidget(buildFooter(texts));
}

// The stretch after the title keeps the symbol and title at the left. The cross is top-aligned
// beside the title column, and a click on it emits cancel through finishWhenClicked.
QWidget *PreRunSheet::buildHeader(const Texts &texts)
{
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    auto *titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    const QString accentHex = QString::fromLatin1(PreRunColors::accent);
    titleRow->addWidget(new SymbolImage(texts.symbol, 18, Color(accentHex), header));
    titleRow->addWidget(SheetBlocks::label(texts.title, Theme::system(18, Theme::heavy), accentHex, header));
    titleRow->addStretch(1);
    titleColumn->addLayout(titleRow);
    m_subtitle = SheetBlocks::label(texts.subtitle, Theme::mono(11), secondaryHex, header, true);
    titleColumn->addWidget(m_subtitle);
    headerRow->addLayout(titleColumn, 1);
    m_close = SheetBlocks::closeCross(header);
    headerRow->addWidget(m_close, 0, Qt::AlignTop);
    finishWhenClicked(m_close, [this] { emitCancel(); });
    return header;
}

// The warning box is built hidden, and only setWarningBoxShown reveals it. The closing stretch
// keeps both sections at the top when the body is taller than its content.
QScrollArea *PreRunSheet::buildBody(const Texts &texts)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addLayout(buildBulletSection(texts, body));
    m_warningBox = new MoveWarningBox(body);
    m_warningBox->hide();
    column->addWidget(m_warningBox);
    column->addWidget(SheetBlocks::rule(body));
    column->addLayout(buildSettingsSection(body));
    column->addStretch(1);
    QScrollArea *scroll = SheetBlocks::scrollArea(body, this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab stops on the body so that the keys scroll it; a screen reader
    // hears what it is ("What will happen and your current settings") and
    // its bullets.
    const QString section = texts.bulletsHeader.left(1) + texts.bulletsHeader.mid(1).toLower();
    scroll->setAccessibleName(section + QStringLiteral(" and your current settings"));
    m_body = scroll;
    return scroll;
}

// m_bulletList starts empty and setBullets fills it. Its parentWidget() is the body only because
// this section is added to the body's column, so setBullets parents its rows to the body.
QVBoxLayout *PreRunSheet::buildBulletSection(const Texts &texts, QWidget *body)
{
    auto *bulletSection = new QVBoxLayout;
    bulletSection->setSpacing(8);
    bulletSection->addWidget(sectionHeader(texts.bulletsHeader, body));
    m_bulletList = new QVBoxLayout;
    m_bulletList->setSpacing(8);
    bulletSection->addLayout(m_bulletList);
    return bulletSection;
}

// The same pattern as the bullet section: m_rowList is left empty for setSettingsRows, and its
// rows get the body as their parent through the column layout.
QVBoxLayout *PreRunSheet::buildSettingsSection(QWidget *body)
{
    auto *settingsSection = new QVBoxLayout;
    settingsSection->setSpacing(8);
    settingsSection->addWidget(sectionHeader(QStringLiteral("YOUR CURRENT SETTINGS"), body));
    m_rowList = new QVBoxLayout;
    m_rowList->setSpacing(8);
    settingsSection->addLayout(m_rowList);
    return settingsSection;
}

// The text box is at least 170 pixels wide, so the title and hint keep room beside the buttons.
// Its stretch of 1 pushes m_footerButtons to the right end, where addFooterButton appends.
QWidget *PreRunSheet::buildFooter(const Texts &texts)
{
    QWidget *footer = SheetBlocks::band(this, QStringLiteral("111111"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 16, 16, 16);
    footerRow->setSpacing(10);
    auto *footerTextBox = new QWidget(footer);
    footerTextBox->setMinimumWidth(170);
    auto *footerText = new QVBoxLayout(footerTextBox);
    footerText->setContentsMargins(0, 0, 0, 0);
    footerText->setSpacing(2);
    footerText->addWidget(SheetBlocks::label(texts.footerTitle, Theme::mono(11, Theme::semibold), primaryHex, footer, true));
    footerText->addWidget(SheetBlocks::label(texts.footerHint, Theme::mono(10), secondaryHex, footer, true));
    footerRow->addWidget(footerTextBox, 1);
    m_footerButtons = new QHBoxLayout;
    m_footerButtons->setSpacing(10);
    footerRow->addLayout(m_footerButtons);
    return footer;
}

// isHidden reads the flag set by setWarningBoxShown. isVisible would also report false whenever
// the sheet itself is not on screen.
bool PreRunSheet::warningBoxShown() const
{
    return !m_warningBox->isHidden();
}

QString PreRunSheet::subtitle() const
{
    return m_subtitle->text();
}

void PreRunSheet::setSubtitle(const QString &text)
{
    m_subtitle->setText(text);
}

// Keeps the list for shownBullets, rebuilds one row per bullet and gives the body a description of
// the bullet texts, one per line. An empty list leaves no rows and an empty description.
void PreRunSheet::setBullets(const QList<PreRunBullet> &bullets)
{
    m_bullets = bullets;
    clearLayout(m_bulletList);
    QStringList said;
    for (const PreRunBullet &bullet : bullets) {
        m_bulletList->addWidget(bulletRow(bullet, m_bulletList->parentWidget()));
        said.append(bullet.text);
    }
    m_body->setAccessibleDescription(said.join(QLatin1Char('\n')));
}

// Keeps the list for shownRows and rebuilds one row per setting. Unlike setBullets, it leaves the
// body's accessible description alone.
void PreRunSheet::setSettingsRows(const QList<PreRunSettingRow> &rows)
{
    m_rows = rows;
    clearLayout(m_rowList);
    for (const PreRunSettingRow &setting : rows)
        m_rowList->addWidget(settingRow(setting, m_rowList->parentWidget()));
}

void PreRunSheet::setWarningBoxShown(bool shown)
{
    m_warningBox->setHidden(!shown);
}

// Buttons line up left to right in call order.
void PreRunSheet::addFooterButton(FlatButton *button, std::function<void()> emitDecision)
{
    m_footerButtons->addWidget(button);
    // The sheet opens on its main action (RUN NOW, START DRY RUN).
    if (button->kind() == FlatButton::Kind::Primary)
        setInitialFocus(button);
    finishWhenClicked(button, std::move(emitDecision));
}

namespace PreRunButtons {

// Secondary kind, so it never takes the opening focus that addFooterButton gives to a Primary
// button.
FlatButton *cancel(QWidget *parent)
{
    auto *button = new FlatButton(QStringLiteral("CANCEL"), parent, FlatButton::Kind::Secondary);
    button->setFont(Theme::mono(11));
    button->setPadding(14, 9);
    button->setColors(Color(QStringLiteral("707068")), Qt::transparent, Color(QStringLiteral("2A2A2A")));
    return button;
}

// The icon is drawn in the theme's background colour so that it stands out on the filled face. The
// caller picks the horizontal padding; the vertical padding is 9, as for the other buttons.
FlatButton *primary(const QString &symbol, const QString &text, int horizontalPadding, QWidget *parent)
{
    auto *button = new FlatButton(text, parent, FlatButton::Kind::Primary);
    button->setFont(Theme::system(12, Theme::heavy, 1));
    button->setPadding(horizontalPadding, 9);
    button->setIcon(IconRegistry::icon(symbol, 11, Theme::background()));
    button->setIconSize(QSize(11, 11));
    return button;
}

// The border is the accent colour at 0.5 alpha, while the text and icon use the full accent
// colour.
FlatButton *outlinedAccent(const QString &symbol, const QString &text, QWidget *parent)
{
    const QColor accent = Color(QString::fromLatin1(PreRunColors::accent));
    QColor border = accent;
    border.setAlphaF(0.5);
    auto *button = new FlatButton(text, parent, FlatButton::Kind::Secondary);
    button->setFont(Theme::system(12, Theme::heavy, 1));
    button->setPadding(14, 9);
    button->setColors(accent, Qt::transparent, border);
    button->setIcon(IconRegistry::icon(symbol, 11, accent));
    button->setIconSize(QSize(11, 11));
    return button;
}

} // namespace PreRunButtons
