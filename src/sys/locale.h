// The user-interface language of the desktop, as BCP 47 language tags.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace zuvutils::locale {

// Tries the LANGUAGE variable, then LC_ALL, LC_MESSAGES and LANG, then the current user's
// "LocaleName" registry value; the first source that finds something decides. Each text found
// is canonicalised ("en_US" -> "en-US"; an invalid text -> "und").
zuv::Result<std::vector<std::string>> GetLanguageTags();

}  // namespace zuvutils::locale
