/*
 * Hands a millisecond span's count to the platform clock's sleep.
 */
#include "foundation/time_span.h"

#include "platform/os_clock.h"

void sleepMillis(const sXPTimeSpanMillis& span)
{
    sOSClock::sleepMillis(span.count);
}
