#pragma once
// Saves what a widget draws as a PNG, so anyone can look at what a test drew.

#include <QString>

class QWidget;

namespace Screenshot {
// Lays `widget` out, renders it and writes <directory>/<name>.png (creating
// the folder). Returns the file's path, or an empty text when writing failed.
QString save(QWidget *widget, const QString &directory, const QString &name);
} // namespace Screenshot
