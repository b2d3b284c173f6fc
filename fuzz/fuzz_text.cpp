// TextBetween, the text to number and number to text rules, date-time reading, MillisToTime and
// the GBK conversions.
#include <algorithm>
#include <cmath>

#include "fuzz_input.h"
#include "text/datetime.h"
#include "text/gbk.h"
#include "text/text.h"

using namespace shopvane;

namespace {

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Lower-cases the ASCII letters that stand alone, walking GBK characters: the case-insensitive
// search must equal a plain search over texts folded this way.
std::string foldLetters(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); i += GbkCharLength(out, i))
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = FuzzParts(data, size, 4);
    const std::string between =
        TextBetween(parts[0], parts[1], parts[2], static_cast<int>(size % 7) - 2, (size & 1) != 0);
    FUZZ_CHECK(between.size() <= parts[0].size());

    const double number = TextToNumber(parts[0]);
    FUZZ_CHECK(std::isfinite(number));
    const std::string text = NumberToText(number);
    const double back = TextToNumber(text);
    FUZZ_CHECK(std::fabs(back - number) <= std::fabs(number) * 1e-12 + 1e-300);

    const DateTime t = ReadDateTime(parts[1]);
    FUZZ_CHECK(t == kNoDateTime || (t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
                                    t.hour < 24 && t.minute < 60 && t.second < 60));
    const std::string local = MillisToTime(parts[3]);
    // Either nothing or "Y-M-D hh:mm:ss".
    FUZZ_CHECK(local.empty() ||
               (std::count(local.begin(), local.end(), ':') == 2 && local.find(' ') != std::string::npos));
    (void)时间_到文本(t, static_cast<int>(size % 5), static_cast<int>(size % 7));

    const std::string utf8 = GbkToUtf8(parts[0]);
    FUZZ_CHECK(validUtf8(utf8));
    // Text that decoded without a replacement character comes back byte for byte.
    if (utf8.find("\xEF\xBF\xBD") == std::string::npos) FUZZ_CHECK(Utf8ToGbk(utf8) == parts[0]);
    FUZZ_CHECK(Utf8ToGbk(parts[2]).size() == Utf8ToGbkLength(parts[2]));
    FUZZ_CHECK(FindText(parts[2], parts[3], 0, true) ==
               FindText(foldLetters(parts[2]), foldLetters(parts[3])));
    (void)Trim(parts[2]);
    (void)Split(parts[2], parts[3]);
    return 0;
}
