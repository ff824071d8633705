#include "ToolbarSheetWiring.h"

#include "DuplicateViewerSheet.h"
#include "LibraryStatsSheet.h"
#include "OrganizerEngine.h"
#include "RunController.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SourceStore.h"
#include "UndoSheetView.h"
#include "WatchFolderSheet.h"
#include "WindowContext.h"
#include "WindowState.h"

#include <QPointer>

#include <memory>

void registerToolbarSheets(const WindowContext &context)
{
    SheetPresenter *sheets = context.sheets;
    using Flag = WindowState::Flag;

    sheets->setBuilder(Flag::showDuplicateViewer, [context](QWidget *window) -> QWidget * {
        auto *sheet = new DuplicateViewerSheet(context.engine, window);
        QObject::connect(sheet, &DuplicateViewerSheet::dismissRequested, sheet, &QWidget::close);
        return sheet;
    });

    sheets->setBuilder(Flag::showLibraryStats, [context](QWidget *window) -> QWidget * {
        auto *sheet = new LibraryStatsSheet(context.engine->libraryStats(), window);
        QObject::connect(sheet, &LibraryStatsSheet::dismissRequested, sheet, &QWidget::close);
        return sheet;
    });

    sheets->setBuilder(Flag::showWatchFolder, [context](QWidget *window) -> QWidget * {
        RunController *runs = context.runs;
        auto *sheet = new WatchFolderSheet(context.watchMonitor, context.sources->firstSourcePath(),
                                           context.settings->textValue(Setting::destPath),
                                           [runs] { return runs->buildOptions(); }, window);
        QObject::connect(sheet, &WatchFolderSheet::dismissRequested, sheet, &QWidget::close);
        return sheet;
    });

    // The manifests the undo sheet found in the destination last time; shown
    // again while no destination is set.
    auto lastFound = std::make_shared<ManifestListing>();
    sheets->setBuilder(Flag::showUndoSheet, [context, lastFound](QWidget *window) -> QWidget * {
        const QString destination = context.settings->textValue(Setting::destPath);
        auto *sheet = new UndoSheetView(destination, window);
        if (destination.isEmpty())
            sheet->setFolderListing(*lastFound);
        else
            QObject::connect(sheet, &UndoSheetView::manifestsChanged, sheet,
                             [sheet, lastFound] { *lastFound = sheet->folderListing(); });
        QObject::connect(sheet, &UndoSheetView::dismissRequested, sheet, &QWidget::close);
        QPointer<OrganizerEngine> engine(context.engine);
        // What runs and undos killed in the destination before they recorded
        // a file left half-done (a cut photo under its final name, a
        // temporary copy, the journal) goes each time the sheet has read the
        // destination, whatever runs it lists, each file said in the log,
        // rather than waiting for the next run or for an undo the user may
        // never start. The engine does it on its worker; the sheet still
        // shows what it found.
        QObject::connect(sheet, &UndoSheetView::folderRead, sheet, [engine, destination] {
            if (engine)
                (void)engine->settleKilledLeftovers(destination);
        });
        QObject::connect(sheet, &UndoSheetView::undoRequested, sheet, [sheet, engine](const UndoManifest &manifest) {
            const auto start = [sheet, engine](const UndoManifest &chosen, const std::optional<UndoPlan> &plan) {
                sheet->close();
                if (engine)
                    (void)engine->undoRun(chosen, plan); // its outcome shows in the status and the log
            };
            // A run no record of this account vouches for goes only once the
            // user confirmed what its plan does, and only by that plan.
            if (!manifest.origin.foreign) {
                start(manifest, std::nullopt);
                return;
            }
            const std::optional<UndoPlan> &plan = sheet->plan();
            if (plan && plan->isOf(manifest))
                UndoSheetView::confirmForeignUndo(sheet, manifest, *plan, start);
        });
        return sheet;
    });
}
