/*
 * Shows the notice used while ExifTool is missing. It has a header row with a warning symbol, two
 * lines of text and a More Info toggle with a chevron, and a guide below built once by
 * buildGuide(). The toggle only flips the window's showExifToolGuide flag. The flagChanged
 * connection then calls refresh(), which reads that flag, swaps the chevron and shows or hides the
 * guide, so whether the guide is open lives in WindowState rather than in this widget. The helpers
 * build wrapped labels, numbered step rows and command boxes whose button copies the command.
 * paintEvent() draws the translucent yellow rounded frame behind everything.
 */
#include "ExifToolNotice.h"

#include "Color.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "PanelParts.h"
#include "SelectablePathText.h"
#include "SymbolImage.h"
#include "Theme.h"
#include "WindowState.h"
#include "WrapRowLayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const QColor &yellow()
{
    // Built once on first use and returned by reference, so every caller shares the same colour
    // object.
    static const QColor c = Color(QStringLiteral("F5C518"));
    return c;
}

QLabel *text(const QString &value, const QFont &font, const QColor &color, bool wrap = false)
{
    // Wrapping is off unless asked for, so titles and badges stay on one line and only the longer
    // texts wrap.
    QLabel *label = plainLabel(value, font, color);
    label->setWordWrap(wrap);
    return label;
}

// A numbered circle and a wrapping step text. The 14×14 badge with a 7 px radius is a full circle.
// It is top-aligned so it stays beside the first line when the text wraps.
QWidget *stepRow(const QString &number, const QString &step)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    QLabel *badge = text(number, Theme::mono(8, Theme::bold), Color(QStringLiteral("0A0A0A")));
    badge->setFixedSize(14, 14);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:#F5C518;border-radius:7px;"));
    badge->setAccessibleName(QStringLiteral("Step ") + number);
    h->addWidget(badge, 0, Qt::AlignTop);
    h->addWidget(text(step, Theme::mono(9), Theme::textPrimary(), true), 1);
    return row;
}

QWidget *commandBox(const QString &command)
{
    auto *outer = new QWidget;
    auto *indent = new QHBoxLayout(outer);
    // The 20 px indent equals the 14 px badge plus the 6 px row spacing, so the command box lines
    // up under the step texts.
    indent->setContentsMargins(20, 0, 0, 0);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("commandBox"));
    box->setStyleSheet(QStringLiteral("#commandBox{background:#1A1A1A;border-radius:4px;}"));
    indent->addWidget(box);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(8, 5, 8, 5);
    h->setSpacing(4);
    QLabel *prompt = text(QStringLiteral("$"), Theme::mono(9, Theme::bold), yellow());
    prompt->setContentsMargins(0, 2, 0, 0); // on the command's first line, which its text field sets lower
    h->addWidget(prompt, 0, Qt::AlignTop);
    // Wraps at its blanks, and inside a word only where one word is longer
    // than the column, so the box never widens the column.
    auto *cmd = new SelectablePathText(command, Theme::mono(9, Theme::medium), Theme::textPrimary());
    cmd->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    cmd->setTabChangesFocus(true);
    cmd->setObjectName(QStringLiteral("command"));
    h->addWidget(cmd, 1);
    // Parented to the box at once and then placed in the box's row layout.
    auto *copy = new FlatButton(box, FlatButton::Kind::Quiet);
    copy->setObjectName(QStringLiteral("copyCommand"));
    copy->setToolTip(QStringLiteral("Copy to clipboard"));
    // The accessible name carries the command itself, so each copy button can be told apart by
    // what it copies.
    copy->setAccessibleName(QStringLiteral("Copy to clipboard: ") + command);
    copy->setColors(Color(QStringLiteral("909088")), Qt::transparent, Qt::transparent);
    copy->setFixedSize(18, 18);
    copy->setPadding(0, 0);
    copy->setIcon(IconRegistry::icon(QStringLiteral("doc.on.doc"), 11, Color(QStringLiteral("909088"))));
    copy->setIconSize(QSize(11, 11));
    // The lambda holds its own copy of the command string. With the button as context object, the
    // connection ends when the button is destroyed.
    QObject::connect(copy, &FlatButton::clicked, copy,
                     [command] { QGuiApplication::clipboard()->setText(command, QClipboard::Clipboard); });
    h->addWidget(copy, 0, Qt::AlignTop);
    return outer;
}

} // namespace

ExifToolNotice::ExifToolNotice(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_toggle(new FlatButton(QStringLiteral("More Info"), this))
    , m_chevron(new SymbolImage(QStringLiteral("chevron.down"), 9, yellow()))
    , m_guide(nullptr)
{
    setAccessibleName(QStringLiteral("ExifTool not found"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(0);

    // The symbol and the two lines; More Info beside them, or below them
    // where the column is too narrow for both.
    auto *header = new WrapRowLayout(6, 6);
    // Expanding lets the symbol and titles take the spare width, so WrapRowLayout moves More Info
    // below them only when the column is too narrow.
    auto *lead = new QWidget(this);
    lead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *leadRow = new QHBoxLayout(lead);
    leadRow->setContentsMargins(0, 0, 0, 0);
    leadRow->setSpacing(6);
    leadRow->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle"), 13, yellow()), 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("ExifTool not found"), Theme::mono(10, Theme::semibold), yellow()));
    titles->addWidget(text(QStringLiteral("Video dates & camera info unavailable."), Theme::mono(9),
                           Color(QStringLiteral("909088")), true));
    leadRow->addLayout(titles, 1);
    header->addWidget(lead);
    header->addStretch();
    m_toggle->setLabelFont(9, Theme::medium);
    m_toggle->setPadding(8, 4);
    // The trailing blanks leave room inside the button for the chevron, which the layout below
    // pins to the right edge, 7 px in.
    m_toggle->setText(QStringLiteral("More Info   "));
    auto *chevronRow = new QHBoxLayout(m_toggle);
    chevronRow->setContentsMargins(0, 0, 7, 0);
    chevronRow->addStretch(1);
    // Clicks that land on the chevron pass through to the toggle underneath.
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevronRow->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_toggle->setColors(yellow(), withAlpha(yellow(), 0.1), Qt::transparent);
    header->addWidget(m_toggle);
    v->addLayout(header);

    m_guide = buildGuide();
    v->addWidget(m_guide);

    // The click changes only the flag; the guide and chevron follow through the flagChanged
    // connection below, as for any other change of that flag.
    connect(m_toggle, &FlatButton::clicked, this, [this] {
        WindowState *state = m_context.state;
        state->setFlag(WindowState::Flag::showExifToolGuide, !state->flag(WindowState::Flag::showExifToolGuide));
    });
    // Changes to other flags are ignored.
    connect(context.state, &WindowState::flagChanged, this, [this](WindowState::Flag flag) {
        if (flag == WindowState::Flag::showExifToolGuide)
            refresh();
    });
    // Brings the chevron and guide in line with the flag's current value.
    refresh();
}

QWidget *ExifToolNotice::buildGuide()
{
    // Parented to this notice and returned to the constructor, which adds it under the header.
    auto *guide = new QWidget(this);
    auto *v = new QVBoxLayout(guide);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(8);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:rgba(245,197,24,0.2);"));
    v->addWidget(line);
    v->addWidget(text(QStringLiteral("ExifTool reads camera metadata (dates, GPS, lens info) from photos and videos. "
                                     "Without it, the app falls back to file-system dates which may be inaccurate."),
                      Theme::mono(9), Color(QStringLiteral("909088")), true));
    v->addWidget(text(QStringLiteral("INSTALL STEPS"), Theme::mono(9, Theme::bold, 1), Theme::textPrimary()));
    auto *steps = new QVBoxLayout;
    steps->setSpacing(6);
    steps->addWidget(stepRow(QStringLiteral("1"), QStringLiteral("Open a terminal")));
    steps->addWidget(stepRow(QStringLiteral("2"), QStringLiteral("Update the package lists:")));
    steps->addWidget(commandBox(updateCommand()));
    steps->addWidget(stepRow(QStringLiteral("3"), QStringLiteral("Install ExifTool:")));
    steps->addWidget(commandBox(installCommand()));
    steps->addWidget(stepRow(QStringLiteral("4"), QStringLiteral("Restart this app")));
    v->addLayout(steps);
    v->addWidget(text(QStringLiteral("Already installed? Make sure exiftool is in /usr/bin or /usr/local/bin."),
                      Theme::mono(9), Color(QStringLiteral("606060")), true));
    return guide;
}

void ExifToolNotice::refresh()
{
    // The flag alone decides the state: open shows the guide with an up chevron, closed hides it
    // with a down one.
    const bool open = m_context.state->flag(WindowState::Flag::showExifToolGuide);
    m_chevron->setSymbolName(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    // The name stays "More Info" in both states; whether the guide is open shows only in the
    // chevron and in the guide's visibility.
    m_toggle->setAccessibleName(QStringLiteral("More Info"));
    m_guide->setVisible(open);
}

void ExifToolNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so the 1 px outline falls on whole pixels inside the widget; corners
    // have a 6 px radius.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, withAlpha(yellow(), 0.05));
    p.setPen(QPen(withAlpha(yellow(), 0.2), 1));
    p.drawPath(path);
}
