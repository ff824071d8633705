/*
 * Converts the option values to and from text and JSON, and sorts files into images, videos and
 * others by extension. One table of 25 rows gives, for each Options member, its name, a typed
 * member pointer and whether presets carry it. Name lookup, text get and set, preset copying and
 * preset JSON all walk that table, and std::visit turns each row's pointer into code for that
 * member's type. Enum text goes through textValue() one way and the caseOf() search the other, so
 * a case's stored text and its parse always agree.
 */
#include "Options.h"

#include "FileName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Uses the enum's value as an index into `texts`, so the cases must be numbered 0..N-1 in the same
// order as the array.
template <typename Enum, std::size_t N>
QString textOf(Enum value, const std::array<const char *, N> &texts)
{
    return QString::fromLatin1(texts[static_cast<std::size_t>(value)]);
}

// Searches linearly by turning each case into text and comparing exactly, with case counting.
// "Rename" finds the conflict policy written "Rename", while "rename" or an empty text gives
// nullopt.
template <typename Enum, std::size_t N>
std::optional<Enum> caseOf(const QString &text, const std::array<Enum, N> &cases)
{
    for (Enum c : cases) {
        if (textValue(c) == text)
            return c;
    }
    return std::nullopt;
}

// Stored texts, used in settings and JSON; the display names in the next table are for showing
// only and are never parsed.
constexpr std::array<const char *, 5> namingStyleTexts{"original", "recommended", "cleanDate", "archival", "custom"};
constexpr std::array<const char *, 5> namingStyleNames{"Original", "Recommended", "Clean date", "Archival", "Custom"};
constexpr std::array<const char *, 3> conflictPolicyTexts{"Skip", "Rename", "Overwrite"};
constexpr std::array<const char *, 3> duplicateActionTexts{"Log Only", "Move to _Duplicates", "Skip Duplicate"};

// Accepts only the exact lower-case words, so "True", "1" or " true" give nullopt.
std::optional<bool> boolFromText(const QString &text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

// Strict JSON readers: the key must be present with the right JSON type.
bool readBool(const QJsonObject &o, const char *key, bool &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isBool())
        return false;
    out = v.toBool();
    return true;
}

bool readString(const QJsonObject &o, const char *key, QString &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

// Fails on a missing key, a non-string value or text that is not a UUID.
bool readUuid(const QJsonObject &o, const char *key, QUuid &out)
{
    QString text;
    if (!readString(o, key, text))
        return false;
    const QUuid id = QUuid::fromString(text);
    // QUuid::fromString signals failure with a null id, so a null result is accepted only when the
    // text is exactly the literal compared here.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return false;
    // fromString also accepts the braced form (38 characters); requiring 36 keeps only the bare
    // form that uuidText() writes.
    if (text.size() != 36)
        return false;
    out = id;
    return true;
}

} // namespace

QString textValue(NamingStyle style) { return textOf(style, namingStyleTexts); }
QString textValue(ConflictPolicy policy) { return textOf(policy, conflictPolicyTexts); }
QString textValue(DuplicateAction action) { return textOf(action, duplicateActionTexts); }
QString displayName(NamingStyle style) { return textOf(style, namingStyleNames); }

std::optional<NamingStyle> namingStyleFromText(const QString &text) { return caseOf(text, allNamingStyles); }
std::optional<ConflictPolicy> conflictPolicyFromText(const QString &text) { return caseOf(text, allConflictPolicies); }
std::optional<DuplicateAction> duplicateActionFromText(const QString &text) { return caseOf(text, allDuplicateActions); }

const QStringList &imageExtensions()
{
    static const QStringList table{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("bmp"),  QStringLiteral("webp"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("arw"),  QStringLiteral("cr2"),
        QStringLiteral("cr3"),  QStringLiteral("nef"),  QStringLiteral("nrw"),  QStringLiteral("orf"),
        QStringLiteral("raf"),  QStringLiteral("rw2"),  QStringLiteral("dng"),  QStringLiteral("raw"),
        QStringLiteral("rwl"),  QStringLiteral("srw"),  QStringLiteral("x3f"),  QStringLiteral("3fr"),
        QStringLiteral("mef"),  QStringLiteral("mos"),  QStringLiteral("mrw"),  QStringLiteral("ptx"),
        QStringLiteral("pef"),  QStringLiteral("srf"),  QStringLiteral("sr2"),  QStringLiteral("kdc"),
        QStringLiteral("dcr"),  QStringLiteral("erf"),  QStringLiteral("fff"),  QStringLiteral("iiq"),
        QStringLiteral("rwz")};
    return table;
}

const QStringList &videoExtensions()
{
    static const QStringList table{QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("avi"),
                                   QStringLiteral("mkv"), QStringLiteral("mts"),  QStringLiteral("m2ts"),
                                   QStringLiteral("3gp"), QStringLiteral("m4v"),  QStringLiteral("wmv"),
                                   QStringLiteral("flv"), QStringLiteral("webm"), QStringLiteral("mpg"),
                                   QStringLiteral("mpeg")};
    return table;
}

// Decides by extension alone and never looks at the content; the tables are lower case, so the
// extension is taken lower-cased. A name without an extension is always other.
MediaKind mediaKind(const QString &path)
{
    const QString ext = pathExtensionLower(path);
    if (ext.isEmpty())
        return MediaKind::other;
    if (imageExtensions().contains(ext))
        return MediaKind::image;
    if (videoExtensions().contains(ext))
        return MediaKind::video;
    return MediaKind::other;
}

namespace {

// Merges several lambdas into one visitor, so std::visit can choose a result by the member
// pointer's type.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The choice cases and their parsers, by type of the field.
std::optional<NamingStyle> parseChoice(const QString &text, NamingStyle *) { return namingStyleFromText(text); }
std::optional<ConflictPolicy> parseChoice(const QString &text, ConflictPolicy *) { return conflictPolicyFromText(text); }
std::optional<DuplicateAction> parseChoice(const QString &text, DuplicateAction *)
{
    return duplicateActionFromText(text);
}

// Parses one field's text by the field's C++ type. Text fields take any string, including an empty
// one, and choice fields go to the parseChoice overload picked by a null pointer of type T.
template <typename T>
std::optional<T> valueFromText(const QString &text)
{
    if constexpr (std::is_same_v<T, bool>) {
        return boolFromText(text);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        bool ok = false;
        // The whole text must be a number that fits in 64 bits; "12abc" or an empty text fails.
        const qlonglong n = text.toLongLong(&ok);
        return ok ? std::optional<T>(n) : std::nullopt;
    } else if constexpr (std::is_same_v<T, QString>) {
        return text;
    } else {
        return parseChoice(text, static_cast<T *>(nullptr));
    }
}

template <typename T>
QString textFromValue(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return QString::number(value);
    else if constexpr (std::is_same_v<T, QString>)
        return value;
    else
        return textValue(value);
}

// Bools and integers become JSON bools and numbers, and everything else becomes the same string
// that textFromValue gives.
template <typename T>
QJsonValue jsonFromValue(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value;
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return static_cast<qint64>(value);
    else
        return textFromValue(value);
}

// Strict: the JSON type must match the field's (an integer must be whole).
template <typename T>
std::optional<T> valueFromJson(const QJsonValue &v)
{
    if constexpr (std::is_same_v<T, bool>) {
        return v.isBool() ? std::optional<T>(v.toBool()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        // JSON keeps every number as a double, so a whole value is checked by a round trip through
        // int64: 10.0 passes as 10, while 4.5 turns into 4 and no longer equals itself.
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (d != static_cast<double>(static_cast<std::int64_t>(d)))
            return std::nullopt; // 4.5 is no integer
        return v.toInteger();
    } else {
        if (!v.isString())
            return std::nullopt;
        return valueFromText<T>(v.toString());
    }
}

using O = Options;
// The third column says whether presets carry the field. resumeFromManifest and storageIsNetwork
// are the only rows set to false, so they are never saved, read or copied with a preset.
const std::array<OptionField, 25> fieldTable{{
    {"dryRun", &O::dryRun, true},
    {"moveOriginalsWhenReliable", &O::moveOriginalsWhenReliable, true},
    {"parseMonthWords", &O::parseMonthWords, true},
    {"parseNameDates", &O::parseNameDates, true},
    {"useExifToolForImages", &O::useExifToolForImages, true},
    {"useExifToolForVideo", &O::useExifToolForVideo, true},
    {"conflictPolicy", &O::conflictPolicy, true},
    {"computeHashForDuplicates", &O::computeHashForDuplicates, true},
    {"namingStyle", &O::namingStyle, true},
    {"customFormat", &O::customFormat, true},
    {"includeImages", &O::includeImages, true},
    {"includeVideos", &O::includeVideos, true},
    {"includeOther", &O::includeOther, true},
    {"syncFSDates", &O::syncFSDates, true},
    {"duplicateAction", &O::duplicateAction, true},
    {"resumeFromManifest", &O::resumeFromManifest, false},
    {"usePerceptualHash", &O::usePerceptualHash, true},
    {"perceptualHashThreshold", &O::perceptualHashThreshold, true},
    {"verifyAfterCopy", &O::verifyAfterCopy, true},
    {"keepRawJpegPairs", &O::keepRawJpegPairs, true},
    {"moveSidecars", &O::moveSidecars, true},
    {"storageIsNetwork", &O::storageIsNetwork, false},
    {"convertHEICToJPEG", &O::convertHEICToJPEG, true},
    {"stripGPS", &O::stripGPS, true},
    {"stripAllMetadata", &O::stripAllMetadata, true},
}};

// Copies the preset's fields of `from` over `to`.
void copyPresetFields(const Options &from, Options &to)
{
    // Assigns member by member through each row's pointer; fields outside presets keep the values
    // already in `to`.
    for (const OptionField &f : fieldTable) {
        if (f.inPreset)
            std::visit([&](auto member) { to.*member = from.*member; }, f.member);
    }
}

} // namespace

OptionType OptionField::type() const
{
    // One lambda per member type of the variant.
    return std::visit(Overloaded{[](bool O::*) { return OptionType::boolean; },
                                 [](std::int64_t O::*) { return OptionType::integer; },
                                 [](QString O::*) { return OptionType::text; },
                                 [](ConflictPolicy O::*) { return OptionType::conflictPolicy; },
                                 [](NamingStyle O::*) { return OptionType::namingStyle; },
                                 [](DuplicateAction O::*) { return OptionType::duplicateAction; }},
                      member);
}

const std::array<OptionField, 25> &optionFields() { return fieldTable; }

// Matches exact names only, case included; an unknown name gives nullptr.
const OptionField *findOptionField(QStringView name)
{
    for (const OptionField &f : fieldTable) {
        if (name == QLatin1StringView(f.name))
            return &f;
    }
    return nullptr;
}

// Gives the stored texts of a choice type in case order; the boolean, integer and text types give
// an empty list.
QStringList choiceTexts(OptionType type)
{
    QStringList texts;
    const auto add = [&](const auto &cases) {
        for (auto c : cases)
            texts.append(textValue(c));
    };
    if (type == OptionType::conflictPolicy)
        add(allConflictPolicies);
    else if (type == OptionType::namingStyle)
        add(allNamingStyles);
    else if (type == OptionType::duplicateAction)
        add(allDuplicateActions);
    return texts;
}

QString optionText(const Options &options, const OptionField &field)
{
    return std::visit([&](auto member) { return textFromValue(options.*member); }, field.member);
}

// The parse happens before anything is assigned, so text that does not parse leaves the option as
// it was and returns false.
bool setOptionText(Options &options, const OptionField &field, const QString &value)
{
    return std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(options.*member)>;
            const std::optional<T> parsed = valueFromText<T>(value);
            if (parsed)
                options.*member = *parsed;
            return parsed.has_value();
        },
        field.member);
}

bool setOptionField(Options &options, const QString &field, const QString &value)
{
    const OptionField *row = findOptionField(field);
    // An unknown field name returns false without touching `options`.
    return row && setOptionText(options, *row, value);
}

QString uuidText(const QUuid &id)
{
    // Writes 36 upper-case characters without braces, the form that readUuid accepts back.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Starts from a default Options and copies only the preset's fields over it.
Options OptionsPreset::makeOptions() const
{
    Options o;
    copyPresetFields(options, o);
    // The two fields presets never carry are set to false here whatever the default Options holds.
    o.resumeFromManifest = false;
    o.storageIsNetwork = false;
    return o;
}

// The id is left as a default OptionsPreset has it; only the name and the preset fields are set.
OptionsPreset OptionsPreset::fromOptions(const QString &name, const Options &o)
{
    OptionsPreset p;
    p.name = name;
    copyPresetFields(o, p.options);
    return p;
}

QJsonObject OptionsPreset::toJson() const
{
    // The preset fields sit at the top level beside "id" and "name", under their table names.
    QJsonObject json{{QStringLiteral("id"), uuidText(id)}, {QStringLiteral("name"), name}};
    for (const OptionField &f : fieldTable) {
        if (f.inPreset)
            json.insert(QLatin1StringView(f.name),
                        std::visit([&](auto member) { return jsonFromValue(options.*member); }, f.member));
    }
    return json;
}

// All or nothing: a missing or wrongly typed id, name or preset field gives nullopt. Keys it does
// not know are ignored, and the fields outside presets are not read.
std::optional<OptionsPreset> OptionsPreset::fromJson(const QJsonObject &o)
{
    OptionsPreset p;
    if (!readUuid(o, "id", p.id) || !readString(o, "name", p.name))
        return std::nullopt;
    for (const OptionField &f : fieldTable) {
        if (!f.inPreset)
            continue;
        const QJsonValue v = o.value(QLatin1StringView(f.name));
        const bool ok = std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(p.options.*member)>;
                const std::optional<T> parsed = valueFromJson<T>(v);
                if (parsed)
                    p.options.*member = *parsed;
                return parsed.has_value();
            },
            f.member);
        if (!ok)
            return std::nullopt;
    }
    return p;
}

QByteArray encodePresetList(const QList<OptionsPreset> &presets)
{
    QJsonArray array;
    for (const OptionsPreset &p : presets)
        array.append(p.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<OptionsPreset>> decodePresetList(const QByteArray &data)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Malformed JSON, or a top level that is not an array, fails. An empty array gives an empty
    // list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<OptionsPreset> presets;
    for (const QJsonValue &v : doc.array()) {
        // One bad element rejects the whole list instead of being skipped.
        if (!v.isObject())
            return std::nullopt;
        const auto p = OptionsPreset::fromJson(v.toObject());
        if (!p)
            return std::nullopt;
        presets.append(*p);
    }
    return presets;
}

QJsonObject FolderRenameRule::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("matchText"), matchText},
                       {QStringLiteral("replacement"), replacement},
                       {QStringLiteral("isEnabled"), isEnabled}};
}

// All four keys must be present with their JSON types; the match text and the replacement may
// still be empty strings.
std::optional<FolderRenameRule> FolderRenameRule::fromJson(const QJsonObject &o)
{
    FolderRenameRule r;
    if (readUuid(o, "id", r.id) && readString(o, "matchText", r.matchText)
        && readString(o, "replacement", r.replacement) && readBool(o, "isEnabled", r.isEnabled))
        return r;
    return std::nullopt;
}
