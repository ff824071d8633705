/*
 * Serves the model's current time from one mutex-guarded override shared by all threads, falling
 * back to the system clock.
 */
#include "Clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex overrideMutex;
QDateTime overrideNow; // guarded by overrideMutex
} // namespace

QDateTime Clock::now()
{
    QMutexLocker lock(&overrideMutex);
    // A default-constructed QDateTime is invalid, so no override is in force until one is set.
    return overrideNow.isValid() ? overrideNow : QDateTime::currentDateTime();
}

int Clock::currentYear()
{
    return now().date().year();
}

void Clock::setNowOverride(const QDateTime &now)
{
    QMutexLocker lock(&overrideMutex);
    overrideNow = now;
}
