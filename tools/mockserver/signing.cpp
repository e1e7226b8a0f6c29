/*
 * Checks an action's signature by computing HMAC-SHA256 over several candidate texts built from
 * the project id, the query and the body. A request is accepted when any candidate's hex digest
 * equals the sent signature. Identity candidates exist only when all four identity parameters are
 * present; general candidates are always tried.
 */
#include "signing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <map>
#include <optional>
#include <vector>

namespace mockserver {

namespace {

// A length mismatch returns before CRYPTO_memcmp, so only the length is revealed early.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool BodyIsEmpty(const std::string& body) { return body.empty() || body == "null"; }

// Values are joined without separators in this fixed order; a missing parameter removes only the
// identity candidates.
std::optional<std::string> IdentityText(const std::string& project_id, const QueryParams& query) {
    std::string text = project_id;
    for (const char* name : {"service", "sid", "subtype", "timestamp"}) {
        const std::string* value = FirstValue(query, name);
        if (value == nullptr) return std::nullopt;
        text += *value;
    }
    return text;
}

std::string GeneralText(const std::string& project_id, const QueryParams& query) {
    std::map<std::string, std::string> first{{"projectId", project_id}};
    // emplace keeps a name's first value and never replaces the "projectId" entry, so a query
    // "projectId" is ignored; the map orders names byte-wise, so for project "p" and query
    // "b=2&a=1" the text is "12p".
    for (const auto& [name, value] : query) first.emplace(name, value);
    std::string text;
    for (const auto& entry : first) text += entry.second;
    return text;
}

}  // namespace

std::string HmacSha256Hex(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256, length is 32, so the result has 64 characters.
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: byte 0xa7 gives "a7".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xf];
    }
    return hex;
}

bool SignatureAccepted(std::string_view secret, const std::string& project_id,
                       const QueryParams& query, const std::string& body,
                       std::string_view signature) {
    std::vector<std::string> candidates;
    if (auto identity = IdentityText(project_id, query)) {
        candidates.push_back(*identity + body);
        if (BodyIsEmpty(body)) candidates.push_back(*identity);
    }
    std::string general = GeneralText(project_id, query);
    candidates.push_back(general + body);
    // "{}" counts as empty only for the general form, not for the identity form.
    if (BodyIsEmpty(body) || body == "{}") candidates.push_back(general);

    // No early exit: every candidate is hashed and compared, so timing does not reveal which form
    // matched.
    bool accepted = false;
    for (const std::string& text : candidates) {
        accepted |= SameText(HmacSha256Hex(secret, text), signature);
    }
    return accepted;
}

}  // namespace mockserver
