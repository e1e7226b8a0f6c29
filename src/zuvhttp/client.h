// The two client configurations of the agent's HTTP calls. A client is a plain description; each
// exchange opens its own connection with it and closes it afterwards, so nothing is shared
// between calls.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuvhttp {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The management server's trust file: every certificate in it is a trusted root.
inline constexpr std::string_view kTrustFile =
    "C:\\Program Files\\ZUVMovaraAgent\\Application\\server.crt";

// The management server speaks from behind an address; a server that accepts a connection and
// then stays silent must not hold a scheduler task for ever, yet a slow answer over a congested
// management network should still arrive: 10 s to connect, 60 s for the whole exchange.
inline constexpr std::chrono::milliseconds kServerConnectLimit = std::chrono::seconds(10);
inline constexpr std::chrono::milliseconds kServerExchangeLimit = std::chrono::seconds(60);
// Everything else (local API, cloud storage, downloads): 30 s for the whole exchange.
inline constexpr std::chrono::milliseconds kDefaultExchangeLimit = std::chrono::seconds(30);

// Where the product cloud's host names end, when the registry value "CloudDomainSuffix" under
// "SOFTWARE\VELNOR\ZUVMovaraAgent\Settings" does not say otherwise.
inline constexpr std::string_view kDefaultCloudDomainSuffix = ".velnorcloud.com";

struct Client {
    // Set: only these PEM roots are trusted (empty trusts nothing). Unset: the system's roots.
    std::optional<std::string> trusted_roots;
    // Set: the connection goes to the URL's address while TLS sends and checks this name.
    std::string server_name;
    // Set: outgoing connections leave from this local address (any port).
    std::string local_address;
    std::chrono::milliseconds connect_limit{0};  // 0: only the exchange limit applies
    std::chrono::milliseconds exchange_limit{0};
};

// The management server's client: the trust file's roots and the first DNS name of its first
// certificate ("localhost" when it has none), read afresh on every call.
Client getHttpClientForRemote();

// The client for any other URL: the system's roots and the URL's own name, bound to the
// desktop's management address (HeaderHostIp) when the URL's host belongs to the product cloud.
Client getDefaultClient(std::string_view url);

}  // namespace zuvhttp
