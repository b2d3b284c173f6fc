// RegexObject with any pattern over any subject, every match and group read back.
#include "fuzz_input.h"
#include "web/regex_object.h"

using namespace shopvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte holds the option bits, so an empty input has nothing to run.
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    const auto parts = FuzzParts(data + 1, size - 1, 3);
    RegexObject regex;
    // Two bits make three states: with bit 1 clear no value is passed, otherwise bit 2 picks true
    // or false.
    const bool ran =
        regex.Search(parts[0], parts[1], (flags & 1) ? std::optional<bool>(flags & 2) : std::nullopt,
                     flags & 4, flags & 8, flags & 16);
    FUZZ_CHECK(ran || regex.MatchCount() == 0);
    const int count = regex.MatchCount();
    FUZZ_CHECK(count >= 0 && (count <= 1 || (flags & 8)));
    const int groups = regex.SubMatchCount();
    // Matches count from 1, so the loop also asks for one before the first and one after the last;
    // both must give empty text.
    for (int m = 0; m <= count + 1; ++m) {
        int position = 0;
        const std::string text = regex.MatchText(m, &position);
        FUZZ_CHECK(m >= 1 && m <= count ? position >= 0 : text.empty());
        for (int g = 0; g <= groups + 1; ++g) (void)regex.SubMatchText(m, g, &position);
    }
    (void)regex.Replace(parts[2]);
    (void)regex.GetPattern();
    return 0;
}
