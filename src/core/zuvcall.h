// Text conversions for calls of the Windows API, which takes UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace zuvcall {

// The UTF-8 text as NUL-terminated UTF-16. A text with a NUL in it, or one that is not valid
// UTF-8, cannot be handed over and gives an empty result. Prints the outcome ("<nil>" or the
// error) to standard output on every call.
std::u16string UTF16FromString(std::string_view text);

}  // namespace zuvcall
