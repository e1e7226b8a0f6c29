#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>

#include "handlers.h"

namespace mockserver {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "/files/";

int Text(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "text/plain");
    return status;
}

// One path component, so that no name reaches outside the served directory.
bool SafeName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

// A symbolic link in the directory must not lead out of it either.
bool InsideDirectory(const fs::path& directory, const fs::path& file) {
    std::error_code ec;
    fs::path relative = fs::canonical(file, ec).lexically_relative(fs::canonical(directory, ec));
    return !ec && !relative.empty() && *relative.begin() != "..";
}

// The first byte asked for by "bytes=N-", the only form the agent sends.
std::optional<size_t> RangeStart(const std::string& header) {
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit) || !header.ends_with('-')) return std::nullopt;
    const char* first = header.data() + kUnit.size();
    const char* last = header.data() + header.size() - 1;
    size_t start = 0;
    auto [end, error] = std::from_chars(first, last, start);
    if (error != std::errc() || end != last) return std::nullopt;
    return start;
}

// Streams the file from `start`; with `limit`, breaks the connection after that many body bytes.
void SendFile(httplib::Response& response, const fs::path& file, size_t start, size_t size,
              std::optional<size_t> limit) {
    if (start == size) {
        response.set_content("", "application/octet-stream");
        return;
    }
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    size_t allowed = limit.value_or(size);
    response.set_content_provider(
        size - start, "application/octet-stream",
        [in, start, allowed](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= allowed) return false;  // httplib then drops the connection
            char buffer[16384];
            size_t wanted = std::min({length, allowed - offset, sizeof buffer});
            in->seekg(static_cast<std::streamoff>(start + offset));
            in->read(buffer, static_cast<std::streamsize>(wanted));
            if (in->gcount() <= 0) return false;
            return sink.write(buffer, static_cast<size_t>(in->gcount()));
        });
}

int Serve(const Context& context, const httplib::Request& request, httplib::Response& response) {
    if (request.method != "GET" && request.method != "HEAD") {
        return Text(response, 405, "method not allowed\n");
    }
    if (!request.path.starts_with(kPrefix)) return Text(response, 404, "no such path\n");
    std::string name = request.path.substr(kPrefix.size());
    if (!SafeName(name)) return Text(response, 400, "bad file name\n");

    DownloadPlan plan = context.answers.NextDownload(name);
    if (plan.status != 0) return Text(response, plan.status, "status from the answers file\n");
    fs::path file = context.options.files / name;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || !InsideDirectory(context.options.files, file)) {
        return Text(response, 404, "no such file\n");
    }
    size_t size = fs::file_size(file, ec);
    if (ec) return Text(response, 404, "no such file\n");

    size_t start = 0;
    response.status = 200;
    if (request.has_header("Range") && !plan.ignore_ranges && size > 0) {
        std::optional<size_t> first = RangeStart(request.get_header_value("Range"));
        if (!first || *first >= size) {
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return Text(response, 416, "range not satisfiable\n");
        }
        start = *first;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                 std::to_string(size - 1) + "/" +
                                                 std::to_string(size));
    }
    SendFile(response, file, start, size, plan.break_after);
    return response.status;
}

}  // namespace

void ServeDownload(const Context& context, const httplib::Request& request,
                   httplib::Response& response) {
    // httplib cuts every answer to the requested range, error texts and deliberate 200s included.
    // This server decides about ranges itself, so it empties httplib's parsed copy; the request is
    // httplib's own non-const object, only handed to handlers as const.
    const_cast<httplib::Request&>(request).ranges.clear();
    int status = Serve(context, request, response);
    context.log.Record(request, nullptr, nullptr, status);
}

}  // namespace mockserver
