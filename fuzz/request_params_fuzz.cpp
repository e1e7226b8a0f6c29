// Feeds arbitrary bytes to the local API's parameter reading, as a POST body and as a query, and
// writes the text forms that the signature filter signs. Any crash, hang or sanitizer report is
// a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "api/request_data.h"
#include "core/textform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);

    httplib::Request post;
    post.method = "POST";
    post.body = input;
    nlohmann::json parameters = api::getRequestData(post);
    std::string text = textform::Of(parameters);
    api::ParseTimestamp(text);

    httplib::Request get;
    get.method = "GET";
    size_t half = input.size() / 2;
    get.params.emplace(input.substr(0, half), input.substr(half));
    textform::Of(api::getRequestData(get));
    return 0;
}
