/*
 * Setters store a value and signal it; a flag set to its present value emits nothing.
 */
#include "WindowState.h"

void WindowState::setFlag(Flag which, bool on)
{
    if (flag(which) == on)
        return;
    m_flags.insert(which, on);
    emit flagChanged(which, on);
}

void WindowState::setEstimate(const std::optional<RunEstimate> &estimate)
{
    m_estimate = estimate;
    emit estimateChanged();
}
