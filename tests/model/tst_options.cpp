/*
 * Unit tests, run through Qt Test, for the option model: the defaults of Options, the text forms
 * of the three choice enums, media classification by extension, file-name splitting, path
 * containment, and the JSON form of presets and folder rename rules. Each *_data slot adds named
 * rows of columns, and the slot of the same name runs once per row, reading it with QFETCH. The
 * unusualPreset helper gives every option a preset stores a value other than its Options default,
 * so a field lost on the way through JSON cannot pass by falling back to the default. The last
 * test walks the option field table and checks that each row reads and writes exactly one field.
 */
#include "FileName.h"
#include "Options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

// Qt Test calls each private slot as a test, and a slot ending in _data supplies the rows for the
// slot without that suffix.
class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void choiceTexts_data();
    void choiceTexts();
    void mediaKindOf_data();
    void mediaKindOf();
    void splitFileName_data();
    void splitFileName();
    void pathBelowRoot_data();
    void pathBelowRoot();
    void presetRoundTrip();
    void presetMakeOptionsDropsRunOnlyFields();
    void rejectedPresets_data();
    void rejectedPresets();
    void renameRuleRoundTrip();
    void setOptionField_data();
    void setOptionField();
    void presetStoredBytes();
    void everyFieldRowReachesItsOwnField();
};

// Pins every default of a fresh Options, so any changed default fails here first.
void TestOptions::defaults()
{
    const Options o;
    QCOMPARE(o.dryRun, true);
    QCOMPARE(o.moveOriginalsWhenReliable, false);
    QCOMPARE(o.parseMonthWords, true);
    QCOMPARE(o.parseNameDates, true);
    QCOMPARE(o.useExifToolForImages, true);
    QCOMPARE(o.useExifToolForVideo, true);
    QCOMPARE(o.conflictPolicy, ConflictPolicy::rename);
    QCOMPARE(o.computeHashForDuplicates, true);
    QCOMPARE(o.namingStyle, NamingStyle::recommended);
    QCOMPARE(o.customFormat,
             QStringLiteral("{YYYY}/{MM} - {Month}/{Event}/{YYYY}-{MM}-{DD}_{HH}{mm}{ss}_{original}.{ext}"));
    QCOMPARE(o.includeImages, true);
    QCOMPARE(o.includeVideos, true);
    QCOMPARE(o.includeOther, false);
    QCOMPARE(o.syncFSDates, false);
    QCOMPARE(o.duplicateAction, DuplicateAction::log);
    QCOMPARE(o.resumeFromManifest, false);
    QCOMPARE(o.usePerceptualHash, false);
    QCOMPARE(o.perceptualHashThreshold, 4);
    QCOMPARE(o.verifyAfterCopy, true);
    QCOMPARE(o.keepRawJpegPairs, true);
    QCOMPARE(o.moveSidecars, true);
    QCOMPARE(o.storageIsNetwork, false);
    QCOMPARE(o.convertHEICToJPEG, false);
    QCOMPARE(o.stripGPS, false);
    QCOMPARE(o.stripAllMetadata, false);
    // Only the counts are checked, so adding or removing any image or video extension changes
    // these numbers.
    QCOMPARE(imageExtensions().size(), 37);
    QCOMPARE(videoExtensions().size(), 13);
}

void TestOptions::choiceTexts_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("NamingStyle") << "NamingStyle"
                                 << QStringList{"original", "recommended", "cleanDate", "archival", "custom"};
    QTest::newRow("NamingStyle display") << "NamingStyleDisplay"
                                         << QStringList{"Original", "Recommended", "Clean date", "Archival", "Custom"};
    QTest::newRow("ConflictPolicy") << "ConflictPolicy" << QStringList{"Skip", "Rename", "Overwrite"};
    QTest::newRow("DuplicateAction") << "DuplicateAction"
                                     << QStringList{"Log Only", "Move to _Duplicates", "Skip Duplicate"};
}

// Rebuilds each list from the all* arrays in enum order and compares it whole, so order matters as
// well as spelling.
void TestOptions::choiceTexts()
{
    QFETCH(QString, list);
    QFETCH(QStringList, texts);
    QStringList actual;
    if (list == QLatin1String("NamingStyle")) {
        for (NamingStyle s : allNamingStyles) {
            actual << textValue(s);
            QCOMPARE(namingStyleFromText(textValue(s)), s);
            // Parsing is case-sensitive: "recommended" parses, but "RECOMMENDED" must give an
            // empty result.
            QVERIFY(!namingStyleFromText(textValue(s).toUpper()));
        }
    } else if (list == QLatin1String("NamingStyleDisplay")) {
        // Display names have no parser here and are only compared.
        for (NamingStyle s : allNamingStyles)
            actual << displayName(s);
    } else if (list == QLatin1String("ConflictPolicy")) {
        for (ConflictPolicy p : allConflictPolicies) {
            actual << textValue(p);
            QCOMPARE(conflictPolicyFromText(textValue(p)), p);
            // Stored policy texts are capitalised, so "Skip" parses and "skip" must not.
            QVERIFY(!conflictPolicyFromText(textValue(p).toLower()));
        }
    } else {
        for (DuplicateAction a : allDuplicateActions) {
            actual << textValue(a);
            QCOMPARE(duplicateActionFromText(textValue(a)), a);
            QVERIFY(!duplicateActionFromText(textValue(a).toLower()));
        }
    }
    QCOMPARE(actual, texts);
}

void TestOptions::mediaKindOf_data()
{
    QTest::addColumn<QString>("path");
    // Kinds are stored and compared as int.
    QTest::addColumn<int>("kind");
    // Extensions match without regard to case, as both JPG and 3FR show.
    QTest::newRow("upper-case JPG") << "/p/IMG_1.JPG" << int(MediaKind::image);
    QTest::newRow("raw cr3") << "/p/a.cr3" << int(MediaKind::image);
    QTest::newRow("3fr starts with a digit") << "/p/a.3FR" << int(MediaKind::image);
    QTest::newRow("MTS video") << "/p/clip.MTS" << int(MediaKind::video);
    // Only the text after the last dot counts, so "a.jpg.mov" is a video.
    QTest::newRow("last extension only") << "/p/a.jpg.mov" << int(MediaKind::video);
    QTest::newRow("text") << "/p/notes.txt" << int(MediaKind::other);
    QTest::newRow("no extension") << "/p/README" << int(MediaKind::other);
    // A name made of a leading dot and letters has no extension, matching the hidden-file row of
    // splitFileName, so this is not an image.
    QTest::newRow("hidden name") << "/p/.jpg" << int(MediaKind::other);
    // A dot in a folder name does not count, since only the last path component is looked at.
    QTest::newRow("dot in folder only") << "/p.jpg/file" << int(MediaKind::other);
}

void TestOptions::mediaKindOf()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QCOMPARE(int(mediaKind(path)), kind);
}

void TestOptions::splitFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ext");
    // The name splits at its last dot, and that dot belongs to neither part.
    QTest::newRow("plain") << "a.jpg" << "a" << "jpg";
    QTest::newRow("double extension") << "archive.tar.gz" << "archive.tar" << "gz";
    // A leading dot is part of the base name, never the start of an extension.
    QTest::newRow("hidden file") << ".hidden" << ".hidden" << "";
    QTest::newRow("hidden with extension") << ".hidden.xmp" << ".hidden" << "xmp";
    // A trailing dot is dropped and leaves an empty extension.
    QTest::newRow("trailing dot") << "a." << "a" << "";
    QTest::newRow("no dot") << "README" << "README" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestOptions::splitFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, base);
    QFETCH(QString, ext);
    // The leading :: picks the free function, because this test slot has the same name.
    const FileNameParts parts = ::splitFileName(name);
    QCOMPARE(parts.baseName, base);
    QCOMPARE(parts.extension, ext);
}

void TestOptions::pathBelowRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("below");
    QTest::newRow("child") << "/a/b" << "/a" << true;
    QTest::newRow("grandchild") << "/a/b/c.jpg" << "/a" << true;
    // Containment is strict: a path is not below itself.
    QTest::newRow("the root itself") << "/a" << "/a" << false;
    // "/ab/c" starts with the text "/a" but is not inside it, so the check must see a separator
    // after the root.
    QTest::newRow("sibling sharing a prefix") << "/ab/c" << "/a" << false;
    QTest::newRow("parent") << "/a" << "/a/b" << false;
    // With "/" as the root, every other absolute path is below it.
    QTest::newRow("below the file-system root") << "/a" << "/" << true;
    QTest::newRow("the file-system root itself") << "/" << "/" << false;
}

void TestOptions::pathBelowRoot()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, below);
    QCOMPARE(isPathBelow(path, root), below);
}

// Builds a preset whose every stored option differs from its default, so tests can tell a
// preserved field from a defaulted one.
static OptionsPreset unusualPreset()
{
    OptionsPreset p;
    // Quotes and a non-ASCII character exercise JSON escaping and UTF-8 encoding of the name.
    p.name = QStringLiteral("Trip \"2024\" ✈");
    p.options.dryRun = false;
    p.options.moveOriginalsWhenReliable = true;
    p.options.parseMonthWords = false;
    p.options.parseNameDates = false;
    p.options.useExifToolForImages = false;
    p.options.useExifToolForVideo = false;
    p.options.conflictPolicy = ConflictPolicy::overwrite;
    p.options.computeHashForDuplicates = false;
    p.options.namingStyle = NamingStyle::custom;
    p.options.customFormat = QStringLiteral("{YYYY}/{original}.{ext}");
    p.options.syncFSDates = true;
    p.options.duplicateAction = DuplicateAction::moveToBin;
    p.options.usePerceptualHash = true;
    // 12 differs from the default threshold of 4.
    p.options.perceptualHashThreshold = 12;
    p.options.verifyAfterCopy = false;
    p.options.keepRawJpegPairs = false;
    p.options.moveSidecars = false;
    p.options.includeImages = false;
    p.options.includeVideos = false;
    p.options.includeOther = true;
    p.options.convertHEICToJPEG = true;
    p.options.stripGPS = true;
    p.options.stripAllMetadata = true;
    return p;
}

void TestOptions::presetRoundTrip()
{
    const OptionsPreset p = unusualPreset();
    const QJsonObject json = p.toJson();
    // 25 keys: the id, the name and the 23 option fields that unusualPreset sets.
    QCOMPARE(json.size(), 25);
    // The id is written upper-case without braces.
    QCOMPARE(json.value("id").toString(), p.id.toString(QUuid::WithoutBraces).toUpper());
    QCOMPARE(json.value("conflictPolicy").toString(), QStringLiteral("Overwrite"));
    QCOMPARE(json.value("duplicateAction").toString(), QStringLiteral("Move to _Duplicates"));

    // Encodes a two-entry list, the second all defaults, and decodes it again; an empty result
    // would mean the whole list failed.
    const auto list = decodePresetList(encodePresetList({p, OptionsPreset()}));
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    // Field by field through the JSON form: every one of the 25 survives.
    QCOMPARE(list->at(0).toJson(), json);
    QCOMPARE(list->at(0).id, p.id);
    // The encoded list is compact, with no line breaks.
    QVERIFY(!encodePresetList({p}).contains('\n'));
}

// resumeFromManifest and storageIsNetwork are not kept by a preset, so after fromOptions and
// makeOptions they are back to false, while stored fields such as stripGPS and a threshold of 9
// survive.
void TestOptions::presetMakeOptionsDropsRunOnlyFields()
{
    Options running;
    running.resumeFromManifest = true;
    running.storageIsNetwork = true;
    running.stripGPS = true;
    running.perceptualHashThreshold = 9;
    const Options made = OptionsPreset::fromOptions(QStringLiteral("x"), running).makeOptions();
    QCOMPARE(made.resumeFromManifest, false);
    QCOMPARE(made.storageIsNetwork, false);
    QCOMPARE(made.stripGPS, true);
    QCOMPARE(made.perceptualHashThreshold, 9);

    // makeOptions also carries non-default stored values, not just the defaults.
    const Options fromUnusual = unusualPreset().makeOptions();
    QCOMPARE(fromUnusual.namingStyle, NamingStyle::custom);
    QCOMPARE(fromUnusual.includeOther, true);
    QCOMPARE(fromUnusual.dryRun, false);
}

void TestOptions::rejectedPresets_data()
{
    QTest::addColumn<QString>("key");
    // Undefined removes the key; any other value replaces the valid value in its place.
    QTest::addColumn<QJsonValue>("value"); // Undefined removes the key
    QTest::newRow("missing id") << "id" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("missing stripAllMetadata") << "stripAllMetadata" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("id not a uuid") << "id" << QJsonValue("not-a-uuid");
    // Each field needs its exact JSON type, so a bool written as a string or a number is refused.
    QTest::newRow("bool as string") << "dryRun" << QJsonValue("true");
    QTest::newRow("bool as number") << "stripGPS" << QJsonValue(1);
    QTest::newRow("threshold as string") << "perceptualHashThreshold" << QJsonValue("4");
    // The threshold must be a whole number, so 4.5 is refused even though it is numeric.
    QTest::newRow("threshold not whole") << "perceptualHashThreshold" << QJsonValue(4.5);
    // Choice texts must match their stored form exactly: "Rename" is valid, "rename" is not.
    QTest::newRow("policy wrong case") << "conflictPolicy" << QJsonValue("rename");
    // "Recommended" is the display name, and the stored form is "recommended", so it is refused.
    QTest::newRow("style unknown") << "namingStyle" << QJsonValue("Recommended");
    QTest::newRow("action unknown") << "duplicateAction" << QJsonValue("Delete");
    QTest::newRow("name null") << "name" << QJsonValue(QJsonValue::Null);
    QTest::newRow("format number") << "customFormat" << QJsonValue(3);
}

void TestOptions::rejectedPresets()
{
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    // Starts from a valid preset so that only the one edited key can make it invalid.
    QJsonObject bad = unusualPreset().toJson();
    if (value.isUndefined())
        bad.remove(key);
    else
        bad.insert(key, value);
    QVERIFY(!OptionsPreset::fromJson(bad));
    // One bad preset fails the whole list.
    const QJsonArray list{OptionsPreset().toJson(), bad};
    QVERIFY(!decodePresetList(QJsonDocument(list).toJson()));
}

void TestOptions::renameRuleRoundTrip()
{
    FolderRenameRule r;
    r.matchText = QStringLiteral("Hawaii");
    r.replacement = QStringLiteral("Honeymoon");
    r.isEnabled = false;
    // isEnabled is set to false, which the round trip must keep.
    const auto back = FolderRenameRule::fromJson(r.toJson());
    QVERIFY(back);
    QCOMPARE(back->id, r.id);
    QCOMPARE(back->matchText, r.matchText);
    QCOMPARE(back->replacement, r.replacement);
    QCOMPARE(back->isEnabled, false);
    QJsonObject missing = r.toJson();
    missing.remove("isEnabled");
    // A missing isEnabled is refused rather than filled in.
    QVERIFY(!FolderRenameRule::fromJson(missing));
}

void TestOptions::setOptionField_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Booleans take only "true" and "false", so "no" is refused.
    QTest::newRow("bool") << "dryRun" << "false" << true;
    QTest::newRow("bool bad") << "dryRun" << "no" << false;
    QTest::newRow("policy") << "conflictPolicy" << "Skip" << true;
    // Field values use the same case-sensitive texts as the stored forms.
    QTest::newRow("policy lower-case") << "conflictPolicy" << "skip" << false;
    QTest::newRow("style") << "namingStyle" << "archival" << true;
    QTest::newRow("threshold") << "perceptualHashThreshold" << "7" << true;
    QTest::newRow("threshold bad") << "perceptualHashThreshold" << "seven" << false;
    // A name that matches no option field is refused.
    QTest::newRow("unknown field") << "colour" << "red" << false;
}

void TestOptions::setOptionField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    Options o;
    // The leading :: picks the free function, because this test slot has the same name.
    QCOMPARE(::setOptionField(o, field, value), accepted);
    // A refused value must leave the options as they were, at least for the two fields checked.
    if (!accepted) {
        QCOMPARE(o.dryRun, Options().dryRun);
        QCOMPARE(o.conflictPolicy, Options().conflictPolicy);
    }
}

void TestOptions::presetStoredBytes()
{
    // The stored preset list is read back by earlier versions: its bytes stay.
    OptionsPreset p;
    // A fixed id keeps the expected bytes deterministic.
    p.id = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    p.name = QStringLiteral("Trip \"2024\" ✈");
    // Compact JSON with keys in sorted order, embedded quotes escaped, and the non-ASCII character
    // written as raw UTF-8 rather than escaped.
    const QByteArray expected = QStringLiteral(
        "[{\"computeHashForDuplicates\":true,\"conflictPolicy\":\"Rename\",\"convertHEICToJPEG\":false,"
        "\"customFormat\":\"{YYYY}/{MM} - {Month}/{Event}/{YYYY}-{MM}-{DD}_{HH}{mm}{ss}_{original}.{ext}\","
        "\"dryRun\":true,\"duplicateAction\":\"Log Only\",\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\","
        "\"includeImages\":true,\"includeOther\":false,\"includeVideos\":true,\"keepRawJpegPairs\":true,"
        "\"moveOriginalsWhenReliable\":false,\"moveSidecars\":true,\"name\":\"Trip \\\"2024\\\" ✈\","
        "\"namingStyle\":\"recommended\",\"parseMonthWords\":true,\"parseNameDates\":true,"
        "\"perceptualHashThreshold\":4,\"stripAllMetadata\":false,\"stripGPS\":false,\"syncFSDates\":false,"
        "\"useExifToolForImages\":true,\"useExifToolForVideo\":true,\"usePerceptualHash\":false,"
        "\"verifyAfterCopy\":true}]").toUtf8();
    QCOMPARE(encodePresetList({p}), expected);
}

void TestOptions::everyFieldRowReachesItsOwnField()
{
    // Setting one row to another value changes that field's text and no other.
    QSet<QString> names;
    // For each row, pick a value that differs from the default, set it, and compare every row's
    // text before and after.
    for (const OptionField &field : optionFields()) {
        names.insert(QString::fromLatin1(field.name));
        const Options before;
        const QString old = optionText(before, field);
        QString other;
        switch (field.type()) {
        // Booleans are flipped.
        case OptionType::boolean: other = old == "true" ? "false" : "true"; break;
        // 17 differs from the default threshold of 4.
        case OptionType::integer: other = "17"; break;
        case OptionType::text: other = "{YYYY}/{original}.{ext}"; break;
        default: {
            const QStringList texts = ::choiceTexts(field.type());
            // Choices take the first text unless that is already the current one, then the last:
            // conflictPolicy starts at "Rename", so "Skip" is set.
            other = texts.first() == old ? texts.last() : texts.first();
        }
        }
        Options after = before;
        QVERIFY2(setOptionText(after, field, other), field.name);
        for (const OptionField &each : optionFields()) {
            const bool same = optionText(after, each) == optionText(before, each);
            // Rows are compared by address, so exactly the changed row must differ and every other
            // row must read the same.
            QVERIFY2(same == (&each != &field), qPrintable(QString::fromLatin1(field.name) + " / " + each.name));
        }
        // Looking up a row by its name must return that same row object.
        QCOMPARE(findOptionField(QString::fromLatin1(field.name)), &field);
    }
    // 25 distinct names, so no two rows share a name.
    QCOMPARE(names.size(), 25);
}

// Builds main on a non-GUI application object and runs every test slot.
QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"
