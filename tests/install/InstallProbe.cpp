// A test-only Qt plugin that the install test loads into the installed
// application (QT_PLUGIN_PATH holding generic/, QT_QPA_GENERIC_PLUGINS=
// brindellprobe). It uses the application as a user would, through the
// accessible names of its controls: "Dry Run — Preview", "RUN DRY RUN", the
// first row of the file plan, the inspector's LOCATION tab. It then waits
// for a text on the inspector's page and ends the application:
//
//   BRINDELL_PROBE_EXPECT      the text to wait for (the place name)
//   BRINDELL_PROBE_SCREENSHOT  optional: a PNG of the main window, taken
//                              once the dry run has written its plan
//   BRINDELL_PROBE_PLAN        the plan CSV the dry run writes (for the above)
//
// It prints "probe: found TEXT" and exits with 0, or prints the step it
// stopped at with the texts it saw and exits with 3. Nothing of the
// application is linked in: only Qt's widgets and accessibility.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>

namespace {

constexpr int tickMs = 100;
constexpr int patienceMs = 90000;

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The first shown widget of type T below `root` (any window when null) whose
// accessible name `matches`.
template<typename T>
T *findShown(const std::function<bool(const QString &)> &matches, QWidget *root = nullptr)
{
    const QList<QWidget *> widgets = root ? root->findChildren<QWidget *>() : QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *typed = qobject_cast<T *>(widget);
        if (typed && widget->isVisible() && matches(accessibleName(widget)))
            return typed;
    }
    return nullptr;
}

std::function<bool(const QString &)> named(const QString &text)
{
    return [text](const QString &name) { return name.compare(text, Qt::CaseInsensitive) == 0; };
}

std::function<bool(const QString &)> startingWith(const QString &text)
{
    return [text](const QString &name) { return name.startsWith(text, Qt::CaseInsensitive); };
}

bool press(QWidget *widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        button->click();
        return true;
    }
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    if (!face || !face->actionInterface())
        return false;
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

QWidget *mainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowTitle() == QStringLiteral("Photo Organizer"))
            return widget;
    return nullptr;
}

// One step: true once done; asked again every tick until then.
struct Step {
    const char *what;
    std::function<bool()> done;
};

class Probe : public QObject
{
public:
    Probe()
        : m_expected(qEnvironmentVariable("BRINDELL_PROBE_EXPECT"))
        , m_screenshot(qEnvironmentVariable("BRINDELL_PROBE_SCREENSHOT"))
        , m_plan(qEnvironmentVariable("BRINDELL_PROBE_PLAN"))
    {
        m_steps = {
            {"the main window", [] { return mainWindow() != nullptr; }},
            {"Dry Run — Preview", [] { return press(findShown<QAbstractButton>(startingWith(QStringLiteral("Dry Run")))); }},
            {"RUN DRY RUN", [] { return press(findShown<QAbstractButton>(named(QStringLiteral("RUN DRY RUN")))); }},
            {"the screenshot", [this] { return takeScreenshot(); }},
            {"a plan row", [] { return openFirstPlanRow(); }},
            {"the LOCATION tab", [] { return press(findShown<QAbstractButton>(named(QStringLiteral("LOCATION")), inspector())); }},
            {"the expected text", [this] { return expectedTextShown(); }},
        };
        m_clock.start();
        connect(&m_timer, &QTimer::timeout, this, &Probe::tick);
        m_timer.start(tickMs);
    }

private:
    // The inspector sheet (a window of its own).
    static QWidget *inspector()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && accessibleName(window) == QStringLiteral("File Inspector"))
                return window;
        return nullptr;
    }

    static bool openFirstPlanRow()
    {
        auto *list = findShown<QAbstractItemView>(startingWith(QStringLiteral("File plan")));
        if (!list || !list->model() || list->model()->rowCount() == 0)
            return false;
        // What a click on the row reports.
        emit list->clicked(list->model()->index(0, 0));
        return inspector() != nullptr;
    }

    bool takeScreenshot()
    {
        if (m_screenshot.isEmpty())
            return true;
        if (!QFileInfo::exists(m_plan))
            return false;
        if (m_settleTicks++ < 10) // let the last published changes paint
            return false;
        return mainWindow()->grab().save(m_screenshot);
    }

    bool expectedTextShown()
    {
        QWidget *sheet = inspector();
        if (!sheet)
            return false;
        m_seen.clear();
        for (QLabel *label : sheet->findChildren<QLabel *>()) {
            if (!label->isVisible())
                continue;
            m_seen.append(label->text());
            if (label->text() == m_expected)
                return true;
        }
        return false;
    }

    void tick()
    {
        while (m_next < m_steps.size() && m_steps[m_next].done())
            ++m_next;
        if (m_next == m_steps.size())
            return finish(0, QStringLiteral("probe: found ") + m_expected);
        if (m_clock.elapsed() > patienceMs)
            finish(3, QStringLiteral("probe: stopped at ") + QString::fromUtf8(m_steps[m_next].what)
                          + QStringLiteral("; texts seen: ") + m_seen.join(QStringLiteral(" | "))
                          + QStringLiteral("; windows: ") + shownWindows());
    }

    // The shown windows with the names of their shown buttons, for a probe
    // that got stuck.
    static QString shownWindows()
    {
        QStringList windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) {
                windows.append(QString::fromUtf8(window->metaObject()->className()) + QStringLiteral(" hidden"));
                continue;
            }
            QStringList buttons;
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
                if (button->isVisible())
                    buttons.append(accessibleName(button) + (button->isEnabled() ? QString() : QStringLiteral(" (off)")));
            windows.append(accessibleName(window) + QStringLiteral(" [") + buttons.join(QStringLiteral(", ")) + QLatin1Char(']'));
        }
        return windows.join(QStringLiteral("; "));
    }

    void finish(int code, const QString &message)
    {
        m_timer.stop();
        std::printf("%s\n", message.toUtf8().constData());
        std::fflush(stdout);
        QCoreApplication::exit(code);
    }

    QString m_expected;
    QString m_screenshot;
    QString m_plan;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    int m_settleTicks = 0;
    QStringList m_seen;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace

class InstallProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")
public:
    QObject *create(const QString &key, const QString &) override
    {
        return key.compare(QStringLiteral("brindellprobe"), Qt::CaseInsensitive) == 0 ? new Probe : nullptr;
    }
};

#include "InstallProbe.moc"
