/*
 * Tests a settings store kept in an INI file. Each test gets a fresh temporary folder through init
 * and builds a SettingsStore over settings.ini inside it. Some tests seed the file through a plain
 * QSettings before building the store; others write through the store and read the file back with
 * a second QSettings. Reads are checked against the defaults, against choice lists that fall back
 * to their default on text they do not list, and against the run Options the store derives,
 * compared field by field through optionFields and optionText.
 */
#include "SettingsStore.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void firstLaunchReadsDefaults();
    void storedChoiceTexts_data();
    void storedChoiceTexts();
    void malformedStoredValuesReadAsDefault_data();
    void malformedStoredValuesReadAsDefault();
    void writesAreStoredAtOnceAndSignalled();
    void everyOptionSettingFeedsItsField();

private:
    // Points into whichever temporary folder init made last, so the path changes for every test
    // and data row.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    // Replacing it drops the previous temporary folder together with its settings.ini, which is
    // how a test starts again from no stored values.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// QTest calls init before each test function and each data row, so every row starts with no
// settings file.
void TestSettingsStore::init() { m_dir = std::make_unique<QTemporaryDir>(); }

void TestSettingsStore::firstLaunchReadsDefaults()
{
    // Built over a path where no file exists yet; the check at the end of this test requires that
    // building and reading never create the file.
    const SettingsStore store(iniPath());
    QCOMPARE(store.boolValue(Setting::dryRun), true);
    QCOMPARE(store.textValue(Setting::namingStyle), QStringLiteral("recommended"));
    QCOMPARE(store.textValue(Setting::conflictPolicy), QStringLiteral("Rename"));
    QCOMPARE(store.textValue(Setting::duplicateAction), QStringLiteral("Log Only"));
    QCOMPARE(store.intValue(Setting::pHashThreshold), 4);
    QCOMPARE(store.textValue(Setting::customFormat),
             QStringLiteral("{YYYY}/{MM} - {Month}/{Event}/{YYYY}-{MM}-{DD}_{HH}{mm}{ss}_{original}.{ext}"));
    QCOMPARE(store.boolValue(Setting::includeImages), true);
    QCOMPARE(store.boolValue(Setting::includeVideos), false);
    QCOMPARE(store.boolValue(Setting::includeOther), false);
    QCOMPARE(store.textValue(Setting::destPath), QString());
    QCOMPARE(store.boolValue(Setting::floppyMode), false);

    // The options of a run from empty settings: the run defaults, except that
    // videos are left out.
    Options expected;
    expected.includeVideos = false;
    QVERIFY(store.options() == expected);
    QVERIFY(!QFileInfo::exists(iniPath())); // reading writes nothing
}

void TestSettingsStore::storedChoiceTexts_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reads");
    // The data column holds an int, so each Setting is cast here and cast back with
    // Setting(setting) in the test.
    const int policy = int(Setting::conflictPolicy);
    const int style = int(Setting::namingStyle);
    const int action = int(Setting::duplicateAction);
    QTest::newRow("policy valid") << policy << "Overwrite" << "Overwrite";
    // Matching is case sensitive, and unknown or empty text reads as the default: "overwrite"
    // reads "Rename", not "Overwrite".
    QTest::newRow("policy wrong case") << policy << "overwrite" << "Rename";
    QTest::newRow("policy unknown") << policy << "Replace" << "Rename";
    QTest::newRow("policy empty") << policy << "" << "Rename";
    QTest::newRow("style valid") << style << "cleanDate" << "cleanDate";
    QTest::newRow("style wrong case") << style << "CleanDate" << "recommended";
    QTest::newRow("style display name") << style << "Clean date" << "recommended";
    QTest::newRow("action valid") << action << "Move to _Duplicates" << "Move to _Duplicates";
    QTest::newRow("action wrong case") << action << "log only" << "Log Only";
    QTest::newRow("action unknown") << action << "Delete" << "Log Only";
}

void TestSettingsStore::storedChoiceTexts()
{
    QFETCH(int, setting);
    QFETCH(QString, stored);
    QFETCH(QString, reads);
    {
        // Scoped so that this QSettings is destroyed, writing the value to disk, before the store
        // opens the same file.
        QSettings raw(iniPath(), QSettings::IniFormat);
        raw.setValue(SettingsStore::key(Setting(setting)), stored);
    }
    const SettingsStore store(iniPath());
    QCOMPARE(store.textValue(Setting(setting)), reads);
    // The run options see the same value.
    const Options o = store.options();
    // optionField names, as Latin-1 text, the Options field this setting feeds; the result of
    // findOptionField is dereferenced, so every setting in these rows must have such a field.
    const QString field = QString::fromLatin1(SettingsStore::row(Setting(setting)).optionField);
    QCOMPARE(optionText(o, *findOptionField(field)), reads);
}

void TestSettingsStore::malformedStoredValuesReadAsDefault_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("reads");
    // Text that is not a stored boolean reads as the default rather than being converted: "yes"
    // and "0" both give true, and only a real false reads false.
    QTest::newRow("bool yes") << int(Setting::dryRun) << QVariant("yes") << "true";
    QTest::newRow("bool 0") << int(Setting::includeImages) << QVariant("0") << "true";
    QTest::newRow("bool stored false") << int(Setting::dryRun) << QVariant(false) << "false";
    // "four" and "4.5" are not whole numbers and read as the default 4, while a stored 9 reads 9.
    QTest::newRow("integer text") << int(Setting::pHashThreshold) << QVariant("four") << "4";
    QTest::newRow("integer fraction") << int(Setting::pHashThreshold) << QVariant("4.5") << "4";
    QTest::newRow("integer stored") << int(Setting::pHashThreshold) << QVariant(9) << "9";
}

void TestSettingsStore::malformedStoredValuesReadAsDefault()
{
    QFETCH(int, setting);
    QFETCH(QVariant, stored);
    QFETCH(QString, reads);
    {
        QSettings raw(iniPath(), QSettings::IniFormat);
        raw.setValue(SettingsStore::key(Setting(setting)), stored);
    }
    const SettingsStore store(iniPath());
    const SettingsStore::Row &row = SettingsStore::row(Setting(setting));
    // The value is turned into text so that the boolean and integer rows can share one "reads"
    // column.
    const QString value = row.type == SettingsStore::Type::boolean
        ? (store.boolValue(Setting(setting)) ? QStringLiteral("true") : QStringLiteral("false"))
        : QString::number(store.intValue(Setting(setting)));
    QCOMPARE(value, reads);
}

void TestSettingsStore::writesAreStoredAtOnceAndSignalled()
{
    SettingsStore store(iniPath());
    // The first argument of changed is the stored key, as the checks at spy indices 0 and 1 show.
    QSignalSpy spy(&store, &SettingsStore::changed);
    store.setText(Setting::conflictPolicy, QStringLiteral("Skip"));
    store.setBool(Setting::floppyMode, true);
    store.setInt(Setting::pHashThreshold, 11);
    store.setBytes(Setting::destinationBookmark, QByteArray("/x"));
    // The four writes, one of each kind, each emit changed exactly once.
    QCOMPARE(spy.size(), 4);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("opt_conflictPolicy"));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("secret_floppy_mode"));

    // Another reader of the same file sees every value without any save step.
    QSettings other(iniPath(), QSettings::IniFormat);
    QCOMPARE(other.value("opt_conflictPolicy").toString(), QStringLiteral("Skip"));
    // QSettings writes a bool into INI as the text "true".
    QCOMPARE(other.value("secret_floppy_mode").toString(), QStringLiteral("true"));
    QCOMPARE(other.value("opt_pHashThreshold").toString(), QStringLiteral("11"));

    // Removing a key also emits changed, the fifth signal, and takes the key out of the file at
    // once.
    store.remove(Setting::destinationBookmark);
    QCOMPARE(spy.size(), 5);
    QVERIFY(!QSettings(iniPath(), QSettings::IniFormat).contains("bookmark_dest"));
}

void TestSettingsStore::everyOptionSettingFeedsItsField()
{
    // Each "opt_" key set to a non-default value changes its own field of the
    // run options, and only that one; together they reach all 25 fields.
    QSet<QString> reached;
    for (const SettingsStore::Row &row : SettingsStore::table()) {
        // Rows without an option field are skipped, so the bytes case below fails only if a bytes
        // row claims an option field.
        if (!row.optionField)
            continue;
        // Starts each row from an empty file; the store of the previous row has already been
        // destroyed at the end of its loop turn.
        init();
        SettingsStore store(iniPath());
        const Options before = store.options();
        switch (row.type) {
        case SettingsStore::Type::boolean: store.setBool(row.setting, !row.defaultValue.toBool()); break;
        // The value 23 must differ from every integer default (for example pHashThreshold's 4), or
        // the field would not change.
        case SettingsStore::Type::integer: store.setInt(row.setting, 23); break;
        case SettingsStore::Type::text: store.setText(row.setting, QStringLiteral("{YYYY}/{original}.{ext}")); break;
        // The last choice must differ from the setting's default for the check below to pass.
        case SettingsStore::Type::choice: store.setText(row.setting, row.choices.last()); break;
        case SettingsStore::Type::bytes: QFAIL("bytes feed no option"); break;
        }
        const Options after = store.options();
        for (const OptionField &field : optionFields()) {
            const bool differs = optionText(after, field) != optionText(before, field);
            // Whether a field differs must match whether it is the row's own field: no change at
            // all, or a change to a second field, fails.
            QCOMPARE(differs, QLatin1String(field.name) == QLatin1String(row.optionField));
        }
        reached.insert(QString::fromLatin1(row.optionField));
    }
    QCOMPARE(reached.size(), 25);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
