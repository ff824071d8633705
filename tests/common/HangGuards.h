// Included before every QtTest source (tests/CMakeLists.txt).
//
// A QTRY_ wait in these tests waits for an event: it ends as soon as the
// event comes, and its time limit only guards against a hang. A limit of a few
// seconds is not enough on a machine whose every core is busy with other work,
// so every limit is stretched to at least a minute; a test that passes is not
// slowed by it. How fast something happens is measured in bench/, never here.
#pragma once

#include <QtTest/qtestcase.h>

namespace brindell_test {
constexpr int hangGuardMs(int asked)
{
    return asked < 60000 ? 60000 : asked;
}
} // namespace brindell_test

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout) \
    const int qt_test_step = (timeout) < 350 ? (timeout) / 7 + 1 : 50; \
    const int qt_test_timeoutValue = brindell_test::hangGuardMs(timeout); \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) } \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
