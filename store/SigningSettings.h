#pragma once

#include <QString>

// How the publisher signs, kept beside the signing key in the administrator's own folder as
// "signing.conf": one line "expiry-days N", how many days a signed list stays valid.

constexpr int DefaultExpiryDays = 30;
constexpr int LongestExpiryDays = 3650;

QString signingSettingsFileName(const QString& userFolder); // folder ends with a separator

// The days a list signed now stays valid: DefaultExpiryDays when nothing was chosen. Throws
// platform::IoError when the file cannot be read, std::runtime_error when it holds no such line.
int listExpiryDays(const QString& userFolder);
// Keeps `days` (1 to LongestExpiryDays), complete or not at all, making the folder when
// missing. Throws platform::IoError.
void saveListExpiryDays(const QString& userFolder, int days);
