#include "tools/item_time_query.h"

#include "collect/delisting_lookup.h"
#include "text/datetime.h"
#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr std::size_t kMillisDigits = 13;

// The 13 characters after the first marker, as local time text; empty when there is no marker
// or they are not 13 digits (anything else would come out as a made-up date).
std::string timeAfter(std::string_view page, std::string_view marker) {
    const std::size_t at = FindText(page, marker);
    if (at == kNotFound) return {};
    const std::string_view millis = page.substr(at + marker.size(), kMillisDigits);
    if (millis.size() != kMillisDigits || millis.find_first_not_of("0123456789") != std::string_view::npos)
        return {};
    return MillisToTime(millis);
}

}  // namespace

std::string ItemTimeText(std::string_view page) {
    const std::string delisting = timeAfter(page, "ends=");
    if (delisting.empty()) return {};
    std::string listing = timeAfter(page, "starts=");
    if (listing.empty()) listing = Gbk("未知");
    return Gbk("下架时间：") + WeekdayName(ReadDateTime(delisting)) + " " + delisting + Gbk("  上架时间：") +
           listing;
}

void OnQueryTimeClicked(Shell& shell) {
    Controls& ui = shell.ui;
    ui.WriteText(Ctl::编辑框上下架时间, "");
    // A pasted address often brings a space or a line break along; one inside it stays an error.
    const std::string address = TrimWhiteSpace(ui.ReadText(Ctl::编辑框商品网址));
    // The window keeps answering while the page loads (a server that never answers would
    // otherwise freeze it for the whole time-out); the button waits for this query to end.
    ui.SetDisabled(Ctl::按钮时间查询, true);
    std::string page;
    ui.RunResponsive([&shell, &address, &page] {
        ScopedCancelFlag cancel(shell.closing);
        HttpArgs args;
        args.maxBodyBytes = kMaxItemPageBytes;  // an item page, as the lookups read it
        page = HttpRequest(address, args);
    });
    ui.Delay(shell.tuning.settleDelayMs);
    ui.SetDisabled(Ctl::按钮时间查询, false);
    const std::string result = ContainsText(page, "ends=") ? ItemTimeText(page) : std::string();
    if (result.empty()) {
        ui.MessageBox(Gbk("请检查网址是否正确"));
        return;
    }
    ui.WriteText(Ctl::编辑框上下架时间, result);
}

void OnClearTimeClicked(Shell& shell) {
    shell.ui.WriteText(Ctl::编辑框商品网址, "");
    shell.ui.WriteText(Ctl::编辑框上下架时间, "");
}

}  // namespace shopvane
