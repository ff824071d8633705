/*
 * Routes each desktop hand-over through a function held in one static Seams value. The functions
 * start as the real Qt-dialog, D-Bus and QDesktopServices implementations. The public calls always
 * go through those slots, so a test hook that swaps a slot changes every caller at once. An empty
 * replacement, or resetAll(), puts the real function back.
 */
#include "DesktopSeams.h"

#include <QAbstractItemView>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QTreeView>

namespace DesktopSeams {
namespace {

// Qt's folder dialog, which also takes the typed name of a new folder when
// asked to: its own accept() answers such a name "Directory not found".
class FolderDialog : public QFileDialog
{
public:
    // New names are taken only when a single folder is asked for.
    FolderDialog(QWidget *parent, const FolderRequest &request)
        : QFileDialog(parent, request.title, request.startFolder)
        , m_allowNew(request.allowNew && !request.multiple)
    {
    }

    void accept() override
    {
        if (m_allowNew) {
            const QStringList chosen = selectedFiles();
            const QFileInfo info(chosen.isEmpty() ? QString() : chosen.constFirst());
            // A path that does not exist, is not a dangling link and sits in an existing directory
            // closes the dialog through QDialog::accept(), which skips QFileDialog's existence
            // check: "/home/a/New" is returned when /home/a is a folder.
            if (!chosen.isEmpty() && !info.exists() && !info.isSymLink() && QFileInfo(info.absolutePath()).isDir()) {
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool m_allowNew;
};

QStringList realChooseFolders(QWidget *parent, const FolderRequest &request)
{
    FolderDialog dialog(parent, request);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The typed name of a new folder reaches only Qt's own dialog.
    if (request.allowNew)
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (request.multiple) {
        // Only Qt's own dialog lets several folders be picked at once.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        // Both list and detail views get extended selection, so Ctrl and Shift pick several
        // folders in either view mode.
        for (QAbstractItemView *view : dialog.findChildren<QListView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (QAbstractItemView *view : dialog.findChildren<QTreeView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QString &path : dialog.selectedFiles())
        chosen << QFileInfo(path).absoluteFilePath();
    return chosen;
}

QStringList realChooseOpenFiles(QWidget *parent, const FileRequest &request)
{
    QFileDialog dialog(parent, request.title, request.startFolder);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!request.nameFilter.isEmpty())
        dialog.setNameFilter(request.nameFilter);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString realChooseSaveFile(QWidget *parent, const FileRequest &request)
{
    QFileDialog dialog(parent, request.title, request.startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.nameFilter.isEmpty())
        dialog.setNameFilter(request.nameFilter);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    // Pre-fills the proposed name; an empty selection after acceptance is treated like a cancel.
    dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void openContainingFolder(const QString &path, const std::function<void()> &failed)
{
    // The fallback opens the parent folder; failed runs only when that also fails and a callback
    // was given.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())) && failed)
        failed();
}

void realReveal(const QString &path, const std::function<void()> &failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nothing to ask, so the fallback runs at once.
    if (!bus.isConnected()) {
        openContainingFolder(path, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is left empty here.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The asynchronous call with a 3000 ms timeout keeps the GUI thread free; any error, including
    // a timeout or a missing service, falls back in the finished handler. The watcher has no
    // parent and deletes itself there.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path, failed](QDBusPendingCallWatcher *w) {
        if (w->isError())
            openContainingFolder(path, failed);
        w->deleteLater();
    });
}

bool realOpenUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

// Every slot defaults to the real function, so a value-initialised Seams is the real set.
struct Seams {
    FolderChooser folders = realChooseFolders;
    OpenFileChooser openFiles = realChooseOpenFiles;
    SaveFileChooser saveFile = realChooseSaveFile;
    FailingRevealer reveal = realReveal;
    UrlOpener open = realOpenUrl;
};

Seams &seams()
{
    // Made on first use and shared by every call and hook in this file.
    static Seams instance;
    return instance;
}

template<typename F>
void replace(F &slot, F replacement, F real)
{
    // An empty replacement restores `real`.
    slot = replacement ? std::move(replacement) : std::move(real);
}

} // namespace

QStringList chooseFolders(QWidget *parent, const FolderRequest &request)
{
    return seams().folders(parent, request);
}

QString chooseFolder(QWidget *parent, const FolderRequest &request)
{
    FolderRequest single = request;
    // Forcing a single folder keeps allowNew in effect and yields at most one path.
    single.multiple = false;
    const QStringList chosen = seams().folders(parent, single);
    return chosen.isEmpty() ? QString() : chosen.constFirst();
}

QStringList chooseOpenFiles(QWidget *parent, const FileRequest &request)
{
    return seams().openFiles(parent, request);
}

QString chooseSaveFile(QWidget *parent, const FileRequest &request)
{
    return seams().saveFile(parent, request);
}

void revealInFileManager(const QString &path, const std::function<void()> &failed)
{
    // A no-op stands in for a missing callback, so a seam may call failed without checking it.
    seams().reveal(path, failed ? failed : std::function<void()>([] {}));
}

bool openUrl(const QUrl &url)
{
    return seams().open(url);
}

void setFolderChooser(FolderChooser chooser) { replace<FolderChooser>(seams().folders, std::move(chooser), realChooseFolders); }
void setOpenFileChooser(OpenFileChooser chooser) { replace<OpenFileChooser>(seams().openFiles, std::move(chooser), realChooseOpenFiles); }
void setSaveFileChooser(SaveFileChooser chooser) { replace<SaveFileChooser>(seams().saveFile, std::move(chooser), realChooseSaveFile); }
void setRevealer(Revealer revealer)
{
    if (!revealer) {
        seams().reveal = realReveal;
        return;
    }
    // A plain Revealer is wrapped to drop the failure callback, so with it a failure is never
    // reported.
    seams().reveal = [revealer = std::move(revealer)](const QString &path, const std::function<void()> &) {
        revealer(path);
    };
}
void setRevealer(FailingRevealer revealer)
{
    replace<FailingRevealer>(seams().reveal, std::move(revealer), realReveal);
}
void setUrlOpener(UrlOpener opener) { replace<UrlOpener>(seams().open, std::move(opener), realOpenUrl); }

void resetAll()
{
    // Assigning a fresh Seams puts each real function back in one step.
    seams() = Seams{};
}

} // namespace DesktopSeams
