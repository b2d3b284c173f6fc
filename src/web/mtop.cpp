#include "web/mtop.h"

#include <algorithm>

#include "text/text.h"
#include "web/cookies.h"
#include "web/endpoints.h"
#include "web/md5.h"

namespace shopvane {

std::string TodaySign(std::string_view token, std::string_view t, std::string_view data) {
    std::string signed_;
    signed_.append(token).append("&").append(t).append("&").append(kTodayAppKey).append("&").append(data);
    return Md5Hex(signed_);
}

std::string TodayToken(std::string_view cookies) {
    const std::string value = CookieValue(cookies, "_m_h5_tk");
    return value.substr(0, value.find('_'));
}

std::string MtopRequestAddress(std::string_view api, std::string_view apiName, std::string_view version,
                               std::string_view t, std::string_view sign, int callback,
                               std::string_view data) {
    std::string url(api);
    url += "?jsv=2.7.4&appKey=";
    url.append(kTodayAppKey).append("&t=").append(t).append("&sign=").append(sign);
    url.append("&api=").append(apiName).append("&v=").append(version);
    url += "&timeout=10000&type=jsonp&dataType=jsonp&callback=mtopjsonp" + std::to_string(callback) +
           "&data=" + UrlComponent(data);
    return url;
}

}  // namespace shopvane
