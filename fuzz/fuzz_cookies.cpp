// MergeCookies and the response-header side of HttpRequest (Set-Cookie rewriting and cutting).
#include "fuzz_input.h"
#include "text/text.h"
#include "web/cookies.h"
#include "web/http_request.h"

using namespace shopvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parts = FuzzParts(data, size, 3);
    std::string cookies = parts[0], fresh = parts[1];
    const std::string merged = MergeCookies(cookies, fresh);
    // The merge works on its arguments in place: the first must end up equal to the returned text
    // and the second without spaces.
    FUZZ_CHECK(merged == cookies);
    FUZZ_CHECK(RemoveSpaces(fresh) == fresh);
    // The only spaces left are those of the "; " between parts.
    for (std::size_t i = 0; i < merged.size(); ++i)
        if (merged[i] == ' ') FUZZ_CHECK(i > 0 && merged[i - 1] == ';');
    // Dropping every space must equal closing up each "; ", so "a=1; b=2" gives "a=1;b=2" both
    // ways.
    FUZZ_CHECK(RemoveSpaces(cookies) == ReplaceAll(cookies, "; ", ";"));

    std::string headers = parts[2], jar = parts[0];
    // Works on copies, so the header name and value calls below still read parts[2] as it came in.
    const std::string newCookies = TakeResponseCookies(headers, jar);
    FUZZ_CHECK(!ContainsText(headers, "set-cookie") || ContainsText(headers, "Set-Cookie"));
    FUZZ_CHECK(newCookies.find(' ') == std::string::npos);
    (void)HeaderName(parts[2]);
    const std::string value = HeaderValue(parts[2]);
    FUZZ_CHECK(Trim(value) == value);
    return 0;
}
