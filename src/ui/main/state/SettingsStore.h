#pragma once
// The main window's stored settings over one QSettings: one table of every
// key (its type, its default and, for a choice, its exact texts), typed
// reads and writes, and a change signal. GUI thread only.
//
// Reading: an absent key, or a stored text that is no valid value of the
// key's type (a choice text of the wrong case, "yes" for a Boolean, "four"
// for an integer), reads as the default. Writing stores the value at once
// (the file is synced) and emits changed(key).
//
// The run options are stored setting by setting under the "opt_" keys; each
// of those rows names the Options field it feeds, so options() is one walk
// over the table.

#include "Options.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QSettings;

// Every key the window reads or writes, in the window's order.
enum class Setting {
    destPath,
    hasCompletedWizard,
    dryRun,
    moveOriginals,
    parseNameDates,
    parseMonthWords,
    computeHash,
    useExifImages,
    useExifVideo,
    conflictPolicy,
    namingStyle,
    customFormat,
    includeImages,
    includeVideos,
    includeOther,
    syncFSDates,
    duplicateAction,
    resumeRun,
    usePerceptualHash,
    pHashThreshold,
    verifyAfterCopy,
    keepRawJpegPairs,
    moveSidecars,
    storageIsNetwork,
    convertHEIC,
    stripGPS,
    stripAllMeta,
    recentSources,
    recentDests,
    hasSeenWizardReminder,
    showAdvancedOptions,
    floppyMode,
    // Stored by value (bytes or text), outside the window's bound settings.
    sourceEntries,
    destinationBookmark,
    legacySourcePath,
    legacySourceBookmark,
    // Where the main window was and how large, as the window saves it.
    mainWindowGeometry,
};

class SettingsStore : public QObject
{
    Q_OBJECT
public:
    enum class Type { boolean, integer, text, choice, bytes };

    struct Row {
        Setting setting;
        const char *key;
        Type type;
        QVariant defaultValue; // bytes: an empty QByteArray
        // The Options field this setting feeds; null for other settings.
        const char *optionField = nullptr;
        // For a choice: its valid texts, exactly (case-sensitive).
        QStringList choices = {};
    };

    // The table, in the order of the Setting enumeration.
    static const QList<Row> &table();
    static const Row &row(Setting setting);
    static QString key(Setting setting);

    // Uses the application's standard settings (the same file that the event
    // naming reads "secret_floppy_mode" from).
    explicit SettingsStore(QObject *parent = nullptr);
    // Uses the INI file at `iniPath` (tests).
    explicit SettingsStore(const QString &iniPath, QObject *parent = nullptr);
    ~SettingsStore() override;

    bool boolValue(Setting setting) const;
    qint64 intValue(Setting setting) const;
    // Text and choice settings (a choice reads as its text value).
    QString textValue(Setting setting) const;
    QByteArray bytesValue(Setting setting) const;
    bool contains(Setting setting) const;

    void setBool(Setting setting, bool value);
    void setInt(Setting setting, qint64 value);
    void setText(Setting setting, const QString &value);
    void setBytes(Setting setting, const QByteArray &value);
    void remove(Setting setting);

    // The run options from the stored settings, every field through its row;
    // fields without a setting keep the Options defaults.
    Options options() const;

    // The underlying settings object (for keys other helpers read directly).
    QSettings &settings() const { return *m_settings; }

signals:
    // After every write or removal, with the key's text ("opt_dryRun").
    void changed(const QString &key);

private:
    void write(Setting setting, const QVariant &value);
    // The stored text when it is a valid value of the row's type.
    std::optional<QString> validText(const Row &row) const;

    std::unique_ptr<QSettings> m_settings;
};
