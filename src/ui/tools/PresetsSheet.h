#pragma once
// Saves the run options under a name and brings them back. The list belongs
// to the window's PresetsStore (which rewrites "saved_presets" after every
// change); the options to save are the ones the window held when it built
// the sheet. LOAD only asks: the window applies the preset and closes the
// sheet. Return in the name field saves nothing.

#include "Options.h"
#include "Sheet.h"

class PresetsStore;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

class PresetsSheet : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{480, 400};

    PresetsSheet(PresetsStore *store, const Options &currentOptions, QWidget *parent);

    QLineEdit *nameField() const { return m_name; }
    // SAVE CURRENT: a preset of the current options under the typed name.
    void saveCurrent();

signals:
    void loadRequested(const OptionsPreset &preset);
    void dismissRequested();

private:
    void rebuildRows();

    PresetsStore *m_store;
    Options m_currentOptions;
    QLineEdit *m_name;
    QStackedWidget *m_listArea;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};
