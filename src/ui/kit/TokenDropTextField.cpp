/*
 * A single-line text field with a rounded frame of its own that accepts plain-text drops and
 * always appends them at the end. While a drag hovers over it, an eased animation blends its fill
 * and border from the normal theme colours towards the accent. The palette makes QLineEdit's own
 * background transparent. paintEvent() paints the fill first, lets QLineEdit draw the text, then
 * strokes the border on top.
 */
#include "TokenDropTextField.h"

#include "Animations.h"
#include "Theme.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr qreal cornerRadius = 3;
constexpr int paddingX = 10;
constexpr int paddingY = 7;
// QLineEdit keeps a small margin of its own around the text.
constexpr int ownMarginX = 2;
constexpr int ownMarginY = 1;

// Linear blend of every channel, alpha included: amount 0 gives `from`, 1 gives `to`, and 0.5 the
// midpoint.
QColor mix(const QColor &from, const QColor &to, qreal amount)
{
    const auto blend = [amount](float a, float b) { return a + (b - a) * float(amount); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

} // namespace

TokenDropTextField::TokenDropTextField(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
    , m_animation(new QVariantAnimation(this))
{
    setPlaceholderText(tr("e.g. {YYYY}/{MM} - {Month}/{Event}/{YYYY}-{MM}-{DD}_{original}.{ext}"));
    setFont(Theme::monoBody());
    setFrame(false);
    // Subtracting QLineEdit's own margin puts the text paddingX and paddingY from the edge: 8 + 2
    // and 6 + 1.
    setTextMargins(paddingX - ownMarginX, paddingY - ownMarginY, paddingX - ownMarginX, paddingY - ownMarginY);
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QPalette look = palette();
    look.setColor(QPalette::Text, Theme::textPrimary());
    // Transparent, so the fill painted before QLineEdit::paintEvent shows through.
    look.setColor(QPalette::Base, Qt::transparent);
    look.setColor(QPalette::Window, Qt::transparent);
    QColor placeholder = Theme::textSecondary();
    placeholder.setAlphaF(0.6f);
    look.setColor(QPalette::PlaceholderText, placeholder);
    look.setColor(QPalette::Highlight, Theme::accent());
    look.setColor(QPalette::HighlightedText, Theme::background());
    setPalette(look);

    m_animation->setEasingCurve(Animations::easeInOut());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Each step of the animation stores the new mix amount (0 to 1) and repaints.
        m_highlight = value.toReal();
        update();
    });
}

bool TokenDropTextField::acceptsDrop(const QMimeData *mime)
{
    // Plain text only: a list of files or an image is not a token, even
    // where the toolkit could turn it into text.
    if (!mime)
        return false;
    const QStringList formats = mime->formats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QString &format) {
        // Also matches types with parameters, such as a charset.
        return format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;"));
    });
}

QSize TokenDropTextField::sizeHint() const
{
    QSize hint = QLineEdit::sizeHint();
    // One line of text plus the vertical padding: font height + 14.
    hint.setHeight(fontMetrics().height() + 2 * paddingY);
    return hint;
}

QSize TokenDropTextField::minimumSizeHint() const
{
    QSize hint = QLineEdit::minimumSizeHint();
    // Keeps the minimum as tall as the hint, so the fixed vertical policy never squeezes the
    // padding.
    hint.setHeight(sizeHint().height());
    return hint;
}

void TokenDropTextField::setDropTargeted(bool targeted)
{
    if (m_dropTargeted == targeted)
        return;
    m_dropTargeted = targeted;
    const qreal target = targeted ? 1.0 : 0.0;
    m_animation->stop();
    // A duration of zero or less means animations are off, so the highlight jumps to its end
    // value.
    const int ms = Animations::duration(100);
    if (ms <= 0) {
        m_highlight = target;
        update();
        return;
    }
    m_animation->setDuration(ms);
    // Starts from the current amount, so a drag that leaves halfway through fades back from where
    // it stands.
    m_animation->setStartValue(m_highlight);
    m_animation->setEndValue(target);
    m_animation->start();
}

void TokenDropTextField::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // A copy, so a source that honours the action never loses its text.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setDropTargeted(true);
}

void TokenDropTextField::dragMoveEvent(QDragMoveEvent *event)
{
    // The cursor stays where it is: the text always goes to the end.
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TokenDropTextField::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    setDropTargeted(false);
}

void TokenDropTextField::dropEvent(QDropEvent *event)
{
    // Cleared first, so the highlight ends even when the drop is refused or empty.
    setDropTargeted(false);
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const QString dropped = event->mimeData()->text();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (dropped.isEmpty())
        return;
    // Through the editing path, so the user can undo the drop.
    deselect();
    // Moves the cursor to the end without selecting, so insert() appends.
    end(false);
    insert(dropped);
}

void TokenDropTextField::paintEvent(QPaintEvent *event)
{
    const QRectF bounds = QRectF(rect());
    // Border grows from 1 to 1.5 pixels as the highlight goes from 0 to 1.
    const qreal borderWidth = 1.0 + 0.5 * m_highlight;
    const QColor borderColor = mix(Theme::border(), Theme::accent(), m_highlight);
    {
        // Scoped, so this painter ends before QLineEdit opens its own painter on the widget.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
        painter.fillPath(shape, mix(Theme::inset(), Theme::accentTint(), m_highlight));
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the rounded shape, which clips it.
    QPen pen(borderColor, borderWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Half the pen width inward keeps the stroke inside the widget. At full highlight the inset is
    // 0.75 and the radius 2.625.
    const qreal inset = borderWidth / 2;
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), cornerRadius - inset / 2,
                            cornerRadius - inset / 2);
}
