/*
 * Serves the block-list query. The handler reads the program's attributes from the JSON body,
 * logging rather than rejecting a body that cannot be read, and asks the block-list service for a
 * blocking source, first with the publisher as sent and then rewritten by transformPublisher. When
 * a source is found, a refusal title and text are chosen by desktop language and source and sent
 * as UTF-16 code-unit arrays; otherwise both stay null. The reply is always 200, with
 * isInBlockList given as text.
 */
#include "api/app_block_list_api.h"

#include "api/reply.h"
#include "core/zuvcall.h"
#include "core/zuvjson.h"
#include "core/zuvlog.h"
#include "sys/system_data.h"

namespace api {

namespace {

constexpr const char* kChinese = "zh-CN";
constexpr const char* kSystemSource = "SYSTEM";

// The members read before the first problem: none after a syntax error; a member of another
// kind than text is left empty and the others are still read.
zuv::Error readParams(const std::string& body, AppBlockListParams& params) {
    nlohmann::json value;
    if (zuv::Error error = zuvjson::Parse(body, value)) return error;
    // A JSON null body yields no members and no error.
    if (value.is_null()) return {};
    if (!value.is_object()) return zuv::Error("request body is not an object");
    const std::pair<const char*, std::string*> members[] = {
        {"fileName", &params.FileName},       {"filePath", &params.FilePath},
        {"productName", &params.ProductName}, {"version", &params.Version},
        {"publisher", &params.Publisher},
    };
    zuv::Error first;
    // Members are read in this list's order, so the error names the first non-text member in that
    // order, not in the body's.
    for (const auto& [key, field] : members) {
        auto found = value.find(key);
        // An absent or null member leaves its field empty without an error.
        if (found == value.end() || found->is_null()) continue;
        if (found->is_string()) {
            *field = found->get<std::string>();
        } else if (!first) {
            first = zuv::Error(std::string("\"") + key + "\" is not a text");
        }
    }
    return first;
}

nlohmann::json Encoded(const std::string& text) {
    nlohmann::json units = nlohmann::json::array();
    // One array element per UTF-16 code unit, so a character outside the Basic Multilingual Plane
    // gives two.
    for (char16_t unit : zuvcall::UTF16FromString(text)) units.push_back(unit);
    return units;
}

std::string getErrTipTitleByLang(const std::string& lang) {
    // Any language other than exactly zh-CN, including an empty one, gets English.
    return lang == kChinese ? "应用管控" : "App Control";
}

std::string getErrTipByLang(const std::string& lang, const std::string& source) {
    // Only the exact text SYSTEM selects the operations-staff wording.
    bool system = source == kSystemSource;
    if (lang == kChinese) {
        return system ? "没有权限，如有需要，请联系运维人员"
                      : "没有权限，如有需要，请联系您的管理员";
    }
    return system ? "No rights restrictions, if necessary, please contact the transport "
                    "maintenance staff."
                  : "No permission, if necessary, please contact your administrator.";
}

// Drops one enclosing pair of double quotes, each side on its own.
std::string Unquoted(std::string value) {
    // Each side is checked alone, so a value with only a leading quote still loses it.
    if (value.starts_with('"')) value.erase(0, 1);
    if (value.ends_with('"')) value.pop_back();
    return value;
}

}  // namespace

AppBlockListApi NewAppBlockListApi(const std::string& root) {
    return {root + "/block-list", service::NewAppBlockListService()};
}

void AppBlockListApi::handle(RouteGroup& group) const {
    // The lambda captures a copy of the query object, so the route does not depend on the object
    // that handle was called on.
    group.POST("/getAppIsOrNotIn",
               [api = *this](const httplib::Request& request, httplib::Response& response) {
                   api.getAppIsOrNotInBlockList(request, response);
               });
}

void AppBlockListApi::getAppIsOrNotInBlockList(const httplib::Request& request,
                                               httplib::Response& response) const {
    AppBlockListParams params;
    // A read error is only logged; the members read before it are still looked up.
    if (zuv::Error error = readParams(request.body, params)) zuvlog::PrintlnDebug(error);
    std::string source = GetBlockSource(params);
    ErrTip tip{nullptr, nullptr};
    // The tips, and with them the desktop language, are built only for a blocked program.
    if (!source.empty()) tip = getErrTipByLocaleLang(source);
    ReplyJson(response, 200,
              {{"errTip", tip.Text},
               {"errTipTitle", tip.Title},
               {"isInBlockList", source.empty() ? "0" : "1"},
               {"status", "200"}});
}

std::string AppBlockListApi::GetBlockSource(const AppBlockListParams& params) const {
    service::Params lookup{params.Publisher, params.ProductName, params.FileName, params.Version,
                           params.FilePath};
    std::string source = service.GetBlockSource(lookup);
    if (!source.empty()) return source;
    // The second lookup runs only when the first found nothing.
    lookup.Publisher = transformPublisher(params.Publisher);
    return service.GetBlockSource(lookup);
}

std::string transformPublisher(const std::string& publisher) {
    std::vector<std::string> pieces;
    // Splits at every "="; at npos substr takes the rest, so the last piece is the text after the
    // final "=".
    for (size_t start = 0;;) {
        size_t equals = publisher.find('=', start);
        pieces.push_back(publisher.substr(start, equals - start));
        if (equals == std::string::npos) break;
        start = equals + 1;
    }
    // E.g. CN=A, O="B, Inc.", C=CN splits into CN | A, O | "B, Inc.", C | CN; the first piece is
    // the first name, and the loop below yields CN = A O = B, Inc. C, then the tail adds = CN.
    std::string result = pieces.front();
    // A piece without ", " lies inside a value that holds "=": it is carried over, with that
    // "=", into the value that the next piece (or the last) completes.
    std::string carried;
    // Each middle piece holds the previous value and the next name, split at its last ", " so a
    // comma inside a quoted value stays with the value.
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        size_t comma = pieces[i].rfind(", ");
        if (comma == std::string::npos) {
            carried += pieces[i] + "=";
            continue;
        }
        result += " = " + Unquoted(carried + pieces[i].substr(0, comma)) + " " +
                  pieces[i].substr(comma + 2);
        carried.clear();
    }
    // The last piece is appended as it stands, after any carried text.
    return result + " = " + carried + pieces.back();
}

ErrTip getErrTipByLocaleLang(const std::string& source) {
    // The language is read at each call, so a changed desktop language applies to the next
    // refusal.
    std::string lang = sys::GetData().Lang;
    return {Encoded(getErrTipTitleByLang(lang)), Encoded(getErrTipByLang(lang, source))};
}

}  // namespace api
