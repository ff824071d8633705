// File work started from the windows (the estimate's walk, the plan export,
// a file's details) runs while every thread of Qt's global pool, which Qt's
// own painting waits on, is held: none of it may queue behind painting.

#include "DuplicateViewerSheet.h"
#include "EXIFViewerSheet.h"
#include "EngineTestAccess.h"
#include "OrganizerEngine.h"
#include "Records.h"
#include "ToolbarSection.h"

#include <QFile>
#include <QFuture>
#include <QSemaphore>
#include <QShowEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Starts one piece of file work in `dir`; the returned test says whether it
// has finished. Whatever must live until then is kept in `keep`.
using Start = std::function<std::function<bool()>(const QString &dir, std::shared_ptr<QObject> &keep)>;

std::function<bool()> estimate(const QString &dir, std::shared_ptr<QObject> &keep)
{
    auto engine = std::make_shared<OrganizerEngine>();
    keep = engine;
    const QFuture<OrganizerEngine::RunEstimate> future = engine->estimateRun({dir}, Options{});
    return [future] { return future.isFinished(); };
}

std::function<bool()> planExport(const QString &dir, std::shared_ptr<QObject> &)
{
    PlanRow row;
    row.source = dir + QStringLiteral("/a.jpg");
    row.destination = dir + QStringLiteral("/out/a.jpg");
    const QFuture<bool> future = ToolbarSection::writePlanCsvInBackground({row}, dir + QStringLiteral("/plan.csv"));
    return [future] { return future.isFinished(); };
}

std::function<bool()> fileDetails(const QString &dir, std::shared_ptr<QObject> &keep)
{
    PlanRow row;
    row.source = dir + QStringLiteral("/a.jpg");
    auto sheet = std::make_shared<EXIFViewerSheet>(row, nullptr);
    sheet->setGeocoder([](double, double) { return GeoAnswer(QList<GeoItem>{}); });
    auto applied = std::make_shared<bool>(false);
    QObject::connect(sheet.get(), &EXIFViewerSheet::exifLoadApplied, [applied] { *applied = true; });
    // The load starts as the sheet is shown; the event is sent by hand,
    // since painting itself would wait for the held pool.
    QShowEvent shown;
    QCoreApplication::sendEvent(sheet.get(), &shown);
    keep = sheet;
    return [applied] { return *applied; };
}

std::function<bool()> duplicateDetails(const QString &dir, std::shared_ptr<QObject> &keep)
{
    auto engine = std::make_shared<OrganizerEngine>();
    const QString photo = dir + QStringLiteral("/a.jpg");
    published(*engine).setDuplicateGroups({DuplicateGroup{photo, {photo}}});
    auto sheet = std::make_shared<DuplicateViewerSheet>(engine.get(), nullptr);
    // The sheet goes before its engine.
    auto both = std::make_shared<QObject>();
    QObject::connect(both.get(), &QObject::destroyed, [engine, sheet]() mutable { sheet.reset(); engine.reset(); });
    keep = both;
    DuplicateFilePanel *panel = sheet->panels().value(0);
    return [panel] { return panel && panel->attributesLoaded(); };
}

} // namespace

Q_DECLARE_METATYPE(Start)

class TestFileWorkPool : public QObject
{
    Q_OBJECT

private slots:
    void runsWhileQtsGlobalPoolIsHeld_data()
    {
        QTest::addColumn<Start>("start");
        QTest::newRow("estimate") << Start(estimate);
        QTest::newRow("plan export") << Start(planExport);
        QTest::newRow("file details") << Start(fileDetails);
        QTest::newRow("duplicate details") << Start(duplicateDetails);
    }

    void runsWhileQtsGlobalPoolIsHeld()
    {
        QFETCH(Start, start);
        QTemporaryDir dir;
        QFile photo(dir.filePath(QStringLiteral("a.jpg")));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        photo.write(QByteArray("\xFF\xD8\xFF\xD9", 4));
        photo.close();

        QThreadPool *global = QThreadPool::globalInstance();
        QSemaphore release;
        QList<QFuture<void>> busy;
        for (int i = 0; i < global->maxThreadCount(); ++i)
            busy.append(QtConcurrent::run(global, [&release] { release.acquire(); }));
        std::shared_ptr<QObject> keep;
        const std::function<bool()> finished = start(dir.path(), keep);
        bool done = false;
        for (int waited = 0; waited < 10000 && !done; waited += 50) {
            QTest::qWait(50);
            done = finished();
        }
        release.release(int(busy.size()));
        for (QFuture<void> &future : busy)
            future.waitForFinished();
        QVERIFY(done);
        QTRY_VERIFY(finished()); // let it end before the folder goes
    }
};

QTEST_MAIN(TestFileWorkPool)
#include "tst_fileworkpool.moc"
