#pragma once
// Picks a finished real run to reverse. It lists the undo manifests of the
// destination (read off the GUI thread when the sheet opens) together with
// manifests imported from anywhere, through IMPORT JSON or by dropping files
// on the list, newest first. UNDO THIS RUN hands exactly the manifest of the
// selected row to the window, which closes the sheet and has the engine
// reverse it; the engine itself refuses entries outside the undo's
// destination and anything that is not a regular file. An import that no
// undo could take (its destination is "/", the home folder or above it) is
// refused with the error banner and never listed; an imported row shows its
// source and destination in full. A run undone already is marked so and
// offers no UNDO THIS RUN. The sheet writes nothing and reads every file off
// the GUI thread, on the engine's own pool (UndoFileLoads.h).
//
// A run whose file no record of this account's own runs vouches for
// (RecordProvenance.h) is marked FOREIGN and names every folder in full, each
// source folder on its own line; its undo starts only after
// confirmForeignUndo(). Runs are listed by the stamps in their file names; a
// name dated after now is marked "⚠".
//
// Before it offers a run, the sheet works out what its undo would do
// (planUndo(), UndoRun.h, on the engine's pool): the footer counts what would
// be reversed and skipped, and a run whose undo would be refused or would
// reverse nothing is not offered, its row saying why. Someone else's run is
// offered only once its plan is known: the confirmation shows that plan and
// the undo executes exactly it.

#include "Records.h"
#include "UndoFileLoads.h"
#include "UndoManifestList.h"
#include "Sheet.h"

#include <QHash>

#include <functional>
#include <optional>

class FlatButton;
template <typename T>
class QFutureWatcher;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class UndoSheetView : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{560, 400};

    // Starts reading the manifests of `destination` (none when empty).
    UndoSheetView(const QString &destination, QWidget *parent);
    ~UndoSheetView() override;

    // The manifests found in the destination (also what the background read
    // delivers).
    void setFolderManifests(const QList<UndoManifest> &manifests);
    const QList<UndoManifest> &folderManifests() const { return m_folder; }
    // The same from a listing; runs listed from their headers alone get
    // their entries read (off the GUI thread) when they are picked; UNDO THIS
    // RUN pressed before they are read hands the run over once they are.
    void setFolderListing(const ManifestListing &listing);
    ManifestListing folderListing() const;
    QList<UndoManifest> allManifests() const;
    std::optional<UndoManifest> selected() const { return m_selected; }
    // What undoing the picked run would do, once worked out.
    const std::optional<UndoPlan> &plan() const { return m_plan; }
    // Why a listed run is not offered (its undo would be refused or reverse
    // nothing); empty when it is, or not known yet.
    QString notOfferedReason(const UndoManifest &manifest) const;
    QString importError() const { return m_importError; }

    // Imports the files in order, reading them off the GUI thread; the last
    // one read successfully ends up selected.
    void importFiles(const QStringList &paths);
    // What a drop carries: local files are imported in order, any other
    // address is passed over.
    void importDroppedUrls(const QList<QUrl> &urls);
    // The file dialog of IMPORT JSON.
    void chooseUndoFiles();
    void selectRow(int row);
    void dismissImportError();

    // Asks, window-modal over `parent`, whether to undo the foreign run
    // `manifest` as `plan` says: how many files go back and into which
    // folders (each in full, in a list that scrolls while the question and
    // its buttons stay in sight), how many copies go from which folder, how
    // many entries are skipped. On the confirming button `confirmed` gets the
    // manifest marked as confirmed, with the plan. Return never presses the
    // confirming button. While it is up nothing of `parent`'s window can be
    // pressed (ControlHold), and asking again returns the question that is up.
    // Returns the box (shown).
    static QMessageBox *confirmForeignUndo(QWidget *parent, const UndoManifest &manifest, const UndoPlan &plan,
                                           std::function<void(const UndoManifest &, const UndoPlan &)> confirmed);
    // What the confirmation says the plan does, above its list of folders.
    static QString planSummaryText(const UndoPlan &plan);

signals:
    void undoRequested(const UndoManifest &manifest);
    void dismissRequested();
    // The folder manifests or an import have arrived (for tests).
    void manifestsChanged();
    // The destination's runs have been read and are listed (after
    // manifestsChanged()); a sheet without a destination reads none.
    void folderRead();
    // The plan of the picked run has been worked out (for tests).
    void planReady();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Builders of the sheet's sections, called once, top to bottom, by the
    // constructor; the order they create controls in is the Tab order.
    QWidget *buildHeader();
    QWidget *buildErrorBanner();
    QStackedWidget *buildBody();
    QWidget *buildEmptyPage();
    QWidget *buildListPage();
    QWidget *buildListFooter(QWidget *listPage);
    QVBoxLayout *buildFooterTexts();
    void buildDropOverlay(QWidget *listPage);
    // Starts the background read of the destination's manifests (none when
    // `destination` is empty).
    void loadFolder(const QString &destination);

    void applyRead(const QList<UndoFileLoads::ImportRead> &results);
    // Whether `manifest` was listed without its entries (not read yet).
    bool entriesLeftOut(const UndoManifest &manifest) const;
    UndoManifestList::EntryCounts countsOf(const UndoManifest &manifest) const;
    // Reads the entries of the picked run listed from its header.
    void loadEntries(const UndoManifest &header);
    void rebuild();
    // Scrolls the selected run into view.
    void revealSelected();
    void rebuildRows(const QList<UndoManifest> &all);
    // The footer's count, note and UNDO THIS RUN for the picked run.
    void refreshFooter();
    // The empty page's drop zone and the overlay shown over the rows while a
    // file is dragged in.
    void refreshDropZone(bool hasRows);
    QWidget *makeRow(const UndoManifest &manifest, int index);
    // The parts of a row: its title line with the badges, its source and
    // destination lines, and its counts (their texts added to `spoken`).
    QHBoxLayout *makeRowTitle(const UndoManifest &manifest, const QString &label, const QString &ops, bool selected,
                              bool imported, QWidget *row);
    void addRowPaths(const UndoManifest &manifest, bool imported, QVBoxLayout *column, QWidget *row);
    // The row's note (someone else's run, why it is not offered) and the
    // name assistive technology reads for it.
    void applyRowNote(QWidget *row, const UndoManifest &manifest) const;
    void refreshRowNotes();
    QHBoxLayout *makeRowCounts(const UndoManifest &manifest, QStringList *spoken, QWidget *row);
    void setDropTargeted(bool targeted);
    // Works out (off the GUI thread) what undoing the picked run would do;
    // an earlier planning still going is cancelled.
    void startPlan();
    void applyPlan(const UndoPlan &plan);
    // Checks (off the GUI thread) which listed runs an undo would refuse.
    void checkRefusals();
    // A listed import of this account's own run that the destination lists
    // too (from its header): picks the destination's row instead.
    bool pickListedTwin(const UndoManifest &imported);

    QString m_destination;
    // Runs listed without their entries: their counts, by file.
    QHash<QString, UndoManifestList::EntryCounts> m_leftOut;
    // Why runs are not offered, by runKey().
    QHash<QString, QString> m_notOffered;
    std::optional<UndoPlan> m_plan;
    QFutureWatcher<UndoPlan> *m_planning = nullptr;
    // UNDO THIS RUN was pressed while the picked run's entries were read.
    bool m_undoWaitsForEntries = false;
    QList<UndoManifest> m_folder;
    QList<UndoManifest> m_imported;
    std::optional<UndoManifest> m_selected;
    QString m_importError;
    bool m_dropTargeted = false;

    QWidget *m_errorBanner;
    QLabel *m_errorText;
    QStackedWidget *m_body;
    QLabel *m_emptyFirstLine;
    QLabel *m_emptySecondLine;
    QVBoxLayout *m_rowsLayout;
    QWidget *m_rows;
    QScrollArea *m_rowsScroll = nullptr;
    QLabel *m_footerCount;
    QLabel *m_footerNote;
    QLabel *m_footerHint;
    FlatButton *m_undo;
    QWidget *m_footer;
    QWidget *m_dropOverlay;
};
