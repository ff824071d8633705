#pragma once
// Camera cards: the window follows the mount table from its first showing on
// (cards already mounted then are not offered) and offers each newly mounted
// card that holds a DCIM folder with the card import sheet. ADD AS SOURCE
// adds the chosen folder to the source list unless a source with that path is
// listed already, and closes the sheet in both cases; IGNORE, "✕" and Esc
// close it. A second card while the sheet is open takes the sheet's place
// (the sheet shows the new card); ejecting the card the sheet shows closes
// it. The last detected card is kept until another one is detected. GUI
// thread only.

#include "WindowContext.h"

#include <QObject>
#include <QString>

class MountWatcher;
class QWidget;

class CardFlow : public QObject
{
    Q_OBJECT
public:
    // Registers the card sheet's builder with the window's sheet presenter.
    CardFlow(const WindowContext &context, QObject *parent);

    MountWatcher *mountWatcher() const { return m_watcher; }
    // Starts following mounts; later calls leave the running watch alone, so
    // one mount is handled once however often the window is shown.
    void startWatching();

    // The root of the card last detected ("" until one is).
    QString detectedCard() const { return m_detectedCard; }

    // A card (a new mount whose root holds a DCIM folder) at `root`.
    void handleVolumeMount(const QString &root);
    // A mount at `root` went away: the sheet closes when it shows that card.
    void handleVolumeUnmount(const QString &root);
    // ADD AS SOURCE with `folder`.
    void importCardFolder(const QString &folder);
    void dismissCardImport();

private:
    QWidget *buildSheet(QWidget *window);

    WindowContext m_context;
    MountWatcher *m_watcher;
    QString m_detectedCard;
};
