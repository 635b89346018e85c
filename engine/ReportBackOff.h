#pragma once

#include <QDateTime>

// A web server that fails a status report (a 5xx: nginx answers 500 where "reports/" is
// missing; or no connection at all) is asked again later, not at every check: an hour after
// the first failure, then twice as long after each further one, a day at most. A report that
// goes through starts over.
class ReportBackOff {
public:
    static constexpr qint64 FirstWaitSeconds = 3600;
    static constexpr qint64 LongestWaitSeconds = 24 * 3600;

    // Whether a report may be sent at `now`. A clock set back before the last failure lets
    // it through: the wait would otherwise last as long as the clock was off.
    bool mayTry(const QDateTime& now) const;
    void failed(const QDateTime& now);
    void succeeded() { *this = {}; }

private:
    QDateTime failedAt_;
    qint64 waitSeconds_ = 0;
};
