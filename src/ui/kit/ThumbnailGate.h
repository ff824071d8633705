#pragma once
// The gate in front of thumbnail decodes: at most three run at once, and
// decodes that find no free slot wait their turn, first come, first served.
// A slot that is given back goes straight to the longest-waiting decode, so
// a late arrival can never overtake a waiting one.
//
// The gate never blocks a thread: acquire() takes a callback that runs as
// soon as the caller holds a slot, either inside acquire() (a slot was free)
// or inside the release() that handed the slot over. Every slot taken must be
// given back exactly once with release(). Safe to use from any thread.

#include <QMutex>

#include <deque>
#include <functional>

class ThumbnailGate
{
public:
    static constexpr qint64 slotCount = 3;

    explicit ThumbnailGate(qint64 slots = slotCount);
    ThumbnailGate(const ThumbnailGate &) = delete;
    ThumbnailGate &operator=(const ThumbnailGate &) = delete;

    // The one gate of the process, made on first use.
    static ThumbnailGate &shared();

    // Called with a slot held. Returns true when it keeps the slot (and will
    // release it later), false to decline it: a declined slot passes on to
    // the next waiter, or back to the pool. Keep it short; it runs with no
    // lock held, on the thread of the acquire() or release() that granted it.
    using Grant = std::function<bool()>;

    void acquire(Grant grant);
    void release();

    qint64 freeSlots() const;
    qsizetype waiterCount() const;

private:
    mutable QMutex m_mutex;
    qint64 m_slots;
    std::deque<Grant> m_waiters;
};
