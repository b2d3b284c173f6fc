// The QR login's answers and cookies, as the login reads them: a page, a generated code, a poll.
#include "fuzz_input.h"
#include "login/qr_login.h"

using namespace shopvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const PollAnswer poll = ReadPollAnswer(body);
    // Addresses come only with a confirmation, and none is longer than the answer.
    FUZZ_CHECK(poll.state == QrState::Confirmed || (poll.asyncUrls.empty() && poll.redirect.empty()));
    for (const std::string& url : poll.asyncUrls) FUZZ_CHECK(url.size() <= size);
    FUZZ_CHECK(!QrStateText(poll.state).empty());
    const GeneratedCode code = ReadGeneratedCode(body);
    FUZZ_CHECK(!code.found || (!code.t.empty() && !code.ck.empty() && code.content.size() <= size));
    for (const LoginForm& form : kLoginForms) {
        const LoginPageTokens page = ReadLoginPage(body, form);
        FUZZ_CHECK(page.found == !page.token.empty() && page.token.size() <= size);
    }
    // A nick's escapes make it no longer than the cookie text that holds it (GBK of UTF-8 of "\uXXXX").
    FUZZ_CHECK(NickFromCookies(body).size() <= size);
    IsSecurityCheck(body);
    return 0;
}
