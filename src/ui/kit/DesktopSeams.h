#pragma once
// The few places where the windows hand over to the desktop: folder and file
// choosers, the save dialog, revealing a file in the file manager and opening
// an address. Each goes through a replaceable function so tests can answer
// in place of a person (and see what would have been opened). Main thread
// only. A chooser that the user cancels returns an empty result.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace DesktopSeams {

struct FolderRequest {
    QString title;   // window title
    QString prompt;  // the accept button's text, naming the action ("Add", "Select")
    bool multiple = false;
    QString startFolder;
    // A name typed for a folder that is not there yet is taken (its path is
    // returned; nothing is made) when the folder it would go in stands. A
    // single folder only.
    bool allowNew = false;
};

struct FileRequest {
    QString title;
    QString prompt;
    QString nameFilter;    // "JSON files (*.json)"; empty: every file
    QString suggestedName; // save dialogs: the proposed file name
    QString startFolder;   // the folder the dialog opens in; empty: the toolkit's choice
    bool multiple = false; // open dialogs: several files at once
};

using FolderChooser = std::function<QStringList(QWidget *parent, const FolderRequest &request)>;
using OpenFileChooser = std::function<QStringList(QWidget *parent, const FileRequest &request)>;
using SaveFileChooser = std::function<QString(QWidget *parent, const FileRequest &request)>;
using Revealer = std::function<void(const QString &path)>;
// A revealer that reports, possibly later, that nothing could show the path.
using FailingRevealer = std::function<void(const QString &path, const std::function<void()> &failed)>;
using UrlOpener = std::function<bool(const QUrl &url)>;

// Absolute paths of the chosen folders (one unless `multiple`); empty when
// cancelled. Several folders at once use Qt's own dialog with extended
// selection in its views.
QStringList chooseFolders(QWidget *parent, const FolderRequest &request);
// The chosen folder, or an empty text when cancelled.
QString chooseFolder(QWidget *parent, const FolderRequest &request);
QStringList chooseOpenFiles(QWidget *parent, const FileRequest &request);
// The chosen path, or an empty text when cancelled.
QString chooseSaveFile(QWidget *parent, const FileRequest &request);
// Shows `path` selected in the file manager (org.freedesktop.FileManager1
// ShowItems); where no file manager answers, opens the folder holding it.
// When that fails too, `failed` (when given) is called on the GUI thread,
// possibly after the call has returned. Never blocks the GUI thread.
void revealInFileManager(const QString &path, const std::function<void()> &failed = {});
// Opens `url` with the desktop's handler; false when none took it.
bool openUrl(const QUrl &url);

// Test hooks: replace a seam; an empty function restores the real one.
void setFolderChooser(FolderChooser chooser);
void setOpenFileChooser(OpenFileChooser chooser);
void setSaveFileChooser(SaveFileChooser chooser);
void setRevealer(Revealer revealer);
void setRevealer(FailingRevealer revealer);
void setUrlOpener(UrlOpener opener);
// Restores every real seam.
void resetAll();

} // namespace DesktopSeams
