#include "ControlHold.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

namespace {

constexpr char recordName[] = "ControlHold";

// Kept on the held widget: its own palette for the release, and the held
// look renewed whenever the palette it inherits changes.
class HoldRecord : public QObject
{
public:
    explicit HoldRecord(QWidget *held)
        : QObject(held)
        , m_own(held->palette())
    {
        setObjectName(QLatin1String(recordName));
        takeLook(held);
        held->installEventFilter(this);
        held->setEnabled(false);
    }

    void release(QWidget *held)
    {
        held->removeEventFilter(this);
        held->setEnabled(true);
        // Only the colours the widget had set itself come back as its own;
        // the rest follow its parent and the application again.
        held->setPalette(m_own);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Also the application's palette reaches it as a change of its own.
        if (event->type() == QEvent::PaletteChange && !m_taking && watched->isWidgetType())
            takeLook(static_cast<QWidget *>(watched));
        return false;
    }

private:
    // The disabled colours become the active ones.
    void takeLook(QWidget *held)
    {
        m_taking = true;
        QPalette look = held->palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            if (r != QPalette::NoRole)
                look.setBrush(QPalette::Disabled, r, look.brush(QPalette::Active, r));
        }
        held->setPalette(look);
        m_taking = false;
    }

    QPalette m_own;
    bool m_taking = false;
};

HoldRecord *recordOf(const QWidget *widget)
{
    // The name is this file's alone.
    return static_cast<HoldRecord *>(
        widget->findChild<QObject *>(QLatin1String(recordName), Qt::FindDirectChildrenOnly));
}

} // namespace

namespace ControlHold {

void hold(QWidget *widget)
{
    if (!widget || widget->isWindow() || widget->testAttribute(Qt::WA_ForceDisabled) || recordOf(widget))
        return;
    new HoldRecord(widget);
}

void release(QWidget *widget)
{
    if (!widget)
        return;
    if (HoldRecord *record = recordOf(widget)) {
        record->release(widget);
        delete record;
    }
}

bool isHeld(const QWidget *widget)
{
    return widget && recordOf(widget);
}

bool looksEnabled(const QWidget *widget)
{
    if (widget->isEnabled())
        return true;
    // Disabled by the nearest widget up the chain that was disabled itself.
    for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (recordOf(w))
            return true;
        if (w->testAttribute(Qt::WA_ForceDisabled))
            return false;
    }
    return false;
}

} // namespace ControlHold
