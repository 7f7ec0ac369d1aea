// Compiles only where Q_ASSERT is switched off, as it is in every release-type unit.
#include <QtGlobal>

#ifndef QT_NO_DEBUG
#error "a release-type unit is compiled without QT_NO_DEBUG"
#endif

namespace {

// A live Q_ASSERT calls qt_assert() on a false condition, which no constant expression may do.
constexpr int passThrough(int value)
{
    Q_ASSERT(value != 0);
    return value;
}
static_assert(passThrough(0) == 0, "Q_ASSERT is live in a release-type unit");

} // namespace

int assertsOffCheck()
{
    return passThrough(0);
}
