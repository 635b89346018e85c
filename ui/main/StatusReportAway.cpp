#include "ui/main/StatusReportAway.h"

#include <system_error>
#include <thread>

void reportStatusAway(StatusReportRequest request)
{
    try {
        std::thread([request = std::move(request)] { reportStatus(request); }).detach();
    } catch (const std::system_error&) {
        // Not on the window's thread: the next check reports instead.
    }
}
