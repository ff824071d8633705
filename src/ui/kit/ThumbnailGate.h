#pragma once
// The gate in front of thumbnail decodes: at most three run at once, and
// decodes that find no free slot wait for one. Waiters are served newest
// first: while a list scrolls, the rows that have just come into sight are
// decoded before the rows already scrolled past, and a waiter that nobody
// wants any more can be taken out of the queue with cancel() before it
// starts.
//
// The gate never blocks a thread: acquire() takes a callback that runs as
// soon as the caller holds a slot, either inside acquire() (a slot was free)
// or inside the release of another slot, on that thread. The callback gets
// the slot as a Slot object, which gives the slot back when it is released
// or destroyed, exactly once; so a slot cannot be given back twice, and a
// callback that drops its Slot, or throws, passes the slot on. Safe to use
// from any thread.

#include <QMutex>

#include <functional>
#include <map>

class ThumbnailGate
{
public:
    static constexpr qint64 slotCount = 3;

    // One slot held; move-only. Gives the slot back when release() is called
    // or when it is destroyed, whichever comes first.
    class Slot
    {
    public:
        Slot() = default;
        Slot(Slot &&other) noexcept;
        Slot &operator=(Slot &&other) noexcept;
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;
        ~Slot();

        bool isHeld() const { return m_gate != nullptr; }
        void release();

    private:
        friend class ThumbnailGate;
        explicit Slot(ThumbnailGate *gate)
            : m_gate(gate)
        {
        }
        ThumbnailGate *m_gate = nullptr;
    };

    // Runs with a slot held. To keep the slot, move the Slot somewhere that
    // lives as long as the work (a decode task); to decline it, let it go.
    // Keep it short; it runs with no lock held.
    using Grant = std::function<void(Slot slot)>;
    // Names a request in the queue; 0 names none.
    using Ticket = quint64;

    explicit ThumbnailGate(qint64 slots = slotCount);
    ThumbnailGate(const ThumbnailGate &) = delete;
    ThumbnailGate &operator=(const ThumbnailGate &) = delete;

    // The one gate of the process, made on first use.
    static ThumbnailGate &shared();

    // Runs `grant` now when a slot is free (and returns 0), or queues it and
    // returns its ticket.
    Ticket acquire(Grant grant);
    // Takes a queued request out before it has been granted. True when it was
    // still waiting; false when it has been granted already (or never was).
    bool cancel(Ticket ticket);

    qint64 freeSlots() const;
    qsizetype waiterCount() const;

private:
    // Gives one slot back: to the newest waiter, or to the pool.
    void giveBack();
    static void grantSafely(Grant &grant, Slot slot);

    const qint64 m_capacity;
    mutable QMutex m_mutex;
    qint64 m_slots;
    Ticket m_lastTicket = 0;
    std::map<Ticket, Grant> m_waiters; // oldest first; served from the back
};
