/*
 * Maps each Setting to one row of a fixed table holding its stored key, type, default, the Options
 * field it feeds (if any) and, for a choice, its valid texts. Typed reads go through validText,
 * which turns an absent or ill-formed stored value into the row's default. Writes store a
 * QVariant, sync at once and emit changed with the key's text. options() walks the same table to
 * fill an Options from the stored texts. Because row() indexes the table by the enumeration value,
 * the rows must follow the order of Setting exactly.
 */
#include "SettingsStore.h"

#include <QSettings>

namespace {

using T = SettingsStore::Type;
using R = SettingsStore::Row;

// Gives the table's choice rows their valid texts from choiceTexts for the matching option type,
// so stored choices are checked against that list.
QStringList textsOf(OptionType type) { return choiceTexts(type); }

const QList<R> &rows()
{
    // Built once on first use as a function-local static. Row order must match Setting:
    // Setting::dryRun has value 2, so its row must be the third. Rows without a fifth element feed
    // no Options field.
    static const QList<R> table{
        {Setting::destPath, "last_destPath", T::text, QString()},
        {Setting::hasCompletedWizard, "has_completed_wizard", T::boolean, false},
        {Setting::dryRun, "opt_dryRun", T::boolean, true, "dryRun"},
        {Setting::moveOriginals, "opt_moveOriginals", T::boolean, false, "moveOriginalsWhenReliable"},
        {Setting::parseNameDates, "opt_parseNameDates", T::boolean, true, "parseNameDates"},
        {Setting::parseMonthWords, "opt_parseMonthWords", T::boolean, true, "parseMonthWords"},
        {Setting::computeHash, "opt_computeHash", T::boolean, true, "computeHashForDuplicates"},
        {Setting::useExifImages, "opt_useExifImages", T::boolean, true, "useExifToolForImages"},
        {Setting::useExifVideo, "opt_useExifVideo", T::boolean, true, "useExifToolForVideo"},
        {Setting::conflictPolicy, "opt_conflictPolicy", T::choice, QStringLiteral("Rename"), "conflictPolicy",
         textsOf(OptionType::conflictPolicy)},
        {Setting::namingStyle, "opt_namingStyle", T::choice, QStringLiteral("recommended"), "namingStyle",
         textsOf(OptionType::namingStyle)},
        {Setting::customFormat, "opt_customFormat", T::text, Options::defaultCustomFormat(), "customFormat"},
        {Setting::includeImages, "opt_includeImages", T::boolean, true, "includeImages"},
        {Setting::includeVideos, "opt_includeVideos", T::boolean, false, "includeVideos"},
        {Setting::includeOther, "opt_includeOther", T::boolean, false, "includeOther"},
        {Setting::syncFSDates, "opt_syncFSDates", T::boolean, false, "syncFSDates"},
        {Setting::duplicateAction, "opt_duplicateAction", T::choice, QStringLiteral("Log Only"), "duplicateAction",
         textsOf(OptionType::duplicateAction)},
        {Setting::resumeRun, "opt_resume", T::boolean, false, "resumeFromManifest"},
        {Setting::usePerceptualHash, "opt_pHash", T::boolean, false, "usePerceptualHash"},
        {Setting::pHashThreshold, "opt_pHashThreshold", T::integer, qint64(4), "perceptualHashThreshold"},
        {Setting::verifyAfterCopy, "opt_verifyAfterCopy", T::boolean, true, "verifyAfterCopy"},
        {Setting::keepRawJpegPairs, "opt_keepRawJpeg", T::boolean, true, "keepRawJpegPairs"},
        {Setting::moveSidecars, "opt_moveSidecars", T::boolean, true, "moveSidecars"},
        {Setting::storageIsNetwork, "opt_storageIsNAS", T::boolean, false, "storageIsNetwork"},
        {Setting::convertHEIC, "opt_convertHEIC", T::boolean, false, "convertHEICToJPEG"},
        {Setting::stripGPS, "opt_stripGPS", T::boolean, false, "stripGPS"},
        {Setting::stripAllMeta, "opt_stripAllMeta", T::boolean, false, "stripAllMetadata"},
        {Setting::recentSources, "recent_sources", T::text, QString()},
        {Setting::recentDests, "recent_dests", T::text, QString()},
        {Setting::hasSeenWizardReminder, "has_seen_wizard_reminder", T::boolean, false},
        {Setting::showAdvancedOptions, "ui_showAdvanced", T::boolean, false},
        {Setting::floppyMode, "secret_floppy_mode", T::boolean, false},
        {Setting::sourceEntries, "source_entries_v2", T::bytes, QByteArray()},
        {Setting::destinationBookmark, "bookmark_dest", T::bytes, QByteArray()},
        {Setting::legacySourcePath, "last_sourcePath", T::text, QString()},
        {Setting::legacySourceBookmark, "bookmark_source", T::bytes, QByteArray()},
        {Setting::mainWindowGeometry, "main_window_geometry", T::bytes, QByteArray()},
    };
    return table;
}

// Text and byte rows accept anything. Booleans accept only the lower-case texts "true" and
// "false". Integers accept any text toLongLong parses, so "4" passes while "four" or "4.5" fails.
// Choices need an exact, case-sensitive match.
bool validFor(const R &row, const QString &text)
{
    switch (row.type) {
    case T::boolean:
        return text == QLatin1String("true") || text == QLatin1String("false");
    case T::integer: {
        bool ok = false;
        text.toLongLong(&ok);
        return ok;
    }
    case T::choice:
        return row.choices.contains(text);
    case T::text:
    case T::bytes:
        return true;
    }
    // Reached only for a value outside the enumeration, which is then treated as invalid.
    return false;
}

} // namespace

const QList<SettingsStore::Row> &SettingsStore::table() { return rows(); }

const SettingsStore::Row &SettingsStore::row(Setting setting) { return rows().at(static_cast<int>(setting)); }

QString SettingsStore::key(Setting setting) { return QString::fromLatin1(row(setting).key); }

// The default QSettings constructor uses the organization and application names set on the
// application.
SettingsStore::SettingsStore(QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>())
{
}

SettingsStore::SettingsStore(const QString &iniPath, QObject *parent)
    : QObject(parent)
    , m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

std::optional<QString> SettingsStore::validText(const Row &r) const
{
    // An absent key gives an invalid QVariant and so nothing; any stored value is compared as its
    // toString text.
    const QVariant stored = m_settings->value(QLatin1String(r.key));
    if (!stored.isValid())
        return std::nullopt;
    const QString text = stored.toString();
    if (!validFor(r, text))
        return std::nullopt;
    return text;
}

bool SettingsStore::boolValue(Setting setting) const
{
    const Row &r = row(setting);
    const auto text = validText(r);
    // An invalid text falls back to the default: for example, "yes" under opt_dryRun reads as true
    // because the row's default is true, not because of "yes".
    return text ? *text == QLatin1String("true") : r.defaultValue.toBool();
}

qint64 SettingsStore::intValue(Setting setting) const
{
    const Row &r = row(setting);
    const auto text = validText(r);
    // For example, "four" under opt_pHashThreshold reads as the default 4.
    return text ? text->toLongLong() : r.defaultValue.toLongLong();
}

QString SettingsStore::textValue(Setting setting) const
{
    const Row &r = row(setting);
    // Choice rows are read here too, so a wrongly cased text such as "rename" under
    // opt_conflictPolicy reads as the default "Rename".
    return validText(r).value_or(r.defaultValue.toString());
}

QByteArray SettingsStore::bytesValue(Setting setting) const
{
    // Bytes skip validation: whatever is stored is converted with toByteArray, and the default is
    // used only when the key is absent.
    return m_settings->value(key(setting), row(setting).defaultValue).toByteArray();
}

// True for any stored value, even one the typed readers would replace by the default.
bool SettingsStore::contains(Setting setting) const { return m_settings->contains(key(setting)); }

void SettingsStore::write(Setting setting, const QVariant &value)
{
    // Syncing right after setValue writes the file before changed is emitted, so listeners that
    // re-read see the new value.
    m_settings->setValue(key(setting), value);
    m_settings->sync();
    emit changed(key(setting));
}

// The setters pass the value through QVariant without checking it against the row's type.
void SettingsStore::setBool(Setting setting, bool value) { write(setting, value); }
void SettingsStore::setInt(Setting setting, qint64 value) { write(setting, value); }
void SettingsStore::setText(Setting setting, const QString &value) { write(setting, value); }
void SettingsStore::setBytes(Setting setting, const QByteArray &value) { write(setting, value); }

// Afterwards the readers return the row's default; changed is emitted just as for a write.
void SettingsStore::remove(Setting setting)
{
    m_settings->remove(key(setting));
    m_settings->sync();
    emit changed(key(setting));
}

Options SettingsStore::options() const
{
    Options options;
    // Rows without optionField, such as the destination, the UI flags and the byte rows, are
    // skipped. Each option row's text, stored or default, goes to setOptionText for the field
    // findOptionField finds by that name. A name that is not found leaves that Options field at
    // its default.
    for (const Row &r : rows()) {
        if (!r.optionField)
            continue;
        // A default's text is its stored form too ("true", "4", "Rename").
        const QString text = validText(r).value_or(r.defaultValue.toString());
        if (const OptionField *field = findOptionField(QString::fromLatin1(r.optionField)))
            setOptionText(options, *field, text);
    }
    return options;
}
