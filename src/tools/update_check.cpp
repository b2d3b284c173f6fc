/*
 * Fetches the release page on a background thread, cuts the version text out of it and compares it
 * as a number with the program's own version, which it reads from the status bar. That part must
 * therefore be filled before the check gets there. Each outcome is written to the latest-version
 * part.
 */
#include "tools/update_check.h"

#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {

std::string ReleaseVersion(std::string_view utf8Page) {
    return Utf8TextBetween(utf8Page, "<p>版本：", "</p>", kMaxVersionBytes);
}

void UpdateCheck(Shell& shell) {
    Controls& ui = shell.ui;
    HttpArgs args;
    args.maxBodyBytes = kMaxReleasePageBytes;
    const std::string version = ReleaseVersion(HttpRequest(shell.endpoints.releasePage, args));
    ui.Delay(shell.tuning.settleDelayMs);
    // No version read is a failed check, not "the latest": the seller would trust an old program.
    const double newest = TextToNumber(version);
    if (newest <= 0) {
        ui.StatusSetText(Ctl::状态条1, kLatestVersionPart, Gbk("检查失败"));
        return;
    }
    const double own = TextToNumber(ui.StatusGetText(Ctl::状态条1, kOwnVersionPart));
    // Both are doubles, so a difference within kTolerance counts as the same version.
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
