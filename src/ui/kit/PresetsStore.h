#pragma once
// The saved option presets, shared by the main window and the presets sheet.
// The list is stored as one compact JSON array under "saved_presets" in the
// given settings and rewritten after every change. Main thread only.
//
// A stored value that cannot be read (one bad preset spoils the whole list)
// leaves the list as it was. So that nothing a user saved is lost, such a
// value is first copied to "saved_presets_unreadable" before the next write
// replaces it.

#include "Options.h"

#include <QList>
#include <QObject>

class QSettings;

class PresetsStore : public QObject
{
    Q_OBJECT
public:
    static QString key() { return QStringLiteral("saved_presets"); }
    static QString unreadableKey() { return QStringLiteral("saved_presets_unreadable"); }

    // `settings` must outlive the store.
    explicit PresetsStore(QSettings *settings, QObject *parent = nullptr);

    const QList<OptionsPreset> &presets() const { return m_presets; }

    // Reads the stored list. Missing or unreadable data leaves the list as it
    // was (and returns false).
    bool load();
    // A new preset named exactly `name` holding `options`, at the front.
    // A name of only spaces and tabs (or empty) saves nothing: returns false.
    bool saveNew(const QString &name, const Options &options);
    // Removes every preset with this id.
    void remove(const QUuid &id);
    // Replaces the whole list and stores it.
    void setPresets(const QList<OptionsPreset> &presets);

    // "recommended · IMG OTHER · conflict: Rename"
    static QString summary(const OptionsPreset &preset);

signals:
    void changed();

private:
    void store();

    QSettings *m_settings;
    QList<OptionsPreset> m_presets;
};
