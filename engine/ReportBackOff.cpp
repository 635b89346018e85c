/*
 * Doubles the wait after each failure, starting at an hour and capped at a day: 3600, 7200, 14400,
 * 28800, 57600, then 86400 seconds.
 */
#include "engine/ReportBackOff.h"

#include <algorithm>

bool ReportBackOff::mayTry(const QDateTime& now) const
{
    return !failedAt_.isValid() || now < failedAt_ || failedAt_.secsTo(now) >= waitSeconds_;
}

void ReportBackOff::failed(const QDateTime& now)
{
    waitSeconds_ = waitSeconds_ == 0 ? FirstWaitSeconds : std::min(waitSeconds_ * 2, LongestWaitSeconds);
    failedAt_ = now;
}
