#pragma once
// The current time as the model sees it. Tests pin "now" with
// setNowOverride(); everything that asks for the current time or year goes
// through here. The time zone is the process's own (TZ).

#include <QDateTime>

namespace Clock {
QDateTime now();
int currentYear();
// An invalid value removes the override. Thread-safe.
void setNowOverride(const QDateTime &now);
} // namespace Clock
