/*
 * Finds the desktop's user-interface language by asking three sources in turn: the LANGUAGE
 * variable, the locale variables, and then the current user's registry value. Each source returns
 * a Found that says it found nothing, or carries its raw texts or an error. GetLanguageTags stops
 * at the first source that does not report not-found, and maps each raw text through ICU to a BCP
 * 47 tag. An error from a source ends the search instead of falling through to the next source.
 */
#include "sys/locale.h"

#include <unicode/uloc.h>

#include <cstdlib>
#include <optional>

#include "host/registry.h"

namespace zuvutils::locale {

namespace {

constexpr std::string_view kNotFound = "not get sys language";

// One source's outcome: nothing found (try the next source), or its texts, or its error.
struct Found {
    bool not_found = false;
    // Defaults to an empty list, so a Found built from the flag alone still holds an ok() result.
    zuv::Result<std::vector<std::string>> texts = std::vector<std::string>{};
};

Found NotFound() { return Found{true, std::vector<std::string>{}}; }

// A variable that is set but empty counts as unset, so "LANG=" does not stop the search with an
// empty text.
std::optional<std::string> NonEmptyVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

Found FromLanguageVariable() {
    std::optional<std::string> value = NonEmptyVariable("LANGUAGE");
    if (!value) return NotFound();
    std::vector<std::string> pieces;
    size_t start = 0;
    // Splits on every colon and keeps empty pieces: "de:fr" gives {"de","fr"}, while "de::fr"
    // gives {"de","","fr"}, whose empty piece later becomes "und".
    for (size_t colon; (colon = value->find(':', start)) != std::string::npos; start = colon + 1) {
        pieces.push_back(value->substr(start, colon - start));
    }
    pieces.push_back(value->substr(start));
    return Found{false, pieces};
}

Found FromLocaleVariables() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::optional<std::string> value = NonEmptyVariable(name);
        if (!value) continue;
        // Drops the encoding suffix, so "de_DE.UTF-8" becomes "de_DE"; a value with no dot is kept
        // whole. Only the first non-empty variable of the three is used.
        std::string language = value->substr(0, value->find('.'));
        if (language == "C") language = "en_US";
        return Found{false, std::vector<std::string>{language}};
    }
    return NotFound();
}

Found FromRegistry() {
    namespace reg = host::registry;
    auto key = reg::Key::Open(reg::Root::CurrentUser, "Control Panel\\International");
    // A missing key or value is returned as an error, not as not-found, so it becomes the error of
    // GetLanguageTags.
    if (!key.ok()) return Found{false, key.error()};
    auto name = key->GetString("LocaleName");
    if (!name.ok()) return Found{false, name.error()};
    return Found{false, std::vector<std::string>{*name}};
}

std::string LanguageTag(const std::string& text) {
    // ICU reads the empty text as the process's default locale.
    if (text.empty()) return "und";
    char canonical[ULOC_FULLNAME_CAPACITY] = {};
    char tag[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    // Both ICU calls get one byte less than the buffer, so the zeroed last byte keeps the text
    // terminated. A result that fills all the room it was given shows up as the not-terminated
    // warning and is rejected as "und".
    uloc_canonicalize(text.c_str(), canonical, sizeof canonical - 1, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return "und";
    // In strict mode ICU fails on an ID that cannot be made into a well-formed tag instead of
    // dropping parts of it, and that failure leads to "und".
    uloc_toLanguageTag(canonical, tag, sizeof tag - 1, /*strict=*/true, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || tag[0] == '\0') {
        return "und";
    }
    return tag;
}

}  // namespace

zuv::Result<std::vector<std::string>> GetLanguageTags() {
    // The sources are plain function pointers, tried in this fixed order.
    for (Found (*source)() : {FromLanguageVariable, FromLocaleVariables, FromRegistry}) {
        Found found = source();
        if (found.not_found) continue;
        if (!found.texts.ok()) return found.texts.error();
        std::vector<std::string> tags;
        for (const std::string& text : *found.texts) tags.push_back(LanguageTag(text));
        return tags;
    }
    return zuv::Error("getLanguages: " + std::string(kNotFound));
}

}  // namespace zuvutils::locale
