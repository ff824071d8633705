/*
 * Checks the changelog sheet against both the shipped release table and small tables built with
 * release(). listOrder reads the sheet's scroll-area layout back as a list of versions and rules.
 * The other tests inspect child widgets by object name: the badge, the version and category
 * labels, and the close buttons. The last test saves a screenshot of the default sheet.
 */
#include "ChangelogSheet.h"
#include "Color.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// The list's blocks and rules in order: a version for a block, "—" for a rule.
QStringList listOrder(ChangelogSheet &sheet)
{
    QStringList order;
    // Layout items with no widget, such as spacers or stretches, give a null widget() and are
    // skipped below, so only blocks and rules reach the list.
    QWidget *list = sheet.findChild<QScrollArea *>(QStringLiteral("releaseList"))->widget();
    for (int i = 0; i < list->layout()->count(); ++i) {
        QWidget *widget = list->layout()->itemAt(i)->widget();
        if (!widget)
            continue;
        if (widget->objectName() == QLatin1String(ChangelogSheet::ruleName))
            order.append(QStringLiteral("—"));
        else
            order.append(widget->objectName().mid(8));
    }
    return order;
}

// Each call gets a fresh UUID and a date that fits the month pattern in table(). Its one category,
// "Conversion & Privacy", holds a single item.
ChangelogRelease release(const char *version, bool current = false)
{
    return {QUuid::createUuid(), QString::fromLatin1(version), QStringLiteral("March 2026"), current,
            {{QStringLiteral("Conversion & Privacy"), {QStringLiteral("An item")}}}};
}

} // namespace

class TestChangelog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(Theme::ensureFonts()); }

    void table()
    {
        // Pins the shipped table: 32 releases, newest 4.6 first and 1.0 last, with exactly one
        // current release, and that release first.
        const QList<ChangelogRelease> releases = changelogReleases();
        QCOMPARE(releases.size(), 32);
        QCOMPARE(releases.first().version, QStringLiteral("4.6"));
        QCOMPARE(releases.last().version, QStringLiteral("1.0"));
        int categories = 0;
        int items = 0;
        int current = 0;
        const QRegularExpression month(QStringLiteral("^(January|February|March|April|May|June|July|August|"
                                                      "September|October|November|December) \\d{4}$"));
        for (const ChangelogRelease &r : releases) {
            current += r.isCurrent ? 1 : 0;
            QVERIFY2(month.match(r.date).hasMatch(), qPrintable(r.date));
            QSet<QString> titles;
            // Category titles must be unique within a release, and items unique within a category.
            for (const ChangelogChange &change : r.changes) {
                QVERIFY(!titles.contains(change.category));
                titles.insert(change.category);
                // The set drops repeats, so its size equals the list size only when no item
                // appears twice.
                QCOMPARE(QSet<QString>(change.items.begin(), change.items.end()).size(), change.items.size());
                ++categories;
                items += change.items.size();
                for (const QString &item : change.items)
                    QVERIFY2(!item.contains(QStringLiteral("Swift")) && !item.contains(QStringLiteral("macOS")),
                             qPrintable(item));
            }
        }
        QCOMPARE(current, 1);
        QVERIFY(releases.first().isCurrent);
        // These totals are summed over every release, so adding or removing any category or item
        // changes them.
        QCOMPARE(categories, 45);
        QCOMPARE(items, 85);
    }

    void blocksAndRules_data()
    {
        QTest::addColumn<QList<ChangelogRelease>>("releases");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("newest first, none after 1.0")
            << QList<ChangelogRelease>{release("2.0", true), release("1.1"), release("1.0")}
            << QStringList{QStringLiteral("2.0"), QStringLiteral("—"), QStringLiteral("1.1"), QStringLiteral("—"),
                           QStringLiteral("1.0")};
        // Here 1.0 comes first and gets no rule after it, while 0.9 comes last and does. So rule
        // placement follows the version, not the position in the list.
        QTest::newRow("by version, not by place")
            << QList<ChangelogRelease>{release("1.0", true), release("0.9")}
            << QStringList{QStringLiteral("1.0"), QStringLiteral("0.9"), QStringLiteral("—")};
    }

    void blocksAndRules()
    {
        QFETCH(QList<ChangelogRelease>, releases);
        QFETCH(QStringList, order);
        ChangelogSheet sheet(releases, nullptr);
        QCOMPARE(listOrder(sheet), order);
    }

    void currentBlockAndCategories()
    {
        // With no arguments the sheet shows the shipped table, so only the 4.6 block may carry the
        // badge.
        ChangelogSheet sheet;
        const QList<QWidget *> badges = sheet.findChildren<QWidget *>(QStringLiteral("currentBadge"));
        QCOMPARE(badges.size(), 1);
        QCOMPARE(badges.first()->parentWidget()->objectName(), QStringLiteral("release:4.6"));
        for (QLabel *version : sheet.findChildren<QLabel *>(QStringLiteral("version"))) {
            // Only the current version label is drawn in F5C518; every other one uses E8E8E0.
            const bool current = version->text() == QStringLiteral("V 4.6");
            QCOMPARE(version->palette().color(QPalette::WindowText),
                     Color(current ? QStringLiteral("F5C518") : QStringLiteral("E8E8E0")));
        }
        QStringList categories;
        for (QLabel *category : sheet.findChildren<QLabel *>(QStringLiteral("category")))
            categories.append(category->text());
        // Category titles are shown in upper case.
        QVERIFY(categories.contains(QStringLiteral("CONVERSION & PRIVACY")));
    }

    void bothCloseButtonsDismiss()
    {
        ChangelogSheet sheet;
        QSignalSpy dismissed(&sheet, &ChangelogSheet::dismissed);
        // Clicking every kit button must give two dismissals, one per close button; Escape then
        // adds a third.
        for (FlatButton *button : sheet.findChildren<FlatButton *>())
            button->click();
        QCOMPARE(dismissed.count(), 2);
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QCOMPARE(dismissed.count(), 3);
    }

    void screenshot()
    {
        ChangelogSheet sheet;
        sheet.resize(520, 640); // long items wrap at the smallest width
        sheet.show();
        // Lets the show and layout events run before the grab.
        QCoreApplication::processEvents();
        QVERIFY(!Screenshot::save(&sheet, screenshotDir, QStringLiteral("ChangelogSheet")).isEmpty());
    }
};

QTEST_MAIN(TestChangelog)
#include "tst_changelog.moc"
