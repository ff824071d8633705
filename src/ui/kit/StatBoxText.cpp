/*
 * Builds the two labels of a statistics card in the caller's column and keeps the value's text and
 * its accessible name in step. add() creates both labels, fills the value through setValue(), then
 * stacks the caption above the value.
 */
#include "StatBoxText.h"

#include "Color.h"
#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace StatBoxText {

QLabel *add(QVBoxLayout *column, const QString &caption, const QString &value, int valueSize, QWidget *parent)
{
    auto *captionLabel = new QLabel(caption, parent);
    captionLabel->setTextFormat(Qt::PlainText);
    captionLabel->setFont(Theme::mono(8, Theme::heavy, 1.5));
    Theme::setTextColor(captionLabel, Color(QStringLiteral("909088")));
    auto *valueLabel = new QLabel(parent);
    valueLabel->setTextFormat(Qt::PlainText);
    valueLabel->setFont(Theme::mono(valueSize, Theme::heavy));
    Theme::setTextColor(valueLabel, Theme::accent());
    setValue(valueLabel, caption, value);
    column->addWidget(captionLabel);
    column->addWidget(valueLabel);
    return valueLabel;
}

// The label keeps only the value's text, so callers pass the caption again; a different caption
// here renames the card for assistive technology.
void setValue(QLabel *valueLabel, const QString &caption, const QString &value)
{
    valueLabel->setText(value);
    valueLabel->setAccessibleName(caption + QStringLiteral(": ") + value);
}

} // namespace StatBoxText
