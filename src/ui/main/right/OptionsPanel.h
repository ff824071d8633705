#pragma once
// The options panel of the right column: BASIC and ADVANCED tabs of the run
// options (the tab last used is stored in "ui_showAdvanced"), each control
// writing its own setting at once; ADVANCED ends with the tools row.
//
// Where one setting constrains another, the control writes through a setter
// here: the duplicate check asks first for a large or not yet counted
// library, Overwrite asks first, and the two stripping switches exclude each
// other. A confirmation is a window-modal message box: "Cancel" keeps the
// stored value, the destructive button stores the new one.
//
// Rows whose step a run leaves out say so in their second line: a run that
// moves originals converts, copies sidecars, strips and syncs dates for no
// file, and stripping needs ExifTool.

#include "Options.h"
#include "SettingsStore.h"
#include "WindowContext.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class FlatButton;
class QLabel;
class OptionToggle;

class OptionsPanel : public QWidget
{
    Q_OBJECT
public:
    // Hashing asks first above this many files.
    static constexpr qint64 hashWarningFileCount = 50000;

    // Why a switched-on option does nothing in the next run, or nothing.
    static std::optional<QString> notAppliedReason(Setting setting, bool movesOriginals, bool exifToolFound);

    explicit OptionsPanel(const WindowContext &context, QWidget *parent = nullptr);

    // The setters of the constrained rows, with the value the control asks for.
    void requestHashing(bool on);
    void setStripGPS(bool on);
    void setStripAllMetadata(bool on);
    void selectConflictPolicy(ConflictPolicy policy);
    void setShowAdvanced(bool advanced);

    // The row of a setting (null for settings without a row).
    OptionToggle *optionRow(Setting setting) const;
    QList<OptionToggle *> optionRows() const { return m_rows; }
    FlatButton *basicTab() const { return m_basicTab; }
    FlatButton *advancedTab() const { return m_advancedTab; }
    QWidget *basicPage() const { return m_basicPage; }
    QWidget *advancedPage() const { return m_advancedPage; }
    FlatButton *conflictSegment(ConflictPolicy policy) const;
    FlatButton *imagesChip() const { return m_imagesChip; }
    FlatButton *otherChip() const { return m_otherChip; }
    QLabel *basicWarning() const { return m_basicWarning; }
    QLabel *advancedWarning() const { return m_advancedWarning; }
    FlatButton *presetsButton() const { return m_presets; }
    FlatButton *renameRulesButton() const { return m_renameRules; }
    FlatButton *wizardButton() const { return m_wizard; }
    FlatButton *dateCorrectionButton() const { return m_dateCorrection; }
    // The confirmation on screen, or null.
    QMessageBox *confirmation() const { return m_confirmation; }

public slots:
    void refresh();

private:
    QWidget *buildBasic();
    QWidget *buildAdvanced();
    QWidget *buildConflictRow();
    QWidget *buildFileTypes();
    QWidget *buildToolsRow();
    OptionToggle *addRow(Setting setting, const QString &label, const std::optional<QString> &subLabel,
                         const QString &help);
    void confirm(const QString &title, const QString &message, const QString &confirmText,
                 const std::function<void()> &onConfirm);

    WindowContext m_context;
    QList<OptionToggle *> m_rows;
    QHash<Setting, OptionToggle *> m_rowBySetting;
    QHash<Setting, QString> m_subLabels;
    FlatButton *m_basicTab = nullptr;
    FlatButton *m_advancedTab = nullptr;
    QWidget *m_basicPage = nullptr;
    QWidget *m_advancedPage = nullptr;
    QList<QPair<ConflictPolicy, FlatButton *>> m_segments;
    FlatButton *m_imagesChip = nullptr;
    FlatButton *m_otherChip = nullptr;
    QLabel *m_basicWarning = nullptr;
    QLabel *m_advancedWarning = nullptr;
    FlatButton *m_presets = nullptr;
    FlatButton *m_renameRules = nullptr;
    FlatButton *m_wizard = nullptr;
    FlatButton *m_dateCorrection = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
