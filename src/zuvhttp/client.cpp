/*
 * Builds the two HTTP client descriptions. The remote client reads the trust file afresh on each
 * call, trusts the certificates in it, takes the first DNS name found as its TLS name, and sets
 * fixed connect and exchange limits. The default client sets only an exchange limit, plus a local
 * address taken from the system data's HeaderHostIp when the URL's host belongs to the product
 * cloud.
 */
#include "zuvhttp/client.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/zuvlog.h"
#include "host/paths.h"
#include "sys/settings.h"
#include "sys/system_data.h"
#include "zuvhttp/dns_names.h"
#include "zuvhttp/url.h"

namespace zuvhttp {

namespace {

// The local address to leave from: the management one for the product cloud, else none.
std::string getManagerDialer(std::string_view url, const std::string& header_host_ip) {
    // Without a management address there is nothing to bind to, so the URL is not even parsed.
    if (header_host_ip.empty()) return "";
    auto parsed = Url::Parse(url);
    if (!parsed.ok()) {
        zuvlog::Println(parsed.error());
        return "";
    }
    std::string host = parsed->Host();
    zuvlog::Println(host, parsed->Path());
    // This is a plain text suffix test, with the suffix read from the registry on each call.
    // Because the default suffix begins with a dot, the bare domain itself does not match; only
    // names under it do.
    if (!host.ends_with(sys::Setting("CloudDomainSuffix", kDefaultCloudDomainSuffix))) return "";
    zuvlog::Println("通过管理网卡访问", header_host_ip);
    return header_host_ip;
}

}  // namespace

Client getHttpClientForRemote() {
    Client client;
    std::ifstream in(host::MapPath(kTrustFile), std::ios::binary);
    std::stringstream pem;
    // A trust file that cannot be read leaves the client trusting nothing: every attempt fails.
    if (in.is_open()) {
        pem << in.rdbuf();
    } else {
        std::printf("open %s: cannot read the trust file\n", std::string(kTrustFile).c_str());
    }
    // trusted_roots is always set, even to an empty text, so this client never falls back to the
    // system's roots.
    client.trusted_roots = pem.str();
    std::vector<std::string> names = zuvutils::GetDNSNames(*client.trusted_roots);
    client.server_name = names.empty() ? "localhost" : names.front();
    zuvlog::Println("证书校验的DNS：", client.server_name);
    client.connect_limit = kServerConnectLimit;
    client.exchange_limit = kServerExchangeLimit;
    return client;
}

Client getDefaultClient(std::string_view url) {
    Client client;
    // GetData rereads the record on each call, so every default client uses the management address
    // as it currently stands.
    client.local_address = getManagerDialer(url, sys::GetData().HeaderHostIp);
    client.exchange_limit = kDefaultExchangeLimit;
    return client;
}

}  // namespace zuvhttp
