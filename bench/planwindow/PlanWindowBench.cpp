// Times what the plan window does over 5,000 rows: one keystroke of a search
// (filtering, the facet lists and counts, handing the rows to the list) and
// one scrolling frame (scrolling the list by a step and painting it).
//
//   QT_QPA_PLATFORM=offscreen brindell-planwindow-bench [ROWS]

#include "EngineTestAccess.h"
#include "FilePlanWindow.h"
#include "OrganizerEngine.h"
#include "PlanFilters.h"
#include "PlanWindowList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QList<PlanRow> makeRows(int count)
{
    const char *cameras[] = {"Canon EOS R5", "iPhone 14 Pro", "—", "Sony ILCE-7M4", "Pixel 8"};
    QList<PlanRow> rows;
    for (int i = 0; i < count; ++i) {
        PlanRow row;
        row.source = QStringLiteral("/media/card/DCIM/%1/IMG_%2.JPG").arg(100 + i / 500).arg(i);
        row.destination = QStringLiteral("/home/me/Pictures/Sorted/%1/%2 - Month/Event %3/IMG_%4.JPG")
                              .arg(2015 + i % 10).arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(i % 40).arg(i);
        row.action = QStringLiteral("COPY->");
        row.resolvedDate = QStringLiteral("%1-%2-14 10:11:12").arg(2015 + i % 10).arg(1 + i % 12, 2, 10, QLatin1Char('0'));
        row.cameraModel = QString::fromUtf8(cameras[i % 5]);
        rows.append(row);
    }
    return rows;
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (const double t : ms)
        sum += t;
    std::printf("%-34s %5zu times  mean %6.2f ms  median %6.2f ms  max %6.2f ms\n", what, ms.size(), sum / ms.size(),
                ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    OrganizerEngine engine;
    published(engine).appendPreviewRows(makeRows(count));
    FilePlanWindow window(&engine);
    window.resize(1400, 800);
    window.show();
    window.refreshNow();
    QApplication::processEvents();

    // Typing "img_12" letter by letter and deleting it again.
    const QString typed = QStringLiteral("img_12");
    std::vector<double> keystrokes;
    QElapsedTimer timer;
    for (int round = 0; round < 20; ++round) {
        for (int n = 1; n <= typed.size(); ++n) {
            timer.start();
            window.setSearchText(typed.left(n));
            keystrokes.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (int n = typed.size() - 1; n >= 0; --n) {
            timer.start();
            window.setSearchText(typed.left(n));
            keystrokes.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    report("keystroke (filter + list)", keystrokes);

    std::vector<double> facets;
    const QList<PlanRow> rows = engine.previewRows();
    for (int i = 0; i < 50; ++i) {
        timer.start();
        const PlanFacets f = planFacets(rows);
        facets.push_back(timer.nsecsElapsed() / 1e6);
        Q_UNUSED(f);
    }
    report("facet lists and counts", facets);

    // Scrolling: a step of a third of a row at a time, each painted at once.
    auto *list = window.findChild<PlanWindowList *>();
    QScrollBar *bar = list->verticalScrollBar();
    std::vector<double> frames;
    for (int value = 0; value < bar->maximum() && frames.size() < 3000; value += 27) {
        timer.start();
        bar->setValue(value);
        list->viewport()->repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    report("scroll frame (scroll + paint)", frames);
    return 0;
}
