#pragma once

#include <QString>

// Whether the update location is there, as the start-up asks before it goes on. A share that
// gives no answer within a few seconds counts as there: the program starts all the same, and
// the check that follows, away from the window, tells what becomes of it.
bool locationThereAtStartUp(const QString& location);
