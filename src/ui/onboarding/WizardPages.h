#pragma once
// The five pages of the first-run wizard, each built anew from the values it
// shows. The pages hold no state: the sources and destination pages call
// back into the wizard, which owns the lists and rebuilds the page.

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace WizardPages {

QWidget *welcomePage();

struct SourcesActions {
    std::function<void()> add;
    std::function<void(const QString &path)> remove;
    std::function<void()> clearAll;
};
QWidget *sourcesPage(const QStringList &sources, const SourcesActions &actions);

struct DestinationActions {
    std::function<void()> pick;
    std::function<void()> clear;
};
// `problem`: why the last folder picked was refused (in red under the
// button); `note`: what a run finds at the destination (under its row).
QWidget *destinationPage(const QString &destPath, const DestinationActions &actions, const QString &problem = {},
                         const QString &note = {});

// The COPY and MOVE cards choose the mode; `move` marks the chosen one and
// `choose` is called with the card pressed (true: MOVE).
QWidget *copyOrMovePage(bool move, const std::function<void(bool move)> &choose);
// The ExifTool card stands on the page only while no ExifTool was found; its
// button calls `openExifToolSite` with itself.
QWidget *readyPage(bool exifToolFound, const std::function<void(QWidget *button)> &openExifToolSite);

} // namespace WizardPages
