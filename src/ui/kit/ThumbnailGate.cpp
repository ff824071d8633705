#include "ThumbnailGate.h"

#include <QMutexLocker>

ThumbnailGate::ThumbnailGate(qint64 slots)
    : m_slots(slots)
{
}

ThumbnailGate &ThumbnailGate::shared()
{
    static ThumbnailGate gate;
    return gate;
}

void ThumbnailGate::acquire(Grant grant)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_slots < 1) {
            // The test and the append happen under one lock, so no release
            // can slip in between and leave this waiter stranded.
            m_waiters.push_back(std::move(grant));
            return;
        }
        --m_slots;
    }
    if (!grant())
        release();
}

void ThumbnailGate::release()
{
    // Hands the slot to the first waiter that takes it; a declining waiter
    // passes it on. A loop rather than recursion, so a long queue of
    // declining waiters cannot exhaust the stack.
    for (;;) {
        Grant next;
        {
            QMutexLocker lock(&m_mutex);
            if (m_waiters.empty()) {
                ++m_slots;
                return;
            }
            next = std::move(m_waiters.front());
            m_waiters.pop_front();
        }
        if (next())
            return;
    }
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
