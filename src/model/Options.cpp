#include "Options.h"

#include "FileName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

template <typename Enum, std::size_t N>
QString textOf(Enum value, const std::array<const char *, N> &texts)
{
    return QString::fromLatin1(texts[static_cast<std::size_t>(value)]);
}

template <typename Enum, std::size_t N>
std::optional<Enum> caseOf(const QString &text, const std::array<Enum, N> &cases)
{
    for (Enum c : cases) {
        if (textValue(c) == text)
            return c;
    }
    return std::nullopt;
}

constexpr std::array<const char *, 5> namingStyleTexts{"original", "recommended", "cleanDate", "archival", "custom"};
constexpr std::array<const char *, 5> namingStyleNames{"Original", "Recommended", "Clean date", "Archival", "Custom"};
constexpr std::array<const char *, 3> conflictPolicyTexts{"Skip", "Rename", "Overwrite"};
constexpr std::array<const char *, 3> duplicateActionTexts{"Log Only", "Move to _Duplicates", "Skip Duplicate"};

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

bool readInteger(const QJsonObject &o, const char *key, std::int64_t &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d != static_cast<double>(static_cast<std::int64_t>(d)))
        return false; // 4.5 is no integer
    out = v.toInteger();
    return true;
}

bool readUuid(const QJsonObject &o, const char *key, QUuid &out)
{
    QString text;
    if (!readString(o, key, text))
        return false;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return false;
    if (text.size() != 36)
        return false;
    out = id;
    return true;
}

template <typename Enum>
bool readChoice(const QJsonObject &o, const char *key, Enum &out,
                std::optional<Enum> (*parse)(const QString &))
{
    QString text;
    if (!readString(o, key, text))
        return false;
    const std::optional<Enum> value = parse(text);
    if (!value)
        return false;
    out = *value;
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

bool setOptionField(Options &options, const QString &field, const QString &value)
{
    Options o = options;
    const auto setBool = [&](bool &target) {
        const auto b = boolFromText(value);
        if (b)
            target = *b;
        return b.has_value();
    };
    bool ok = false;
    if (field == QLatin1String("dryRun")) ok = setBool(o.dryRun);
    else if (field == QLatin1String("moveOriginalsWhenReliable")) ok = setBool(o.moveOriginalsWhenReliable);
    else if (field == QLatin1String("parseMonthWords")) ok = setBool(o.parseMonthWords);
    else if (field == QLatin1String("parseNameDates")) ok = setBool(o.parseNameDates);
    else if (field == QLatin1String("useExifToolForImages")) ok = setBool(o.useExifToolForImages);
    else if (field == QLatin1String("useExifToolForVideo")) ok = setBool(o.useExifToolForVideo);
    else if (field == QLatin1String("computeHashForDuplicates")) ok = setBool(o.computeHashForDuplicates);
    else if (field == QLatin1String("includeImages")) ok = setBool(o.includeImages);
    else if (field == QLatin1String("includeVideos")) ok = setBool(o.includeVideos);
    else if (field == QLatin1String("includeOther")) ok = setBool(o.includeOther);
    else if (field == QLatin1String("syncFSDates")) ok = setBool(o.syncFSDates);
    else if (field == QLatin1String("resumeFromManifest")) ok = setBool(o.resumeFromManifest);
    else if (field == QLatin1String("usePerceptualHash")) ok = setBool(o.usePerceptualHash);
    else if (field == QLatin1String("verifyAfterCopy")) ok = setBool(o.verifyAfterCopy);
    else if (field == QLatin1String("keepRawJpegPairs")) ok = setBool(o.keepRawJpegPairs);
    else if (field == QLatin1String("moveSidecars")) ok = setBool(o.moveSidecars);
    else if (field == QLatin1String("storageIsNetwork")) ok = setBool(o.storageIsNetwork);
    else if (field == QLatin1String("convertHEICToJPEG")) ok = setBool(o.convertHEICToJPEG);
    else if (field == QLatin1String("stripGPS")) ok = setBool(o.stripGPS);
    else if (field == QLatin1String("stripAllMetadata")) ok = setBool(o.stripAllMetadata);
    else if (field == QLatin1String("customFormat")) {
        o.customFormat = value;
        ok = true;
    } else if (field == QLatin1String("perceptualHashThreshold")) {
        o.perceptualHashThreshold = value.toLongLong(&ok);
    } else if (field == QLatin1String("conflictPolicy")) {
        const auto c = conflictPolicyFromText(value);
        ok = c.has_value();
        if (ok) o.conflictPolicy = *c;
    } else if (field == QLatin1String("namingStyle")) {
        const auto c = namingStyleFromText(value);
        ok = c.has_value();
        if (ok) o.namingStyle = *c;
    } else if (field == QLatin1String("duplicateAction")) {
        const auto c = duplicateActionFromText(value);
        ok = c.has_value();
        if (ok) o.duplicateAction = *c;
    }
    if (ok)
        options = o;
    return ok;
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

Options OptionsPreset::makeOptions() const
{
    Options o;
    o.dryRun = dryRun;
    o.moveOriginalsWhenReliable = moveOriginalsWhenReliable;
    o.parseMonthWords = parseMonthWords;
    o.parseNameDates = parseNameDates;
    o.useExifToolForImages = useExifToolForImages;
    o.useExifToolForVideo = useExifToolForVideo;
    o.conflictPolicy = conflictPolicy;
    o.computeHashForDuplicates = computeHashForDuplicates;
    o.namingStyle = namingStyle;
    o.customFormat = customFormat;
    o.syncFSDates = syncFSDates;
    o.duplicateAction = duplicateAction;
    o.usePerceptualHash = usePerceptualHash;
    o.perceptualHashThreshold = perceptualHashThreshold;
    o.verifyAfterCopy = verifyAfterCopy;
    o.keepRawJpegPairs = keepRawJpegPairs;
    o.moveSidecars = moveSidecars;
    o.includeImages = includeImages;
    o.includeVideos = includeVideos;
    o.includeOther = includeOther;
    o.convertHEICToJPEG = convertHEICToJPEG;
    o.stripGPS = stripGPS;
    o.stripAllMetadata = stripAllMetadata;
    o.resumeFromManifest = false;
    o.storageIsNetwork = false;
    return o;
}

OptionsPreset OptionsPreset::fromOptions(const QString &name, const Options &o)
{
    OptionsPreset p;
    p.name = name;
    p.dryRun = o.dryRun;
    p.moveOriginalsWhenReliable = o.moveOriginalsWhenReliable;
    p.parseMonthWords = o.parseMonthWords;
    p.parseNameDates = o.parseNameDates;
    p.useExifToolForImages = o.useExifToolForImages;
    p.useExifToolForVideo = o.useExifToolForVideo;
    p.conflictPolicy = o.conflictPolicy;
    p.computeHashForDuplicates = o.computeHashForDuplicates;
    p.namingStyle = o.namingStyle;
    p.customFormat = o.customFormat;
    p.syncFSDates = o.syncFSDates;
    p.duplicateAction = o.duplicateAction;
    p.usePerceptualHash = o.usePerceptualHash;
    p.perceptualHashThreshold = o.perceptualHashThreshold;
    p.verifyAfterCopy = o.verifyAfterCopy;
    p.keepRawJpegPairs = o.keepRawJpegPairs;
    p.moveSidecars = o.moveSidecars;
    p.includeImages = o.includeImages;
    p.includeVideos = o.includeVideos;
    p.includeOther = o.includeOther;
    p.convertHEICToJPEG = o.convertHEICToJPEG;
    p.stripGPS = o.stripGPS;
    p.stripAllMetadata = o.stripAllMetadata;
    return p;
}

QJsonObject OptionsPreset::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("dryRun"), dryRun},
        {QStringLiteral("moveOriginalsWhenReliable"), moveOriginalsWhenReliable},
        {QStringLiteral("parseMonthWords"), parseMonthWords},
        {QStringLiteral("parseNameDates"), parseNameDates},
        {QStringLiteral("useExifToolForImages"), useExifToolForImages},
        {QStringLiteral("useExifToolForVideo"), useExifToolForVideo},
        {QStringLiteral("conflictPolicy"), textValue(conflictPolicy)},
        {QStringLiteral("computeHashForDuplicates"), computeHashForDuplicates},
        {QStringLiteral("namingStyle"), textValue(namingStyle)},
        {QStringLiteral("customFormat"), customFormat},
        {QStringLiteral("syncFSDates"), syncFSDates},
        {QStringLiteral("duplicateAction"), textValue(duplicateAction)},
        {QStringLiteral("usePerceptualHash"), usePerceptualHash},
        {QStringLiteral("perceptualHashThreshold"), static_cast<qint64>(perceptualHashThreshold)},
        {QStringLiteral("verifyAfterCopy"), verifyAfterCopy},
        {QStringLiteral("keepRawJpegPairs"), keepRawJpegPairs},
        {QStringLiteral("moveSidecars"), moveSidecars},
        {QStringLiteral("includeImages"), includeImages},
        {QStringLiteral("includeVideos"), includeVideos},
        {QStringLiteral("includeOther"), includeOther},
        {QStringLiteral("convertHEICToJPEG"), convertHEICToJPEG},
        {QStringLiteral("stripGPS"), stripGPS},
        {QStringLiteral("stripAllMetadata"), stripAllMetadata},
    };
}

std::optional<OptionsPreset> OptionsPreset::fromJson(const QJsonObject &o)
{
    OptionsPreset p;
    const bool ok = readUuid(o, "id", p.id) && readString(o, "name", p.name) && readBool(o, "dryRun", p.dryRun)
        && readBool(o, "moveOriginalsWhenReliable", p.moveOriginalsWhenReliable)
        && readBool(o, "parseMonthWords", p.parseMonthWords) && readBool(o, "parseNameDates", p.parseNameDates)
        && readBool(o, "useExifToolForImages", p.useExifToolForImages)
        && readBool(o, "useExifToolForVideo", p.useExifToolForVideo)
        && readChoice(o, "conflictPolicy", p.conflictPolicy, &conflictPolicyFromText)
        && readBool(o, "computeHashForDuplicates", p.computeHashForDuplicates)
        && readChoice(o, "namingStyle", p.namingStyle, &namingStyleFromText)
        && readString(o, "customFormat", p.customFormat) && readBool(o, "syncFSDates", p.syncFSDates)
        && readChoice(o, "duplicateAction", p.duplicateAction, &duplicateActionFromText)
        && readBool(o, "usePerceptualHash", p.usePerceptualHash)
        && readInteger(o, "perceptualHashThreshold", p.perceptualHashThreshold)
        && readBool(o, "verifyAfterCopy", p.verifyAfterCopy) && readBool(o, "keepRawJpegPairs", p.keepRawJpegPairs)
        && readBool(o, "moveSidecars", p.moveSidecars) && readBool(o, "includeImages", p.includeImages)
        && readBool(o, "includeVideos", p.includeVideos) && readBool(o, "includeOther", p.includeOther)
        && readBool(o, "convertHEICToJPEG", p.convertHEICToJPEG) && readBool(o, "stripGPS", p.stripGPS)
        && readBool(o, "stripAllMetadata", p.stripAllMetadata);
    if (!ok)
        return std::nullopt;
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
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<OptionsPreset> presets;
    for (const QJsonValue &v : doc.array()) {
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

std::optional<FolderRenameRule> FolderRenameRule::fromJson(const QJsonObject &o)
{
    FolderRenameRule r;
    if (readUuid(o, "id", r.id) && readString(o, "matchText", r.matchText)
        && readString(o, "replacement", r.replacement) && readBool(o, "isEnabled", r.isEnabled))
        return r;
    return std::nullopt;
}
