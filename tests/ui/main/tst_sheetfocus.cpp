// Where the keyboard stands when a sheet opens: on the sheet's main control,
// never on the small "✕" of its header, which comes first in reading order
// and only closes the sheet (a keyboard user's Space there once closed the
// sheet that had just opened).

#include "Animations.h"
#include "CardImportSheet.h"
#include "ChangelogSheet.h"
#include "DateCorrectionView.h"
#include "EXIFViewerSheet.h"
#include "FlatButton.h"
#include "OrganizerEngine.h"
#include "Theme.h"
#include "WatchFolderMonitor.h"
#include "WatchFolderSheet.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Makes a sheet over `window`, ready to open.
using Maker = std::function<Sheet *(QWidget *window)>;

} // namespace

Q_DECLARE_METATYPE(Maker)

class TestSheetFocus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qApp);
        Animations::setEnabled(false);
        QVERIFY(m_source.isValid() && m_dest.isValid());
    }

    void opensOnItsMainControl_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QString>("control");
        QTest::newRow("changelog") << Maker([](QWidget *window) { return new ChangelogSheet(window); })
                                   << QStringLiteral("CLOSE");
        QTest::newRow("watch folder, idle") << Maker([this](QWidget *window) {
            return new WatchFolderSheet(&m_monitor, m_source.path(), m_dest.path(), [] { return Options{}; }, window);
        }) << QStringLiteral("START WATCHING");
        QTest::newRow("watch folder, watching") << Maker([this](QWidget *window) {
            m_monitor.start(m_source.path(), m_dest.path(), Options{});
            return new WatchFolderSheet(&m_monitor, m_source.path(), m_dest.path(), [] { return Options{}; }, window);
        }) << QStringLiteral("STOP WATCHING");
        // APPLY SHIFT waits for a shift: the sheet opens on the first of its
        // controls.
        QTest::newRow("date correction") << Maker([this](QWidget *window) {
            return new DateCorrectionView({m_source.path()}, window);
        }) << QStringLiteral("Fewer days");
        QTest::newRow("camera card") << Maker([](QWidget *window) {
            return new CardImportSheet(QStringLiteral("/media/me/EOS_DIGITAL"), window);
        }) << QStringLiteral("ADD AS SOURCE");
        // Its tabs first, on the one shown, not its unnamed content.
        QTest::newRow("file inspector") << Maker([this](QWidget *window) {
            PlanRow row;
            row.source = m_source.filePath(QStringLiteral("IMG_0001.JPG"));
            row.destination = m_dest.filePath(QStringLiteral("2019/05/IMG_0001.JPG"));
            row.action = QStringLiteral("COPY->") + row.destination;
            row.resolvedDate = QStringLiteral("2019-05-14 10:11:12");
            return new EXIFViewerSheet(row, window);
        }) << QStringLiteral("WHY THIS DATE");
    }

    void opensOnItsMainControl()
    {
        QFETCH(Maker, make);
        QFETCH(QString, control);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::unique_ptr<Sheet> sheet(make(&window));
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        QApplication::setActiveWindow(sheet.get());
        QTRY_VERIFY(QApplication::focusWidget());
        QWidget *focus = QApplication::focusWidget();
        const auto named = [](QWidget *widget) {
            const auto *button = qobject_cast<QAbstractButton *>(widget);
            return widget->accessibleName().isEmpty() && button ? button->text() : widget->accessibleName();
        };
        QCOMPARE(named(focus), control);
        QVERIFY(sheet->isAncestorOf(focus));
        sheet->close();
        m_monitor.stop();
    }

private:
    QTemporaryDir m_source;
    QTemporaryDir m_dest;
    OrganizerEngine m_engine;
    WatchFolderMonitor m_monitor{&m_engine};
};

QTEST_MAIN(TestSheetFocus)
#include "tst_sheetfocus.moc"
