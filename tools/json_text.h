// Text forms for vxbtool's JSON output: UTF-16 texts as JSON string
// literals (UTF-8, with the escapes JSON requires) and bytes as base64 (read
// back by the import).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexilo::tools {

// `text` as a JSON string literal, quotes included. Unpaired surrogates
// become U+FFFD.
std::string JsonString(std::u16string_view text);

// `bytes` in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes);

// The bytes of the base64 text `text` (RFC 4648, padding required); none
// for a text that is not base64.
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace vexilo::tools
