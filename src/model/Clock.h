#pragma once
// The current time as the model sees it. Tests pin "now" with
// setNowOverride(); everything that asks for the current time or year goes
// through here. The time zone is the process's own (TZ).

#include <QDateTime>

namespace Clock {
// The override when one is set, else the current local date and time. Never
// fails. Any thread.
QDateTime now();
// The year of now(). Any thread.
int currentYear();
// Pins now() to `now` for every thread until it is called again; an invalid
// value removes the override. Any thread (tests call it before the work they
// time).
void setNowOverride(const QDateTime &now);
} // namespace Clock
