#pragma once

// The simulator's pages: how the marketplace, the services and the release page write what the
// catalogue holds. Internal to sim/.

#include <string>
#include <vector>

#include "sim/catalogue.h"

namespace shopvane::sim {

// The search page at offset, in its layout, changed as the fault asks (UTF-8).
std::string SearchPage(const Catalogue& catalogue, const std::string& keywordGbk, bool tmall, bool sales,
                       int offset, int fetch, Fault shape);
// The item's page (GBK), padded before its time for Fault::HugeText; the page for an unknown ID.
std::string ItemPage(const Catalogue& catalogue, const std::string& itemId, Fault fault = Fault::None);
std::string UnknownItemPage();
// The two services' answers for the item (UTF-8 HTML).
std::string Service1Answer(const Catalogue& catalogue, const std::string& itemId, Fault fault);
std::string Service2Answer(const Catalogue& catalogue, const std::string& itemId, Fault fault);
// The release page announcing the catalogue's version.
std::string ReleasePage(const Catalogue& catalogue);
// A verification page without data, as the marketplace shows instead of an answer.
std::string VerificationPage();
// The short slider page the old marketplace answered now and then: a line of words (UTF-8).
std::string SliderPage();
// The marketplace's login page: a form with its password field.
std::string LoginPage();

// Today's search page: the application shell, no item data (UTF-8).
std::string TodayShellPage(const std::string& keywordGbk);
// The API's answer for the page, wrapped in the callback: its cards, or cut or flooded as asked.
std::string TodayCardsAnswer(const Catalogue& catalogue, const std::string& keywordGbk, bool tmall,
                             bool sales, int page, const std::string& callback, TodayReply shape,
                             int totalPages = 100);
// One of the API's refusals (not Cards, Cut or a flood), wrapped in the callback.
std::string TodayRefusal(TodayReply kind, const std::string& callback);

// The QR login's pages and answers (UTF-8): the login page holding its token, a generated code, a
// poll's answer (asyncUrls and redirect only with CONFIRMED), an answer of a shape no form had, and
// the user API's answers.
std::string QrLoginPage(const std::string& csrf);
std::string QrGeneratedAnswer(const std::string& t, const std::string& ck, const std::string& content);
std::string QrPollAnswer(const std::string& status, const std::vector<std::string>& asyncUrls = {},
                         const std::string& redirect = {});
std::string QrUnknownAnswer();
std::string UserAnswer(const std::string& callback, const std::string& nick);  // nick empty: expired
std::string UserTokenRefusal(const std::string& callback);

}  // namespace shopvane::sim
