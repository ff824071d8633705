// The date correction sheet and the EXIF date shift: texts, steppers and
// quick set, what enables APPLY SHIFT, the file walk, ExifTool's arguments
// and outcomes through a stand-in runner, one real shift read back, and a
// sheet closed while its shift goes on.

#include "Animations.h"
#include "DateCorrectionView.h"
#include "ExifDateShift.h"
#include "ExifTool.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <mutex>

using namespace ExifDateShift;

namespace {

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

ToolOutput updatedOutput()
{
    return {true, true, 0, "    1 image files updated\n"};
}

} // namespace

class TestDateCorrection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void shiftDescriptionTexts_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "No change";
        QTest::newRow("5") << 5 << "+5 hours";
        QTest::newRow("1") << 1 << "+1 hour";
        QTest::newRow("24") << 24 << "+1 day";
        QTest::newRow("49") << 49 << "+2 days 1 hour";
        QTest::newRow("-1") << -1 << "-1 hour";
        QTest::newRow("-29") << -29 << "-1 day 5 hours";
        QTest::newRow("1 day -5 h") << 19 << "+19 hours";
    }

    void shiftDescriptionTexts()
    {
        QFETCH(int, hours);
        QFETCH(QString, text);
        QCOMPARE(shiftDescription(hours), text);
    }

    void steppersQuickSetAndBounds()
    {
        QWidget window;
        DateCorrectionView sheet({}, &window);
        sheet.stepDays(1);
        sheet.stepHours(-5);
        QCOMPARE(sheet.totalHours(), 19);
        for (int i = 0; i < 400; ++i)
            sheet.stepDays(1);
        QCOMPARE(sheet.dayOffset(), 365);
        for (int i = 0; i < 50; ++i)
            sheet.stepHours(-1);
        QCOMPARE(sheet.hourOffset(), -23);
        sheet.applyQuickSet(12);
        QCOMPARE(sheet.dayOffset(), 0);
        QCOMPARE(sheet.hourOffset(), 12);
        QCOMPARE(quickSetLabel(-12), QStringLiteral("-12h"));
        QCOMPARE(quickSetLabel(5), QStringLiteral("+5h"));
    }

    void applyShiftEnabledMatrix_data()
    {
        QTest::addColumn<bool>("hasSources");
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("engineBusy");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no shift") << true << 0 << false << false;
        QTest::newRow("shift and sources") << true << 5 << false << true;
        QTest::newRow("no target") << false << 5 << false << false;
        QTest::newRow("a sort is running") << true << 5 << true << false;
    }

    void applyShiftEnabledMatrix()
    {
        QFETCH(bool, hasSources);
        QFETCH(int, hours);
        QFETCH(bool, engineBusy);
        QFETCH(bool, enabled);
        QWidget window;
        DateCorrectionView sheet(hasSources ? QStringList{QDir::tempPath()} : QStringList{}, &window);
        sheet.applyQuickSet(hours);
        sheet.setEngineBusy(engineBusy);
        QCOMPARE(sheet.canApply(), enabled);
    }

    void typedPathIsMadeAbsolute()
    {
        QWidget window;
        DateCorrectionView sheet({QStringLiteral("/a"), QStringLiteral("/b")}, &window);
        QCOMPARE(sheet.sourcesToProcess(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
        sheet.findChild<QLineEdit *>()->setText(QStringLiteral("-x.jpg"));
        const QStringList target = sheet.sourcesToProcess();
        QCOMPARE(target.size(), 1);
        QVERIFY(QFileInfo(target.first()).isAbsolute());
        QVERIFY(target.first().endsWith(QStringLiteral("/-x.jpg")));
    }

    void walkTakesRegularImageFilesOnly()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        touch(dir.filePath(QStringLiteral("sub/B.JPG")));
        touch(dir.filePath(QStringLiteral("sub/clip.mov")));
        touch(dir.filePath(QStringLiteral(".hidden.jpg")));
        touch(dir.filePath(QStringLiteral(".cache/c.jpg")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("x.jpg")));
        touch(dir.filePath(QStringLiteral("x.jpg/inner.png")));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("sub/loop"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("link.jpg"))));

        QStringList found = collectImageFiles({dir.path(), dir.filePath(QStringLiteral("missing"))});
        for (QString &path : found)
            path = QDir(dir.path()).relativeFilePath(path);
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("sub/B.JPG"), QStringLiteral("x.jpg/inner.png")}));
    }

    void argumentsAndOutcomes_data()
    {
        QTest::addColumn<QList<ToolOutput>>("outputs");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("message");
        const ToolOutput unchanged{true, true, 0, "    1 image files unchanged\n"};
        const ToolOutput refused{true, true, 1, "    0 image files updated\n    1 files weren't updated due to errors\n"};
        const ToolOutput timedOut{true, false, -1, {}};
        QTest::newRow("all updated") << QList<ToolOutput>{updatedOutput(), updatedOutput(), updatedOutput()} << 5
                                     << "Done — shifted 3 files by +5 hours";
        QTest::newRow("one file, one hour back") << QList<ToolOutput>{updatedOutput()} << -1
                                                 << "Done — shifted 1 file by -1 hour";
        QTest::newRow("mixed") << QList<ToolOutput>{updatedOutput(), unchanged, refused} << 24
                               << "Shifted 1 of 3 files by +24 hours — 1 unchanged, 1 failed";
        QTest::newRow("timed out") << QList<ToolOutput>{timedOut, updatedOutput(), updatedOutput()} << -29
                                   << "Shifted 2 of 3 files by -29 hours — 1 failed";
    }

    void argumentsAndOutcomes()
    {
        QFETCH(QList<ToolOutput>, outputs);
        QFETCH(int, hours);
        QFETCH(QString, message);
        QTemporaryDir first;
        QTemporaryDir second;
        touch(first.filePath(QStringLiteral("a.jpg")));
        if (outputs.size() > 1)
            touch(first.filePath(QStringLiteral("b.JPG")));
        if (outputs.size() > 2)
            touch(second.filePath(QStringLiteral("c.heic")));
        touch(second.filePath(QStringLiteral("d.mov")));

        QList<QStringList> calls;
        int next = 0;
        Counts counts;
        QList<Progress> progress;
        const bool ran = run(
            {first.path(), second.path()}, hours,
            [&](const QStringList &arguments, int) {
                calls << arguments;
                return outputs.at(next++);
            },
            [&](const Progress &p) { progress << p; }, &counts);
        QVERIFY(ran);
        QCOMPARE(calls.size(), outputs.size());
        for (const QStringList &arguments : calls) {
            QCOMPARE(arguments.size(), 3);
            QCOMPARE(arguments.at(0), QStringLiteral("-AllDates%1=0:0:0 %2:0:0").arg(hours > 0 ? "+" : "-").arg(std::abs(hours)));
            QCOMPARE(arguments.at(1), QStringLiteral("-overwrite_original"));
            QVERIFY(QFileInfo(arguments.at(2)).isAbsolute());
            QVERIFY(!arguments.at(2).endsWith(QStringLiteral(".mov")));
        }
        QVERIFY(calls.first().at(2).startsWith(first.path()));
        QCOMPARE(progress.last().done, int(outputs.size()));
        QCOMPARE(finalMessage(counts, hours), message);
    }

    void refusedWithoutExifTool()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        QWidget window;
        DateCorrectionView sheet({dir.path()}, &window);
        int calls = 0;
        sheet.setRunner([&calls](const QStringList &, int) {
            ++calls;
            return updatedOutput();
        });
        sheet.setExifToolAvailable([] { return false; });
        sheet.applyQuickSet(5);
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.applyShift();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(calls, 0);
        QVERIFY(sheet.statusText().contains(QStringLiteral("ExifTool is not installed")));
        QVERIFY(!sheet.statusText().startsWith(QStringLiteral("Done")));
    }

    void oneShiftAtATimeAndClosingMidRun()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        touch(dir.filePath(QStringLiteral("b.jpg")));
        std::mutex gate;
        gate.lock();
        std::atomic<int> calls{0};
        QWidget holder;
        QWidget *window = &holder;
        QPointer<DateCorrectionView> first = new DateCorrectionView({dir.path()}, window);
        first->setExifToolAvailable([] { return true; });
        first->setRunner([&](const QStringList &, int) {
            std::lock_guard<std::mutex> wait(gate);
            ++calls;
            return updatedOutput();
        });
        first->applyQuickSet(5);
        first->applyShift();
        QTRY_VERIFY(ExifDateShift::isRunning());

        DateCorrectionView second({dir.path()}, window);
        second.setExifToolAvailable([] { return true; });
        second.setRunner([](const QStringList &, int) { return updatedOutput(); });
        second.applyQuickSet(5);
        second.applyShift();
        QVERIFY(second.statusText().contains(QStringLiteral("Another date shift")));

        // The first sheet goes away while its shift is still waiting on a file.
        delete first.data();
        gate.unlock();
        QTRY_VERIFY(!ExifDateShift::isRunning());
        QCOMPARE(calls.load(), 2);
        QCoreApplication::processEvents();
    }

    void realShiftIsReadBack()
    {
        if (!exifToolCommand())
            QSKIP("ExifTool is not installed");
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("shot.jpg"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(photo, "JPEG"));
        QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                       QStringLiteral("-DateTimeOriginal=2020:01:15 10:00:00"), photo});
        Counts counts;
        QVERIFY(run({dir.path()}, 5, runExifToolCapturing, {}, &counts));
        QCOMPARE(counts.updated, 1);
        QProcess read;
        read.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-DateTimeOriginal"), photo});
        QVERIFY(read.waitForFinished());
        QCOMPARE(QString::fromUtf8(read.readAllStandardOutput()).trimmed(), QStringLiteral("2020:01:15 15:00:00"));
    }

    void screenshot()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        QWidget window;
        DateCorrectionView sheet({dir.path(), QStringLiteral("/media/anna/EOS_DIGITAL/DCIM"),
                                  QStringLiteral("/home/anna/Pictures/Trips"), QStringLiteral("/srv/photos")},
                                 &window);
        sheet.applyQuickSet(-5);
        QTRY_COMPARE(sheet.fileCount(), 1);
        sheet.resize(DateCorrectionView::minimumSheetSize.width() + 40, 640);
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("DateCorrectionView")).isEmpty());
    }
};

QTEST_MAIN(TestDateCorrection)
#include "tst_datecorrection.moc"
