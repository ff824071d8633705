#pragma once
// A picture of a window with its open sheet over it, as the user sees them.
// Offscreen, a sheet is a window of its own that a grab of the main window
// leaves out: the sheet's own grab is drawn over the window's at the place
// the sheet stands (centred when it stands outside the window).

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

// Writes <directory>/<name>.png at the window's size; returns its path, or
// an empty text when writing failed.
inline QString saveWindowWithSheet(QWidget *window, QWidget *sheet, const QString &directory, const QString &name)
{
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    QPixmap picture = window->grab();
    if (sheet && sheet->isVisible()) {
        const QPixmap over = sheet->grab();
        QPoint at = sheet->geometry().topLeft() - window->geometry().topLeft();
        if (!QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()).contains(QRect(at, sheet->size())))
            at = QPoint((window->width() - sheet->width()) / 2, (window->height() - sheet->height()) / 2);
        QPainter painter(&picture);
        painter.drawPixmap(at, over);
    }
    if (!QDir().mkpath(directory))
        return {};
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    return picture.save(path) ? path : QString();
}
