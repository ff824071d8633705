#pragma once
// The two stacked texts of a statistics card: a small heavy caption (verbatim,
// "909088") over a heavy accent value of the given size. The watch-folder
// sheet uses value size 16, the library statistics sheet 18.

#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace StatBoxText {

// Adds the caption and the value label to `column`; returns the value label
// (its accessible name is "<caption>: <value>").
QLabel *add(QVBoxLayout *column, const QString &caption, const QString &value, int valueSize, QWidget *parent);
// Replaces the value a card shows.
void setValue(QLabel *valueLabel, const QString &caption, const QString &value);

} // namespace StatBoxText
