/*
 * Runs one libcurl easy transfer from a Client and an Exchange. SetClient applies the TLS limits,
 * trusted roots, certificate-name override, local address and timeouts; Perform adds the URL,
 * headers and body, and two callbacks hand the answer to the Receiver. OnHeaderLine builds a Head
 * in the shared State, starts over at each status line, and calls on_head at the blank line that
 * ends a final answer. OnBodyPiece forwards each piece to on_body. A callback that returns 0 makes
 * libcurl abort with an error, which Perform reports along with any head already completed.
 */
#include "zuvhttp/transfer.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>

#include "zuvhttp/url.h"

namespace zuvhttp {

namespace {

// The suites the management server's peers agree on (TLS 1.2; TLS 1.3 keeps its own).
constexpr char kCipherList[] = "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384";

// Deleters let the handles be released on every return path.
struct Easy {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct List {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, Easy>;
using ListHandle = std::unique_ptr<curl_slist, List>;

// Both callbacks reach this through their user pointer. It lives on Perform's stack for the whole
// of curl_easy_perform.
struct State {
    const Receiver& receiver;
    Head head;
    bool head_done = false;
};

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<State*>(user);
    size_t total = size * count;
    std::string_view line = Trimmed(std::string_view(data, total));
    // Example: "HTTP/1.1 206 Partial Content" gives status "206 Partial Content" and status_code
    // 206, because from_chars stops at the blank. The reset drops the headers of any earlier
    // interim answer.
    if (line.starts_with("HTTP/")) {  // a new answer begins (after an interim one, say)
        state.head = Head{};
        size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            state.head.status = std::string(Trimmed(line.substr(blank + 1)));
            std::from_chars(state.head.status.data(),
                            state.head.status.data() + state.head.status.size(),
                            state.head.status_code);
        }
        return total;
    }
    if (line.empty()) {
        // 1xx heads also end with a blank line; head_done stays false and the next status line
        // resets the head. A code left at 0 by an unreadable status line is skipped the same way.
        if (state.head.status_code < 200) return total;  // 1xx: the real answer follows
        state.head_done = true;
        // A false answer from on_head returns 0, which stops the transfer; Perform still keeps the
        // head, because head_done is already set.
        return state.receiver.on_head(state.head) ? total : 0;
    }
    // Lines without a colon are ignored. Names keep their case, and repeated names are all kept in
    // the order received.
    if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        state.head.header.emplace_back(std::string(line.substr(0, colon)),
                                       std::string(Trimmed(line.substr(colon + 1))));
    }
    return total;
}

size_t OnBodyPiece(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<State*>(user);
    size_t total = size * count;
    // libcurl treats any return other than total as a write failure and ends the transfer.
    return state.receiver.on_body(std::string_view(data, total)) ? total : 0;
}

// call_once makes curl_global_init run only once, whichever thread calls Perform first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetClient(CURL* easy, const Client& client, Url& url, ListHandle& connect_to) {
    // TLS 1.2 is the minimum, and the maximum is whatever libcurl supports.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION,
                     static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                         static_cast<long>(CURL_SSLVERSION_MAX_DEFAULT));
    curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kCipherList);
    if (client.trusted_roots) {
        // CURL_BLOB_COPY makes libcurl copy the roots, so the Client's string need not outlive the
        // option.
        curl_blob roots{const_cast<char*>(client.trusted_roots->data()),
                        client.trusted_roots->size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
        // Without these the system's bundle and directory would be trusted as well.
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (!client.server_name.empty()) {
        // The URL names the name the certificate must carry; the connection still goes to the
        // address the URL was made with.
        std::string address = url.Host();
        std::string port = url.Port();
        url.SetHost(client.server_name);
        std::string route = client.server_name + ":" + port + ":" + address + ":" + port;
        // The list belongs to Perform, so it outlives the transfer; libcurl keeps only the
        // pointer.
        connect_to.reset(curl_slist_append(nullptr, route.c_str()));
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to.get());
    }
    if (!client.local_address.empty()) {
        // The "host!" prefix makes libcurl read the value as a local address or host name instead
        // of an interface name.
        curl_easy_setopt(easy, CURLOPT_INTERFACE, ("host!" + client.local_address).c_str());
    }
    // A limit of zero means no limit to libcurl.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(client.connect_limit.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(client.exchange_limit.count()));
}

}  // namespace

Outcome Perform(const Client& client, const Exchange& exchange, const Receiver& receiver) {
    GlobalInit();
    Outcome outcome;
    auto url = Url::Parse(exchange.url);
    EasyHandle easy(curl_easy_init());
    // Either failure returns an outcome with no head and an error.
    if (!url.ok() || !easy) {
        outcome.error = url.ok() ? zuv::Error("no transfer handle") : url.error();
        return outcome;
    }
    ListHandle connect_to;
    SetClient(easy.get(), client, *url, connect_to);
    // The text is taken after SetClient, so the URL sent carries server_name when one is set.
    std::string target = url->Text();
    curl_easy_setopt(easy.get(), CURLOPT_URL, target.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // several threads.
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    // "*" bypasses every proxy, including any set through environment variables.
    curl_easy_setopt(easy.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

    // "Expect:" first: bodies go out without waiting for a go-ahead. Appending to a list keeps
    // its head, so only the first append makes the handle.
    ListHandle lines(curl_slist_append(nullptr, "Expect:"));
    for (const std::string& line : exchange.header_lines)
        curl_slist_append(lines.get(), line.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, lines.get());
    // The method is sent as given; HEAD also needs NOBODY so that libcurl does not wait for a
    // body.
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
    if (exchange.method == "HEAD") curl_easy_setopt(easy.get(), CURLOPT_NOBODY, 1L);
    if (exchange.body) {
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(exchange.body->size()));
        // COPYPOSTFIELDS copies the bytes, and setting the size first lets the body contain NUL
        // bytes.
        curl_easy_setopt(easy.get(), CURLOPT_COPYPOSTFIELDS, exchange.body->c_str());
    }

    State state{receiver, Head{}, false};
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, OnBodyPiece);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &state);
    // On failure libcurl writes a detail message here; if it stays empty, curl_easy_strerror
    // supplies the reason.
    char detail[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, detail);

    CURLcode code = curl_easy_perform(easy.get());
    // The head is kept even when the transfer fails, so callers can tell a body cut short from no
    // answer at all.
    if (state.head_done) outcome.head = std::move(state.head);
    curl_off_t length = -1;
    // libcurl yields -1 when the answer declared no Content-Length.
    curl_easy_getinfo(easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    outcome.declared_length = length;
    if (code != CURLE_OK) {
        std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
        // Only a timeout gets its own error kind; every other failure is Other.
        outcome.error = zuv::Error(
            exchange.method + " \"" + exchange.url + "\": " + reason,
            code == CURLE_OPERATION_TIMEDOUT ? zuv::ErrorKind::Timeout : zuv::ErrorKind::Other);
    }
    return outcome;
}

}  // namespace zuvhttp
