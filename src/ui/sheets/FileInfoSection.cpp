/*
 * Builds the inspector's shared widgets on one plain-text label helper: inspectorSection stacks a
 * caption over given content, inspectorEmptyState stacks a symbol over a message, and filledWith
 * paints a widget's background through its palette.
 */
#include "FileInfoSection.h"

#include "Color.h"
#include "PrintableText.h"
#include "SymbolImage.h"
#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so markup in file-derived strings shows literally rather than being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Theme::setTextColor(label, color);
    return label;
}

} // namespace

QLabel *inspectorLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    return plainLabel(printableText(text), font, color, parent);
}

QWidget *filledWith(QWidget *widget, const QColor &color)
{
    // Without autoFillBackground the Window colour set below would not be painted.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
    return widget;
}

QWidget *inspectorSection(const QString &title, QWidget *content)
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    // No margins or spacing, so the caption's own contents margins give all the padding.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *caption = inspectorLabel(title, Theme::mono(9, Theme::heavy, 1.5), Color(QStringLiteral("909088")));
    caption->setContentsMargins(16, 14, 16, 6);
    column->addWidget(caption);
    column->addWidget(content);
    return section;
}

QWidget *inspectorEmptyState(const QString &symbolName, const QString &message)
{
    auto *state = new QWidget;
    auto *column = new QVBoxLayout(state);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(12);
    column->addWidget(new SymbolImage(symbolName, 32, Color(QStringLiteral("2A2A2A"))), 0, Qt::AlignHCenter);
    // The system's own message, whose line breaks are meant.
    QLabel *text = plainLabel(message, Theme::mono(11), Color(QStringLiteral("707068")));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return state;
}
