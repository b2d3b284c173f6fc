#pragma once

#include <string>
#include <string_view>

namespace shopvane {

// The MD5 digest of the bytes as 32 lower-case hex digits: the marketplace's request sign.
std::string Md5Hex(std::string_view bytes);

}  // namespace shopvane
