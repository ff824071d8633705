#include "ThumbnailGate.h"

#include <QMutexLocker>
#include <QtGlobal>

#include <exception>
#include <iterator>

namespace {

// The slots given back on this thread while it is already handing a slot of
// the same gate on. The outer hand-over passes them on in its own loop, so a
// long queue of declining waiters cannot exhaust the stack.
struct HandOver {
    const ThumbnailGate *gate;
    int returned;
};
thread_local HandOver *t_handOver = nullptr;

} // namespace

ThumbnailGate::Slot::Slot(Slot &&other) noexcept
    : m_gate(other.m_gate)
{
    other.m_gate = nullptr;
}

ThumbnailGate::Slot &ThumbnailGate::Slot::operator=(Slot &&other) noexcept
{
    if (this != &other) {
        release();
        m_gate = other.m_gate;
        other.m_gate = nullptr;
    }
    return *this;
}

ThumbnailGate::Slot::~Slot()
{
    release();
}

void ThumbnailGate::Slot::release()
{
    if (ThumbnailGate *gate = m_gate) {
        m_gate = nullptr;
        gate->giveBack();
    }
}

ThumbnailGate::ThumbnailGate(qint64 slots)
    : m_capacity(qMax<qint64>(1, slots))
    , m_slots(m_capacity)
{
}

ThumbnailGate &ThumbnailGate::shared()
{
    static ThumbnailGate gate;
    return gate;
}

ThumbnailGate::Ticket ThumbnailGate::acquire(Grant grant)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_slots < 1) {
            // The test and the append happen under one lock, so no release
            // can slip in between and leave this waiter stranded.
            const Ticket ticket = ++m_lastTicket;
            m_waiters.emplace(ticket, std::move(grant));
            return ticket;
        }
        --m_slots;
    }
    grantSafely(grant, Slot(this));
    return 0;
}

bool ThumbnailGate::cancel(Ticket ticket)
{
    Grant dropped; // destroyed outside the lock: it may own anything
    QMutexLocker lock(&m_mutex);
    const auto it = m_waiters.find(ticket);
    if (it == m_waiters.end())
        return false;
    dropped = std::move(it->second);
    m_waiters.erase(it);
    lock.unlock();
    return true;
}

void ThumbnailGate::giveBack()
{
    if (t_handOver && t_handOver->gate == this) {
        ++t_handOver->returned;
        return;
    }
    HandOver handOver{this, 1};
    HandOver *const outer = t_handOver;
    t_handOver = &handOver;
    while (handOver.returned > 0) {
        --handOver.returned;
        Grant next;
        {
            QMutexLocker lock(&m_mutex);
            if (m_waiters.empty()) {
                // Never more slots than the gate was made with.
                if (m_slots < m_capacity)
                    ++m_slots;
                continue;
            }
            const auto newest = std::prev(m_waiters.end());
            next = std::move(newest->second);
            m_waiters.erase(newest);
        }
        grantSafely(next, Slot(this));
    }
    t_handOver = outer;
}

void ThumbnailGate::grantSafely(Grant &grant, Slot slot)
{
    if (!grant)
        return; // the slot goes back with `slot`
    try {
        grant(std::move(slot));
    } catch (const std::exception &error) {
        qWarning("Thumbnail request failed: %s", error.what());
    } catch (...) {
        qWarning("Thumbnail request failed");
    }
    // Whatever happened, a slot the grant did not keep has been given back
    // by its Slot's destructor.
}

qint64 ThumbnailGate::freeSlots() const
{
    QMutexLocker lock(&m_mutex);
    return m_slots;
}

qsizetype ThumbnailGate::waiterCount() const
{
    QMutexLocker lock(&m_mutex);
    return qsizetype(m_waiters.size());
}
