/*
 * Renders a widget to a PNG file after making its style and layout settle.
 */
#include "Screenshot.h"

#include <QDir>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

QString Screenshot::save(QWidget *widget, const QString &directory, const QString &name)
{
    // A null widget or a folder that cannot be created gives an empty path without rendering.
    if (!widget || !QDir().mkpath(directory))
        return {};
    // Polishing and activating the layout first gives a widget that was never shown its real
    // geometry before grab() renders it.
    widget->ensurePolished();
    if (QLayout *layout = widget->layout())
        layout->activate();
    const QPixmap image = widget->grab();
    const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
    return image.save(path, "PNG") ? path : QString();
}
