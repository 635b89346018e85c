#pragma once

#include <QString>

// The key of the installation whose executable is at `executablePath`, for this user: the
// window instance and the command line find each other by it (platform::InstanceLock,
// platform::InstanceChannel).
QString instanceKeyFor(const QString& executablePath);
