/*
 * Keeps the in-memory preset list and mirrors it to one settings value. load() replaces the list
 * only when the stored bytes decode. Every edit (saveNew, remove, setPresets) goes through
 * store(), which rewrites the value, syncs and emits changed(). Before overwriting, store() copies
 * a value that fails to decode to the unreadable key once, so a later bad write never replaces the
 * first preserved copy.
 */
#include "PresetsStore.h"

#include <QSettings>

#include <algorithm>

namespace {

// Spaces and tabs, the blanks a name may not consist of alone (line breaks
// do not count as blanks here).
bool isBlank(QChar c)
{
    // Separator_Space covers the ordinary space and other Unicode space separators; a line break
    // is in another category, so a name of just "\n" is saved.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool onlyBlanks(const QString &text)
{
    // std::all_of is true on an empty range, so an empty name also counts as only blanks.
    return std::all_of(text.begin(), text.end(), isBlank);
}

} // namespace

PresetsStore::PresetsStore(QSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
}

bool PresetsStore::load()
{
    const QVariant stored = m_settings->value(key());
    if (!stored.isValid())
        return false;
    const std::optional<QList<OptionsPreset>> list = decodePresetList(stored.toByteArray());
    if (!list)
        return false;
    // A successful load replaces the whole list and emits changed() even when the decoded list
    // equals the current one.
    m_presets = *list;
    emit changed();
    return true;
}

bool PresetsStore::saveNew(const QString &name, const Options &options)
{
    if (onlyBlanks(name))
        return false;
    // Prepending puts the newest preset first; names are not checked for duplicates.
    m_presets.prepend(OptionsPreset::fromOptions(name, options));
    store();
    return true;
}

void PresetsStore::remove(const QUuid &id)
{
    // store() runs even when no preset matched, so the settings are rewritten and changed() is
    // emitted regardless.
    m_presets.removeIf([&id](const OptionsPreset &preset) { return preset.id == id; });
    store();
}

void PresetsStore::setPresets(const QList<OptionsPreset> &presets)
{
    m_presets = presets;
    store();
}

void PresetsStore::store()
{
    const QVariant stored = m_settings->value(key());
    // The old value is kept only if it exists, fails to decode and no copy is held yet; the
    // contains() check stops a later unreadable value from replacing the first copy.
    if (stored.isValid() && !decodePresetList(stored.toByteArray()) && !m_settings->contains(unreadableKey()))
        m_settings->setValue(unreadableKey(), stored);
    m_settings->setValue(key(), encodePresetList(m_presets));
    m_settings->sync();
    emit changed();
}

QString PresetsStore::summary(const OptionsPreset &preset)
{
    const Options options = preset.makeOptions();
    QStringList kinds;
    if (options.includeImages)
        kinds << QStringLiteral("IMG");
    if (options.includeOther)
        kinds << QStringLiteral("OTHER");
    // With images and other files both included this gives "<style> · IMG OTHER · conflict:
    // <policy>"; with neither, the middle part is empty and two separators stand side by side.
    return textValue(options.namingStyle) + QStringLiteral(" · ") + kinds.join(QLatin1Char(' '))
           + QStringLiteral(" · conflict: ") + textValue(options.conflictPolicy);
}
