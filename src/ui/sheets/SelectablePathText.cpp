/*
 * A read-only QPlainTextEdit that shows a path, wraps it at any character and gives itself the
 * height of its wrapped lines. heightForLines() feeds sizeHint(), heightForWidth() and the fixed
 * height. That height is reapplied whenever the document layout changes size and on every resize,
 * because a new width can change the line count.
 */
#include "SelectablePathText.h"

#include "PrintableText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

SelectablePathText::SelectablePathText(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
    : QPlainTextEdit(printableText(text), parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(font);
    document()->setDocumentMargin(0);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, color);
    setPalette(p);
    viewport()->setAutoFillBackground(false);
    // The width is left to the layout, and the height is Fixed because it is set explicitly from
    // the line count.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(printableText(text));
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { setFixedHeight(heightForLines()); });
}

int SelectablePathText::heightForLines() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    return qMax(1, lines) * fontMetrics().lineSpacing() + 2;
}

QSize SelectablePathText::sizeHint() const
{
    return {100, heightForLines()};
}

QSize SelectablePathText::minimumSizeHint() const
{
    return {20, fontMetrics().lineSpacing() + 2};
}

// The width is not used: the answer reflects the current layout width.
int SelectablePathText::heightForWidth(int) const
{
    return heightForLines();
}

void SelectablePathText::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    setFixedHeight(heightForLines());
}
