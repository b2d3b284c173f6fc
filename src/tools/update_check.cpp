#include "tools/update_check.h"

#include "web/http_request.h"
#include "text/text.h"

namespace shopvane {
namespace {

constexpr int kOwnVersionPart = 1;
constexpr int kLatestVersionPart = 3;
// A version is a few characters; a longer text is no version (it would fill the status bar).
constexpr std::size_t kMaxVersionBytes = 32;

}  // namespace

std::string ReleaseVersion(std::string_view utf8Page) {
    std::string version = TextBetween(Utf8ToGbk(utf8Page), Gbk("<p>版本："), "</p>");
    return version.size() > kMaxVersionBytes ? std::string() : version;
}

void UpdateCheck(Shell& shell) {
    Controls& ui = shell.ui;
    const std::string page = HttpRequest(shell.endpoints.releasePage);
    ui.Delay(shell.tuning.settleDelayMs);
    const std::string version = ReleaseVersion(page);
    const double newest = TextToNumber(version);
    const double own = TextToNumber(ui.StatusGetText(Ctl::状态条1, kOwnVersionPart));
    if (newest - own > kTolerance) {
        ui.StatusSetText(Ctl::状态条1, kLatestVersionPart, version);
        if (ui.MessageBox(Gbk("最新版已发布，是否更新"), kButtonsOkCancel, Gbk("更新提示")) == kResultOk)
            ui.OpenUrl(shell.endpoints.releasePage);
    } else {
        ui.StatusSetText(Ctl::状态条1, kLatestVersionPart, Gbk("已是最新版"));
    }
}

void OnMainWindowCreated(Shell& shell) {
    StartThread(shell, [&shell] { UpdateCheck(shell); });
}

}  // namespace shopvane
