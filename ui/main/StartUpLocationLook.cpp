#include "ui/main/StartUpLocationLook.h"

#include "store/UpdateLocation.h"
#include "ui/main/AwayFromWindow.h"

#include <chrono>

bool locationThereAtStartUp(const QString& location)
{
    // Long enough for a share across a slow link to answer a stat; a frozen server would
    // otherwise keep the program from starting until its client gives up, minutes later.
    constexpr std::chrono::seconds limit{5};
    return answerWithin(limit, [location] { return updateLocationAvailable(location); }).value_or(true);
}
