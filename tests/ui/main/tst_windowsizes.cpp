// The whole main window at every size it allows: no visible control reaches
// past its column or the window, idle, after a dry run of a few hundred files,
// with the ExifTool guide unfolded, with the advanced options and while a run
// counts its files against an estimate. The figures a run reports (its rate,
// the amount processed, its status) are fed in, the widest a user can meet,
// so the result never hangs on how fast the machine ran the dry run; the
// painted labels (the pipeline's steps, the status, the rate) either show
// their whole text or end in "…" with the whole text as tooltip. Also the
// pictures of the whole window.

#include "Animations.h"
#include "CenterColumn.h"
#include "ColumnArea.h"
#include "FlatButton.h"
#include "HeaderBar.h"
#include "ContentView.h"
#include "ElidedLabel.h"
#include "EngineTestAccess.h"
#include "HeldJob.h"
#include "ExifTool.h"
#include "ExifToolNotice.h"
#include "FilePlanList.h"
#include "FilePlanPanel.h"
#include "NamingStylePanel.h"
#include "OrganizerEngine.h"
#include "PipelineView.h"
#include "ProgressPanel.h"
#include "PlanPreviewModel.h"
#include "PlanRowModel.h"
#include "RunActionBar.h"
#include "RunActionButton.h"
#include "RunController.h"
#include "Screenshot.h"
#include "StatusPillView.h"
#include "StatusStripSlot.h"
#include "SummarySection.h"
#include "SettingsStore.h"
#include "ShortenedPath.h"
#include "SourceStore.h"
#include "SourcesColumn.h"
#include "TestPhotos.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "WindowState.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
const QStringList planHeadings{QStringLiteral("SOURCE"), QStringLiteral("DESTINATION"), QStringLiteral("CAMERA"),
                               QStringLiteral("ACTION"), QStringLiteral("DATE RESOLVED")};

QString describe(const QWidget *w)
{
    QString path;
    for (const QWidget *p = w; p && !p->isWindow(); p = p->parentWidget()) {
        QString part = QString::fromLatin1(p->metaObject()->className());
        if (!p->objectName().isEmpty())
            part += QLatin1Char('#') + p->objectName();
        else if (!p->accessibleName().isEmpty())
            part += QStringLiteral("[") + p->accessibleName() + QStringLiteral("]");
        else if (auto *label = qobject_cast<const QLabel *>(p); label && !label->text().isEmpty())
            part += QStringLiteral("'") + label->text().left(30) + QStringLiteral("'");
        path = path.isEmpty() ? part : part + QStringLiteral(" > ") + path;
        if (p != w && path.size() > 200)
            break;
    }
    return path;
}

// Whether `ancestor` is the viewport of a scroll area: what lies below it
// scrolls up and down, but never sideways.
bool isViewport(const QWidget *ancestor)
{
    auto *area = qobject_cast<const QAbstractScrollArea *>(ancestor->parentWidget());
    return area && area->viewport() == ancestor;
}

// Every visible widget of `root` that reaches past one of its ancestors (the
// part that lies outside is cut off), or that is laid out narrower than the
// least it needs (its own content is cut).
QStringList cutControls(QWidget *root)
{
    QStringList found;
    QSet<const QWidget *> cut;
    const QRect window(root->mapToGlobal(QPoint(0, 0)), root->size());
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(root) || w->width() <= 0 || w->height() <= 0)
            continue;
        bool insideCut = false;
        for (QWidget *a = w->parentWidget(); a && a != root; a = a->parentWidget())
            insideCut = insideCut || cut.contains(a);
        if (insideCut)
            continue;
        const QRect own(w->mapToGlobal(QPoint(0, 0)), w->size());
        // Inside a scroll area the content runs on below and above what is
        // shown; sideways it must keep within every ancestor.
        QRect room(window.left(), -1000000, window.width(), 2000000);
        bool scrolls = false;
        for (QWidget *a = w->parentWidget(); a && a != root; a = a->parentWidget()) {
            scrolls = scrolls || isViewport(a);
            const QRect rect(a->mapToGlobal(QPoint(0, 0)), a->size());
            room &= scrolls ? QRect(rect.left(), room.top(), rect.width(), room.height()) : rect;
        }
        if (!scrolls)
            room &= window;
        const QSize least = w->minimumSizeHint();
        if (!room.contains(own) || (least.isValid() && w->width() < least.width()))
            cut.insert(w);
        if (!room.contains(own))
            found.append(QStringLiteral("%1 at %2,%3 %4x%5 outside %6,%7 %8x%9")
                             .arg(describe(w))
                             .arg(own.x() - window.x()).arg(own.y() - window.y()).arg(own.width()).arg(own.height())
                             .arg(room.x() - window.x()).arg(room.y() - window.y()).arg(room.width()).arg(room.height()));
        else if (least.isValid() && w->width() < least.width() && w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored)
            found.append(QStringLiteral("%1 is %2 wide of the %3 it needs").arg(describe(w)).arg(w->width()).arg(least.width()));
    }
    return found;
}

// The widest figures a run can report, and a status longer than its room.
void feedWideFigures(OrganizerEngine &engine)
{
    published(engine).setBytesProcessed(9'999'900'000'000);
    published(engine).setBytesPerSecond(999'999'999);
    published(engine).setStatusText(
        QStringLiteral("Done — 3463 files sorted, 2 duplicates, 8 left out of the sort, 12 failed: see the log"));
}

// Every painted text of the progress panel and every label of `root` that
// is cut: a label whose text is wider than its room and that does not end
// its shown text in "…" with the whole text as tooltip.
QStringList clippedTexts(QWidget *root, ProgressPanel *progress)
{
    QStringList found;
    PipelineView *pipeline = progress->pipeline();
    const QList<PipelineView::StepLook> looks = PipelineView::stepLooks(pipeline->width(), pipeline->height());
    bool pipelineCut = false;
    for (int i = 0; i < looks.size(); ++i) {
        const PipelineView::StepLook &look = looks.at(i);
        const QString whole = PipelineView::stepLabels().at(i);
        if (QFontMetricsF(look.font).horizontalAdvance(look.text) > look.label.width() + 0.5)
            found.append(QStringLiteral("pipeline step %1 '%2' is wider than its %3 pixels")
                             .arg(i + 1).arg(look.text).arg(look.label.width()));
        if (look.text != whole) {
            pipelineCut = true;
            if (!look.text.endsWith(QStringLiteral("…")))
                found.append(QStringLiteral("pipeline step '%1' cut without a sign").arg(look.text));
        }
    }
    if (pipelineCut && pipeline->toolTip().isEmpty())
        found.append(QStringLiteral("pipeline steps cut with no tooltip"));

    if (auto *pill = root->findChild<StatusPillView *>(); pill && pill->isVisibleTo(root)) {
        const QString shown = pill->shownLabel();
        if (shown != pill->label() && (!shown.endsWith(QStringLiteral("…")) || pill->toolTip() != pill->label()))
            found.append(QStringLiteral("status pill cut to '%1' without a sign or tooltip").arg(shown));
    }

    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || label->wordWrap()
            || label->textFormat() == Qt::RichText || label->width() <= 0)
            continue;
        const int room = label->contentsRect().width();
        if (auto *elided = qobject_cast<ElidedLabel *>(label)) {
            const QString shown = elided->elidedText();
            if (label->fontMetrics().horizontalAdvance(shown) > room)
                found.append(QStringLiteral("%1 draws '%2' wider than its %3 pixels").arg(describe(label), shown).arg(room));
            if (shown != label->text() && (!shown.contains(QStringLiteral("…")) || label->toolTip().isEmpty()))
                found.append(QStringLiteral("%1 cut to '%2' without a sign or tooltip").arg(describe(label), shown));
        } else if (label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), 0, label->text()).width() > room) {
            found.append(QStringLiteral("%1 clips '%2' to %3 pixels").arg(describe(label), label->text()).arg(room));
        }
    }
    return found;
}

} // namespace

class TestWindowSizes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nothingIsCutOff_data();
    void nothingIsCutOff();
    void bannerKeepsItsPlace_data();
    void bannerKeepsItsPlace();
    void tabFollowsReadingOrder_data();
    void tabFollowsReadingOrder();

private:
    ContentView *makeView(const QString &source, const QString &dest);
    void dryRun(ContentView *view);
    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_library;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestWindowSizes::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
    overrideExifToolCommand(std::nullopt);

    // A card and a phone's uploads with camera dates, messenger pictures
    // dated by their names, and undated scans.
    const QString card = m_library.filePath(QStringLiteral("Pictures/2019 Lisbon/DCIM/100CANON"));
    for (int i = 0; i < 140; ++i) {
        const QByteArray taken = QStringLiteral("2019:05:%1 %2:%3:%4")
                                     .arg(14 + i / 50).arg(9 + (i % 50) / 6, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0')).arg((i * 7) % 60, 2, 10, QLatin1Char('0'))
                                     .toLatin1();
        QVERIFY(TestPhotos::writePhoto(card + QStringLiteral("/IMG_%1.JPG").arg(4810 + i, 4, 10, QLatin1Char('0')),
                                       i * 11, "Canon", "Canon EOS R6", taken));
    }
    const QString phone = m_library.filePath(QStringLiteral("Pictures/Camera Uploads"));
    for (int i = 0; i < 110; ++i) {
        const QString stamp = QStringLiteral("202107%1_%2%3%4").arg(3 + i / 40, 2, 10, QLatin1Char('0'))
                                  .arg(10 + (i % 40) / 4, 2, 10, QLatin1Char('0'))
                                  .arg((i * 3) % 60, 2, 10, QLatin1Char('0')).arg((i * 13) % 60, 2, 10, QLatin1Char('0'));
        const QByteArray taken = (stamp.left(4) + QLatin1Char(':') + stamp.mid(4, 2) + QLatin1Char(':')
                                  + stamp.mid(6, 2) + QLatin1Char(' ') + stamp.mid(9, 2) + QLatin1Char(':')
                                  + stamp.mid(11, 2) + QLatin1Char(':') + stamp.mid(13, 2)).toLatin1();
        QVERIFY(TestPhotos::writePhoto(phone + QStringLiteral("/PXL_") + stamp + QStringLiteral(".jpg"), 200 + i * 3,
                                       "Google", "Pixel 7", taken));
    }
    const QString messenger = m_library.filePath(QStringLiteral("Pictures/WhatsApp Images"));
    for (int i = 0; i < 40; ++i)
        QVERIFY(TestPhotos::writePhoto(messenger + QStringLiteral("/IMG-20220110-WA%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                                       90 + i * 5));
    const QString scans = m_library.filePath(QStringLiteral("Pictures/Scans from grandma"));
    for (int i = 0; i < 30; ++i)
        QVERIFY(TestPhotos::writePhoto(scans + QStringLiteral("/scan %1.jpg").arg(i + 1, 3, 10, QLatin1Char('0')), 30 + i * 4));
}

void TestWindowSizes::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
}

void TestWindowSizes::cleanup()
{
    m_view.reset();
    m_engine.reset();
}

ContentView *TestWindowSizes::makeView(const QString &source, const QString &dest)
{
    auto *settings = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    settings->setBool(Setting::hasCompletedWizard, true);
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
    m_view->sources()->addSource(source);
    m_view->settings()->setText(Setting::destPath, dest);
    return m_view.get();
}

// A dry run of the library that would move the well-dated photos and leave
// the undated scans where they are.
void TestWindowSizes::dryRun(ContentView *view)
{
    view->settings()->setBool(Setting::moveOriginals, true);
    view->context().runs->startDryRun();
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 60000);
    QCOMPARE(m_engine->previewRows().size(), 320);
}

void TestWindowSizes::nothingIsCutOff_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("picture");
    for (const QSize size : {QSize(900, 600), QSize(1024, 700), QSize(1280, 860), QSize(1600, 1000)}) {
        const QString name = QStringLiteral("MainWindow_%1x%2").arg(size.width()).arg(size.height());
        for (const char *state : {"idle", "notice", "advanced", "dry run", "counting"}) {
            QString picture;
            if (qstrcmp(state, "idle") == 0)
                picture = name;
            else if (qstrcmp(state, "notice") == 0 && size == QSize(900, 600))
                picture = name + QStringLiteral("_notice");
            else if (qstrcmp(state, "dry run") == 0 && size.width() >= 1280)
                picture = name + QStringLiteral("_plan");
            else if (qstrcmp(state, "dry run") == 0 && size == QSize(900, 600))
                picture = name + QStringLiteral("_afterRun");
            const QByteArray row = name.mid(11).toLatin1() + ' ' + state;
            QTest::newRow(row.constData()) << size << QString::fromLatin1(state) << picture;
        }
    }
}

void TestWindowSizes::nothingIsCutOff()
{
    QFETCH(QSize, size);
    QFETCH(QString, state);
    QFETCH(QString, picture);
    ContentView *view = makeView(m_library.filePath(QStringLiteral("Pictures")), m_dir->filePath(QStringLiteral("Sorted Photos")));
    QDir().mkpath(m_dir->filePath(QStringLiteral("Sorted Photos")));
    if (state == QLatin1String("notice"))
        view->state()->setFlag(WindowState::Flag::showExifToolGuide, true);
    if (state == QLatin1String("advanced"))
        view->settings()->setBool(Setting::showAdvancedOptions, true);
    view->resize(size);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    if (state == QLatin1String("notice")) {
        // Scrolled to, as a user reading the guide would.
        auto *scroll = view->sourcesColumn()->findChild<QScrollArea *>();
        QWidget *notice = view->sourcesColumn()->exifToolNotice();
        QTRY_VERIFY(notice->isVisible() && notice->height() > 100);
        scroll->ensureWidgetVisible(notice, 0, 0);
    }
    if (state == QLatin1String("dry run")) {
        dryRun(view);
        // The plan where camera photos meet the undated scans left in place.
        FilePlanPanel *plan = view->centerColumn()->filePlanPanel();
        const QList<PlanRow> rows = m_engine->previewRows();
        const auto skip = std::find_if(rows.cbegin(), rows.cend(),
                                       [](const PlanRow &r) { return r.action.startsWith(QLatin1String("SKIP")); });
        QVERIFY(skip != rows.cend());
        plan->list()->scrollTo(plan->model()->index(int(qMax<qsizetype>(0, skip - rows.cbegin() - 2))),
                               QAbstractItemView::PositionAtTop);
    }
    if (state == QLatin1String("dry run") || state == QLatin1String("counting"))
        feedWideFigures(*m_engine);
    std::unique_ptr<HeldJob> job;
    if (state == QLatin1String("counting")) {
        // A run 1900 files into an estimate of 3440, with a clean integrity
        // check.
        view->state()->setEstimate(RunEstimate{3440, qint64(12.6e9), 4210});
        job = std::make_unique<HeldJob>(*m_engine, [](JobContext &c) {
            c.postStatus(QStringLiteral("1900 of 3440 — ETA 2m 05s"));
        });
        QList<PlanRow> rows;
        for (int i = 0; i < 1900; ++i) {
            PlanRow row;
            row.source = QStringLiteral("/home/anna/Pictures/DCIM/IMG_%1.JPG").arg(i);
            row.destination = QStringLiteral("/media/anna/Archive/2019/05 - May/IMG_%1.JPG").arg(i);
            row.action = QStringLiteral("COPY->") + row.destination;
            row.resolvedDate = QStringLiteral("2019-05-14 10:11:12");
            row.cameraModel = QStringLiteral("Canon EOS R6");
            rows.append(row);
        }
        published(*m_engine).appendPreviewRows(rows);
        IntegrityReport report;
        report.totalScanned = 3440;
        published(*m_engine).setIntegrityReport(report);
        published(*m_engine).setProgress(1900.0 / 3440);
        feedWideFigures(*m_engine);
    }
    // The window keeps the size of the screen it was made for, whatever the
    // figures it shows.
    QCOMPARE(view->size(), size);
    // The layouts settle over a few turns of the event loop, which take
    // longer on a busy machine: wait for them (a control that stays cut
    // fails once the guard's time is up).
    QStringList cut;
    QTRY_VERIFY2((cut = cutControls(view)).isEmpty(), qPrintable(QLatin1Char('\n') + cut.join(QLatin1Char('\n'))));
    QCOMPARE(view->size(), size);
    ProgressPanel *progress = view->centerColumn()->progressPanel();
    const QStringList clipped = clippedTexts(view, progress);
    QVERIFY2(clipped.isEmpty(), qPrintable(QLatin1Char('\n') + clipped.join(QLatin1Char('\n'))));
    if (state == QLatin1String("dry run") || state == QLatin1String("counting")) {
        // The widest figures show whole; the long status ends in "…" and is
        // read whole by a screen reader.
        for (QLabel *figure : {progress->rateLabel(), progress->amountLabel()}) {
            QVERIFY(figure->isVisibleTo(view));
            QCOMPARE(static_cast<ElidedLabel *>(figure)->elidedText(), figure->text());
        }
        auto *status = static_cast<ElidedLabel *>(progress->statusLabel());
        QVERIFY2(status->elidedText().endsWith(QStringLiteral("…")), qPrintable(status->elidedText()));
        QCOMPARE(status->accessibleName(), m_engine->statusText());
        QVERIFY(status->toolTip().contains(QStringLiteral("12 failed: see the log")));
    }
    if (state == QLatin1String("dry run")) {
        // Every heading of the plan shows a few characters at least, none
        // over another (the narrow columns had none left).
        QList<QRect> headings;
        for (ElidedLabel *label : view->centerColumn()->filePlanPanel()->findChildren<ElidedLabel *>()) {
            if (!planHeadings.contains(label->text()) || !label->isVisibleTo(view))
                continue;
            const QRect at(label->mapTo(view, QPoint(0, 0)), label->size());
            QVERIFY2(at.width() >= label->fontMetrics().horizontalAdvance(QStringLiteral("MMM…")), qPrintable(label->text()));
            for (const QRect &other : std::as_const(headings))
                QVERIFY2(!other.intersects(at), qPrintable(label->text()));
            headings.append(at);
        }
        QCOMPARE(headings.size(), planHeadings.size());

        // Each row in sight reads as the dated folders its file goes into,
        // year and month whole and the event folder whole or cut in its
        // middle, before any of its name. (The month and event once stayed
        // hidden even in the largest window.)
        FilePlanList *list = view->centerColumn()->filePlanPanel()->list();
        const QList<QRect> columns = FilePlanRow::columnRects(
            QRect(0, 0, list->viewport()->width(), FilePlanRow::rowHeight()), list->rowDelegate()->columnContent());
        int withEvent = 0;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            if (!list->viewport()->rect().intersects(list->visualRect(index)))
                continue;
            const PlanRow row = index.data(PlanRowModel::RowRole).value<PlanRow>();
            const QString folders = datedFolders(row.destination);
            if (folders.isEmpty())
                continue;
            const QString shown = FilePlanRow::shownTexts(row, columns).at(1);
            const QStringList want = folders.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            const QStringList got = shown.split(QLatin1Char('/'));
            QVERIFY2(got.size() == want.size() + 1, qPrintable(shown + QStringLiteral(" of ") + row.destination));
            for (qsizetype i = 0; i < want.size(); ++i) {
                const QString &piece = got.at(i);
                const bool whole = piece == want.at(i);
                const bool middleCut = i >= 2 && piece.count(QStringLiteral("…")) == 1 && piece.size() > 3
                                       && want.at(i).startsWith(piece.section(QStringLiteral("…"), 0, 0))
                                       && want.at(i).endsWith(piece.section(QStringLiteral("…"), 1));
                QVERIFY2(whole || middleCut, qPrintable(shown + QStringLiteral(" of ") + row.destination));
            }
            // In the default window and larger, the folders are whole.
            if (size.width() >= 1280)
                QVERIFY2(shown.startsWith(folders), qPrintable(shown + QStringLiteral(" of ") + row.destination));
            withEvent += want.size() >= 3 ? 1 : 0;
        }
        QVERIFY(withEvent > 0);
    }
    if (!picture.isEmpty()) {
        // Thumbnails arrive from worker threads.
        QTRY_COMPARE_WITH_TIMEOUT(ThumbnailCache::shared().decodesPending(), 0, 10000);
        QTest::qWait(100);
        QVERIFY(!Screenshot::save(view, screenshotDir, picture).isEmpty());
    }
}

void TestWindowSizes::bannerKeepsItsPlace_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<IntegrityReport>("report");
    QTest::addColumn<int>("verifyFailures");
    IntegrityReport passed;
    passed.totalScanned = 320;
    IntegrityReport full = passed;
    full.insufficientSpace = true;
    for (const QSize size : {QSize(900, 600), QSize(1280, 860)}) {
        const QByteArray name = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow((name + " integrity passed").constData()) << size << passed << 0;
        QTest::newRow((name + " not enough space").constData()) << size << full << 0;
        QTest::newRow((name + " verification failures").constData()) << size << passed << 3;
    }
}

void TestWindowSizes::bannerKeepsItsPlace()
{
    // A banner appears in a place kept for it: nothing below it moves (the
    // naming tabs moved 30 pixels under the pointer).
    QFETCH(QSize, size);
    QFETCH(IntegrityReport, report);
    QFETCH(int, verifyFailures);
    ContentView *view = makeView(m_library.filePath(QStringLiteral("Pictures")), m_dir->path());
    view->resize(size);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QWidget *naming = view->centerColumn()->namingStylePanel();
    QWidget *banner = view->centerColumn()->summarySection()->bannerBox();
    QVERIFY(!banner->isVisible());
    const QPoint before = naming->mapTo(view, QPoint(0, 0));

    published(*m_engine).setIntegrityReport(report);
    for (int i = 0; i < verifyFailures; ++i)
        published(*m_engine).incrementVerifyFailures();
    QTRY_VERIFY(banner->isVisible());
    QTest::qWait(50);
    QCOMPARE(naming->mapTo(view, QPoint(0, 0)), before);
    const QStringList cut = cutControls(view);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void TestWindowSizes::tabFollowsReadingOrder_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("900x600") << QSize(900, 600);
    QTest::newRow("1280x860") << QSize(1280, 860);
}

void TestWindowSizes::tabFollowsReadingOrder()
{
    // From the window's start Tab reaches the header's two controls, then
    // the run buttons; then each column from top to bottom and left to right
    // along a line, and the status strip; every control reached is in sight.
    // Shift+Tab walks the same way back.
    QFETCH(QSize, size);
    ContentView *view = makeView(m_library.filePath(QStringLiteral("Pictures")), m_dir->path());
    view->resize(size);
    view->show();
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    view->setFocus();
    QList<QWidget *> reached;
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (reached.contains(focus))
            break;
        reached.append(focus);
        // In sight: inside the visible part of every scroll area around it.
        for (QWidget *p = focus->parentWidget(); p; p = p->parentWidget()) {
            if (!isViewport(p))
                continue;
            const QRect shown(p->mapToGlobal(QPoint(0, 0)), p->size());
            QVERIFY2(shown.contains(QRect(focus->mapToGlobal(QPoint(0, 0)), focus->size())), qPrintable(describe(focus)));
        }
    }
    QCOMPARE(reached.at(0), static_cast<QWidget *>(view->headerBar()->versionBox()));
    QCOMPARE(reached.at(1), static_cast<QWidget *>(view->headerBar()->helpButton()));
    RunActionBar *runs = view->centerColumn()->runActionBar();
    QCOMPARE(reached.at(2), static_cast<QWidget *>(runs->dryRunButton()));
    QCOMPARE(reached.at(3), static_cast<QWidget *>(runs->sortButton()));
    QCOMPARE(reached, view->tabStops());

    ColumnArea *columns = view->columnArea();
    const QList<QWidget *> regions{view->headerBar(), runs, columns->leftColumn(), columns->centreColumn(),
                                   columns->rightColumn(), view->statusStripSlot()};
    const auto regionOf = [&](QWidget *w) {
        for (qsizetype r = 0; r < regions.size(); ++r)
            if (regions.at(r)->isAncestorOf(w) && !(r == 3 && runs->isAncestorOf(w)))
                return r;
        return qsizetype(-1);
    };
    for (qsizetype i = 0; i < reached.size(); ++i) {
        QWidget *w = reached.at(i);
        const qsizetype region = regionOf(w);
        QVERIFY2(region >= 0, qPrintable(describe(w)));
        if (i == 0)
            continue;
        QWidget *before = reached.at(i - 1);
        const qsizetype previousRegion = regionOf(before);
        QVERIFY2(region >= previousRegion, qPrintable(describe(w)));
        if (region != previousRegion)
            continue;
        // Never back up the column past the line it stands on.
        const QWidget *root = regions.at(region);
        const QRect a(before->mapTo(root, QPoint(0, 0)), before->size());
        const QRect b(w->mapTo(root, QPoint(0, 0)), w->size());
        const bool sameLine = b.center().y() <= a.bottom() && a.center().y() <= b.bottom();
        QVERIFY2(sameLine ? b.left() > a.left() : b.top() > a.top(), qPrintable(describe(before) + QStringLiteral(" then ") + describe(w)));
    }

    // Back: Shift+Tab from the first control reaches the last, then the one
    // before it.
    reached.first()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), reached.last());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), reached.at(reached.size() - 2));
}

QTEST_MAIN(TestWindowSizes)
#include "tst_windowsizes.moc"
