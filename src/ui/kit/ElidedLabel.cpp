/*
 * A label that keeps its printable full text as its QLabel text and shows it whole in a tooltip.
 * It paints itself elided to whatever width it has. Its ignored horizontal size policy lets
 * layouts shrink it while sizeHint() still asks for the full width.
 */
#include "ElidedLabel.h"

#include "PrintableText.h"

#include <QPainter>
#include <QTextDocument>

QString plainToolTip(const QString &text)
{
    const QString printable = printableText(text);
    // Text Qt might read as markup is escaped into no-wrap HTML, so the tooltip shows it literally
    // on one line.
    return Qt::mightBeRichText(printable) ? Qt::convertFromPlainText(printable, Qt::WhiteSpaceNoWrap) : printable;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent, Qt::TextElideMode mode)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString &text)
{
    QLabel::setText(printableText(text));
    setToolTip(plainToolTip(text));
    updateGeometry();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    m_mode = mode;
    update();
}

QString ElidedLabel::elidedText() const
{
    const QMargins m = contentsMargins();
    // The elision width leaves out the margins: a 200 px label with 4 px side margins elides to
    // 192 px.
    return fontMetrics().elidedText(text(), m_mode, width() - m.left() - m.right());
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    return {0, fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Drawing here rather than in QLabel paints only the elided text.
    painter.drawText(contentsRect(), int(alignment()), elidedText());
}
