// The DNS names a certificate is made out for: the name the management server must show.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zuvutils {

// The DNS subject alternative names of the certificate in the first PEM block of the text, in
// certificate order. Empty when there is no block or it is not a certificate (printed to
// standard output, as are the names found).
std::vector<std::string> GetDNSNames(std::string_view pem);

}  // namespace zuvutils
