#pragma once

#include "engine/StatusReporting.h"

// Reports the status on a thread of its own, so that a share that hangs holds up the
// report and never the window. A system that gives no thread gets no report this time:
// the next check makes it.
void reportStatusAway(StatusReportRequest request);
