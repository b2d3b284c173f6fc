#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "text/gbk.h"

namespace shopvane {

// The border between the program's GBK texts and Qt's Unicode strings.
inline QString ToQt(std::string_view gbk) {
    const std::u16string u = GbkToUtf16(gbk);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

inline std::string FromQt(const QString& text) {
    return Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                          static_cast<std::size_t>(text.size())));
}

}  // namespace shopvane
