/*
 * Registers builders for the presets and rename-rules flags; each call builds a fresh sheet whose
 * dismiss signal closes it.
 */
#include "ToolSheetWiring.h"

#include "PresetsSheet.h"
#include "RenameRulesSheet.h"
#include "RunController.h"
#include "SheetPresenter.h"

void registerToolSheets(const WindowContext &context)
{
    SheetPresenter *sheets = context.sheets;
    sheets->setBuilder(WindowState::Flag::showPresetsSheet, [context](QWidget *window) -> QWidget * {
        // The current options are read once here, so the sheet keeps them as they stood when it
        // opened.
        auto *sheet = new PresetsSheet(context.presets, context.runs->buildOptions(), window);
        QObject::connect(sheet, &PresetsSheet::dismissRequested, sheet, &QWidget::close);
        RunController *runs = context.runs;
        QObject::connect(sheet, &PresetsSheet::loadRequested, sheet, [runs, sheet](const OptionsPreset &preset) {
            runs->applyPreset(preset);
            // Closes only after the run controller has applied the preset.
            sheet->close();
        });
        return sheet;
    });
    sheets->setBuilder(WindowState::Flag::showRenameRules, [context](QWidget *window) -> QWidget * {
        auto *sheet = new RenameRulesSheet(context.renameRules, window);
        QObject::connect(sheet, &RenameRulesSheet::dismissRequested, sheet, &QWidget::close);
        return sheet;
    });
}
