#pragma once

#include "platform/web/WebClient.h"

#include <QString>

// How this computer reaches a web update location. An administrator whose server's
// certificate comes from the company's own authority puts that authority's certificate,
// "update-ca.pem", beside "updater.conf" or in the system configuration folder where
// "trusted-keys" is rolled out; the first one found is trusted besides the system's store.
web::WebOptions webOptionsFor(const QString& settingsFolder);

QString updateCaFileName(const QString& folder); // folder ends with a separator
