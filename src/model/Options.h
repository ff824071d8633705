#pragma once
// Run options, the three choice lists, media kinds, option presets and folder
// rename rules: the value types that describe how one run behaves.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

enum class NamingStyle : std::uint8_t { original, recommended, cleanDate, archival, custom };
enum class ConflictPolicy : std::uint8_t { skip, rename, overwrite };
enum class DuplicateAction : std::uint8_t { log, moveToBin, skip };
enum class MediaKind : std::uint8_t { image, video, other };

// Every case of each list, in order.
inline constexpr std::array<NamingStyle, 5> allNamingStyles{NamingStyle::original, NamingStyle::recommended,
                                                            NamingStyle::cleanDate, NamingStyle::archival,
                                                            NamingStyle::custom};
inline constexpr std::array<ConflictPolicy, 3> allConflictPolicies{ConflictPolicy::skip, ConflictPolicy::rename,
                                                                   ConflictPolicy::overwrite};
inline constexpr std::array<DuplicateAction, 3> allDuplicateActions{DuplicateAction::log, DuplicateAction::moveToBin,
                                                                    DuplicateAction::skip};

// Text values: the form stored in the settings and in JSON. Parsing compares
// exactly (case-sensitive); any other text gives no case.
QString textValue(NamingStyle style);
QString textValue(ConflictPolicy policy);
QString textValue(DuplicateAction action);
std::optional<NamingStyle> namingStyleFromText(const QString &text);
std::optional<ConflictPolicy> conflictPolicyFromText(const QString &text);
std::optional<DuplicateAction> duplicateActionFromText(const QString &text);

// What the views show for a naming style ("Clean date"); not its text value.
QString displayName(NamingStyle style);

// Lower-case extensions without the dot. One shared definition for the scan,
// the run's division by kind and the date-correction tool.
const QStringList &imageExtensions(); // 37 entries
const QStringList &videoExtensions(); // 13 entries

// Kind of a file by its (lower-cased) last extension.
MediaKind mediaKind(const QString &path);

// The settings of one run. A default-made value carries the defaults.
struct Options {
    bool dryRun = true;
    bool moveOriginalsWhenReliable = false;
    bool parseMonthWords = true;
    bool parseNameDates = true;
    bool useExifToolForImages = true;
    bool useExifToolForVideo = true;
    ConflictPolicy conflictPolicy = ConflictPolicy::rename;
    bool computeHashForDuplicates = true;
    NamingStyle namingStyle = NamingStyle::recommended;
    QString customFormat = defaultCustomFormat();
    bool includeImages = true;
    bool includeVideos = true;
    bool includeOther = false;
    bool syncFSDates = false;
    DuplicateAction duplicateAction = DuplicateAction::log;
    bool resumeFromManifest = false;
    bool usePerceptualHash = false;
    std::int64_t perceptualHashThreshold = 4;
    bool verifyAfterCopy = true;
    bool keepRawJpegPairs = true;
    bool moveSidecars = true;
    bool storageIsNetwork = false;
    bool convertHEICToJPEG = false;
    bool stripGPS = false;
    bool stripAllMetadata = false;

    friend bool operator==(const Options &, const Options &) = default;

    static QString defaultCustomFormat()
    {
        return QStringLiteral("{YYYY}/{MM} - {Month}/{Event}/{YYYY}-{MM}-{DD}_{HH}{mm}{ss}_{original}.{ext}");
    }
};

// One row per field of Options, in declaration order: the field name (also
// its JSON key in a preset and the name setOptionField takes), where the value
// lives, and whether a preset keeps it. Adding an option means one row here.
enum class OptionType : std::uint8_t { boolean, integer, text, conflictPolicy, namingStyle, duplicateAction };
using OptionMember = std::variant<bool Options::*, std::int64_t Options::*, QString Options::*,
                                  ConflictPolicy Options::*, NamingStyle Options::*, DuplicateAction Options::*>;
struct OptionField {
    const char *name;
    OptionMember member;
    bool inPreset;

    OptionType type() const;
};
const std::array<OptionField, 25> &optionFields();
// The row of a field name (exact match), or null.
const OptionField *findOptionField(QStringView name);
// The exact texts a choice field accepts, in case order; empty for the others.
QStringList choiceTexts(OptionType type);

// A field's value as text: "true"/"false", the decimal integer, the text, or
// the choice's text value.
QString optionText(const Options &options, const OptionField &field);
// Sets a field from its text form. Returns false, leaving `options`
// unchanged, for a value of the wrong form (booleans are "true" or "false",
// choices their exact text values, integers whole decimal numbers).
bool setOptionText(Options &options, const OptionField &field, const QString &value);

// Sets one field of `options` by its field name from a text ("true", "4",
// "Rename"). Returns false, leaving `options` unchanged, for an unknown field
// or a value of the wrong form. Used by the headless driver.
bool setOptionField(Options &options, const QString &field, const QString &value);

// A named, stored copy of most options: every field whose row says inPreset
// (all but resumeFromManifest and storageIsNetwork).
struct OptionsPreset {
    QUuid id = QUuid::createUuid();
    QString name;
    // The stored values; the two fields a preset does not keep are ignored.
    Options options;

    // The preset's fields over the defaults; resume and network off.
    Options makeOptions() const;
    // A preset holding the given options under a name.
    static OptionsPreset fromOptions(const QString &name, const Options &options);

    QJsonObject toJson() const;
    // Strict: every one of the 25 keys is required with its JSON type.
    static std::optional<OptionsPreset> fromJson(const QJsonObject &object);
};

// The stored preset list: one compact JSON array.
QByteArray encodePresetList(const QList<OptionsPreset> &presets);
// Nothing when the data is not a JSON array of valid presets (one bad preset
// fails the whole list).
std::optional<QList<OptionsPreset>> decodePresetList(const QByteArray &data);

// Turns a source folder name into an event name.
struct FolderRenameRule {
    QUuid id = QUuid::createUuid();
    QString matchText;
    QString replacement;
    bool isEnabled = true;

    QJsonObject toJson() const;
    static std::optional<FolderRenameRule> fromJson(const QJsonObject &object);
};

// Canonical upper-case UUID text (36 characters with hyphens).
QString uuidText(const QUuid &id);
