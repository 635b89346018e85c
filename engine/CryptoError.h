#pragma once

#include <stdexcept>
#include <string>

// A failure inside the cryptography library (out of memory, a key it cannot use): never an
// expected outcome, always a reason to stop what was being done.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws CryptoError naming what failed and the library's own reason.
[[noreturn]] void throwCryptoError(const std::string& doing);
