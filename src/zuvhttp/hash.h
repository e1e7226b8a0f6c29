// File digests, compared with the "hash" of a release manifest entry.
#pragma once

#include <string>

namespace zuvutils {

struct Hash {
    // The SHA-256 of the file (a Windows path) as 64 lower-case hex digits; empty when it cannot
    // be opened. A read error ends the reading, is printed, and the digest covers what was read.
    static std::string Get(const std::string& path);
};

}  // namespace zuvutils
