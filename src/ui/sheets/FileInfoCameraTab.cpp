/*
 * Builds the CAMERA tab from the labelled metadata. cameraRows() turns the entries into
 * label/value pairs. Each pair becomes a row with a fixed-width name in capitals, a one-pixel
 * divider and a wrapping, selectable value. The rows are stacked in one section with a one-pixel
 * rule after each. When there are no pairs, the tab shows the empty state instead, and in both
 * cases a trailing stretch keeps the content at the top.
 */
#include "FileInfoCameraTab.h"

#include "Color.h"
#include "FileInfoSection.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget *cameraRow(const QString &label, const QString &value)
{
    auto *row = filledWith(new QWidget, Color(QStringLiteral("0D0D0D")));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    QLabel *name = inspectorLabel(label.toUpper(), Theme::mono(9, Theme::heavy, 1), Color(QStringLiteral("909088")));
    name->setFixedWidth(150);
    name->setContentsMargins(16, 9, 16, 9);
    auto *divider = filledWith(new QWidget, Theme::border());
    divider->setFixedWidth(1);
    QLabel *text = inspectorLabel(value, Theme::mono(11), Color(QStringLiteral("E8E8E0")));
    text->setContentsMargins(16, 9, 16, 9);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The Ignored horizontal policy lets the value shrink below its text's width, so a long value
    // wraps inside the row instead of widening the sheet.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A screen reader gets the label as written, not the capitals shown on screen, with the value
    // as the description.
    text->setAccessibleName(label);
    text->setAccessibleDescription(value);
    line->addWidget(name);
    line->addWidget(divider);
    // Only the value takes a stretch factor, so the name column keeps its 150 pixels on every row.
    line->addWidget(text, 1);
    return row;
}

} // namespace

FileInfoCameraTab::FileInfoCameraTab(const ExifEntries &entries, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<QPair<QString, QString>> rows = cameraRows(entries);
    // With no pairs the list and its section are never built; the early return leaves only the
    // empty state and the stretch.
    if (rows.isEmpty()) {
        column->addWidget(inspectorEmptyState(QStringLiteral("camera"),
                                              QStringLiteral("No camera metadata found in this file.")));
        column->addStretch(1);
        return;
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("cameraRows"));
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(1);
    for (const auto &[label, value] : rows) {
        listColumn->addWidget(cameraRow(label, value));
        auto *rule = filledWith(new QWidget, Color(QStringLiteral("151515")));
        rule->setFixedHeight(1);
        listColumn->addWidget(rule);
    }
    column->addWidget(inspectorSection(QStringLiteral("CAMERA & SETTINGS"), list));
    column->addStretch(1);
}
