#include "engine/CryptoError.h"

#include <openssl/err.h>

void throwCryptoError(const std::string& doing)
{
    std::string reason;
    // The library queues its reasons; the oldest says what went wrong first.
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (reason.empty())
            reason = text;
    }
    throw CryptoError("Could not " + doing + (reason.empty() ? std::string(".") : ": " + reason + "."));
}
