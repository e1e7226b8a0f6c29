// The desktop's identity and access data, read from the registry on every GetData.
#pragma once

#include <string>
#include <vector>

namespace sys {

struct LXNData {
    std::string Subtype;
};

struct SystemData {
    std::string Sk;  // the decrypted secret key: never logged, shown or stored
    std::string ProjectId = "zuv-movara";
    std::string Sid;
    std::vector<std::string> Ips;  // management addresses, in order of preference
    std::string ServiceType;
    std::string AttachUsers;
    std::string Username;
    std::string Lang;
    std::string OS;
    sys::LXNData LXNData;
    std::string HeaderHostIp;
};

// Reads the record afresh; only the decrypted key is cached (for up to 24 hours).
SystemData GetData();

}  // namespace sys
