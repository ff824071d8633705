#include "ControlHold.h"

#include <QEvent>
#include <QPointer>
#include <QPalette>
#include <QWidget>

#include <utility>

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

void WindowHold::hold(QWidget *dialog)
{
    QWidget *parent = dialog ? dialog->parentWidget() : nullptr;
    QWidget *behind = parent ? parent->window() : nullptr;
    if (!behind || !m_held.isEmpty())
        return;
    m_focus = behind->focusWidget();
    // (isAncestorOf() stops at the dialog's own window.)
    QList<QWidget *> ancestors;
    for (QWidget *w = parent; w; w = w->isWindow() ? nullptr : w->parentWidget())
        ancestors.append(w);
    QList<QWidget *> parts{behind};
    while (!parts.isEmpty()) {
        QWidget *part = parts.takeFirst();
        for (QObject *child : part->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget || widget->isWindow())
                continue;
            if (ancestors.contains(widget)) {
                parts.append(widget);
            } else if (!isHeld(widget)) {
                ControlHold::hold(widget);
                if (isHeld(widget))
                    m_held.append(widget);
            }
        }
    }
}

void WindowHold::release()
{
    const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
    for (const QPointer<QWidget> &part : held) {
        if (part)
            ControlHold::release(part);
    }
    // Disabling took the focus off the control that had it; it gets it back.
    const QPointer<QWidget> focus = std::exchange(m_focus, nullptr);
    if (!held.isEmpty() && focus && focus->isVisible() && focus->isEnabled() && focus->focusPolicy() != Qt::NoFocus)
        focus->setFocus(Qt::OtherFocusReason);
}

namespace {

// Holds the window behind the dialog it is a child of while that shows.
class ShownHold : public QObject
{
public:
    explicit ShownHold(QWidget *dialog)
        : QObject(dialog)
    {
        dialog->installEventFilter(this);
        if (dialog->isVisible())
            m_hold.hold(dialog);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && !event->spontaneous()) {
            if (event->type() == QEvent::Show)
                m_hold.hold(static_cast<QWidget *>(watched));
            else if (event->type() == QEvent::Hide)
                m_hold.release();
        }
        return false;
    }

private:
    WindowHold m_hold;
};

} // namespace

void holdWhileShown(QWidget *dialog)
{
    if (dialog)
        new ShownHold(dialog);
}

} // namespace ControlHold
