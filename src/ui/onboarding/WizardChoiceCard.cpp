/*
 * Builds and paints one card of a set of exclusive choices in the wizard. The constructor fixes
 * the card's chosen state and lays out a title row and a bullet list made by WizardComponents. It
 * then makes every child ignore the mouse, so a press anywhere on the card reaches the button.
 * paintEvent picks the outline and fill from the chosen, hover and focus states, and the two focus
 * handlers repaint so the focus ring follows focus. The card never changes its own chosen state:
 * clicked only reports the press.
 */
#include "WizardChoiceCard.h"

#include "Color.h"
#include "FocusRing.h"
#include "KitAccessible.h"
#include "Theme.h"
#include "WizardComponents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

WizardChoiceCard::WizardChoiceCard(const QString &icon, const QString &title, const QStringList &lines, bool chosen,
                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_chosen(chosen)
{
    KitAccessible::install();
    setText(title);
    setAccessibleName(title);
    // StrongFocus lets both Tab and a click give the card focus, and paintEvent then draws the
    // focus ring.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The texts inside keep their own colours: a button's children would
    // otherwise inherit its button roles and draw in the button-text colour.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
    KitAccessible::makeChoice(this, KitAccessible::Choice::segment);
    KitAccessible::setChosen(this, chosen);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(Wizard::cardTitle(icon, title), 1);
    // The "✓ SELECTED" mark is built only here, from the value passed in, because m_chosen is
    // never changed after construction.
    if (chosen) {
        QLabel *mark = Wizard::label(QStringLiteral("✓ SELECTED"), Theme::mono(9, Theme::heavy, 1.5),
                                     Color(QStringLiteral("F5C518")));
        mark->setObjectName(QStringLiteral("chosenMark"));
        titleRow->addWidget(mark, 0, Qt::AlignTop);
    }
    column->addLayout(titleRow);
    // The bullet list is the last child added because the loop after it affects only the children
    // that exist at that point. Every one of them, including the selectable bullet lines, then
    // ignores the mouse, and a child added later would catch presses itself.
    column->addWidget(Wizard::bulletList(lines));
    // The texts inside take no clicks of their own: the whole card chooses.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WizardChoiceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Color(QStringLiteral("F5C518"));
    QColor outline = m_chosen ? accent : Color(QStringLiteral("1E1E1E"));
    // Hover and focus lighten only an unchosen card's outline; a chosen card keeps the accent
    // outline.
    if (!m_chosen && (underMouse() || hasFocus()))
        outline = Color(QStringLiteral("3A3A3A"));
    painter.setPen(QPen(outline, m_chosen ? 1.5 : 1));
    painter.setBrush(m_chosen ? Color(QStringLiteral("111100")) : Color(QStringLiteral("0D0D0D")));
    // The 0.75 inset is half of the widest pen (1.5), so the stroke stays inside the widget
    // instead of being clipped at its edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    // Keyboard focus shows as the kit's ring on either card, chosen or not.
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2), 3,
                         m_chosen ? Color(QStringLiteral("111100")) : Color(QStringLiteral("0D0D0D")));
}

void WizardChoiceCard::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    // paintEvent reads hasFocus(), so gaining focus repaints to draw the ring.
    update();
}

void WizardChoiceCard::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    // Losing focus repaints so the ring disappears.
    update();
}
