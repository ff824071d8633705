// Duplicate actions in whole runs through the headless driver: an older,
// unrelated file that sits on a duplicate's planned path is never moved or
// deleted, whatever the conflict policy; a duplicate the run itself placed is.

#include "TestFiles.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Relative path -> content of every file below `root`, reports in the root
// left out.
QMap<QString, QByteArray> filesBelow(const QString &root)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (relative.startsWith(QLatin1Char('_')) && !relative.contains(QLatin1Char('/')))
            continue;
        QFile file(path);
        found.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
    }
    return found;
}

} // namespace

class DuplicatesDriverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void olderFileOnAPlannedPathIsKept_data();
    void olderFileOnAPlannedPathIsKept();
};

void DuplicatesDriverTest::initTestCase()
{
    if (!QFileInfo(driverPath()).isExecutable())
        QSKIP("the headless driver is not built (BRINDELL_BUILD_BENCH off)");
}

void DuplicatesDriverTest::olderFileOnAPlannedPathIsKept_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QString>("action");
    // Files expected in the destination afterwards (relative to the date
    // folder); "_Duplicates/..." is relative to the root.
    QTest::addColumn<QStringList>("expected");
    const QString keeper = QStringLiteral("2021-05-01_101010_IMG_20210501_101010.jpg=photo");
    const QString older = QStringLiteral("2021-05-02_101010_IMG_20210502_101010.jpg=unrelated");
    const QString renamed = QStringLiteral("2021-05-02_101010_IMG_20210502_101010 (1).jpg=photo");
    for (const char *action : {"Move to _Duplicates", "Skip Duplicate"}) {
        // The copy onto the taken name was skipped: nothing of the run's is there.
        QTest::addRow("Skip, %s", action) << "Skip" << action << QStringList{keeper, older};
    }
    // The copy went to a numbered name, which is the run's duplicate; the
    // planned path holds the older file, which stays.
    QTest::addRow("Rename, Move to _Duplicates")
        << "Rename" << "Move to _Duplicates" << QStringList{keeper, older, QStringLiteral("_Duplicates/") + renamed};
    QTest::addRow("Rename, Skip Duplicate") << "Rename" << "Skip Duplicate" << QStringList{keeper, older};
    // The run's copy replaced the older file: now the duplicate is the run's.
    QTest::addRow("Overwrite, Move to _Duplicates")
        << "Overwrite" << "Move to _Duplicates"
        << QStringList{keeper, QStringLiteral("_Duplicates/2021-05-02_101010_IMG_20210502_101010.jpg=photo")};
    QTest::addRow("Overwrite, Skip Duplicate") << "Overwrite" << "Skip Duplicate" << QStringList{keeper};
}

void DuplicatesDriverTest::olderFileOnAPlannedPathIsKept()
{
    QFETCH(QString, policy);
    QFETCH(QString, action);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    // Two identical photos; the later one's destination name is already taken
    // by an older, unrelated file (another camera's picture).
    QVERIFY(writeFile(src + QStringLiteral("/Trip/IMG_20210501_101010.jpg"), "photo"));
    QVERIFY(writeFile(src + QStringLiteral("/Trip/IMG_20210502_101010.jpg"), "photo"));
    const QString folder = QStringLiteral("2021/05 - May/Trip/");
    QVERIFY(writeFile(dest + QLatin1Char('/') + folder + QStringLiteral("2021-05-02_101010_IMG_20210502_101010.jpg"),
                      "unrelated"));

    QProcess process;
    process.start(driverPath(), {QStringLiteral("run"), QStringLiteral("--dest"), dest, QStringLiteral("--set"),
                                 QStringLiteral("dryRun=false"), QStringLiteral("--set"),
                                 QStringLiteral("conflictPolicy=") + policy, QStringLiteral("--set"),
                                 QStringLiteral("duplicateAction=") + action, QStringLiteral("--set"),
                                 QStringLiteral("useExifToolForImages=false"), src});
    QVERIFY(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(output.contains(QStringLiteral("Found 1 duplicate group(s).")), qPrintable(output));

    QMap<QString, QByteArray> wanted;
    for (const QString &item : std::as_const(expected)) {
        const QString path = item.section(QLatin1Char('='), 0, 0);
        wanted.insert(path.startsWith(QLatin1Char('_')) ? path : folder + path, item.section(QLatin1Char('='), 1).toUtf8());
    }
    QCOMPARE(filesBelow(dest), wanted);
}

QTEST_GUILESS_MAIN(DuplicatesDriverTest)
#include "tst_duplicates_driver.moc"
