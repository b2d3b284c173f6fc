#include "login/login_tab.h"

#include <chrono>
#include <thread>

#include "login/qr_login.h"
#include "text/text.h"
#include "ui/secret_store.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

// A poll that met no answer is tried this many times before the window says so.
constexpr int kPollFailuresTold = 3;
// How long the window shows the success before it closes.
constexpr int kSuccessShownMs = 1500;

bool ongoing(QrState state) { return state == QrState::Waiting || state == QrState::Scanned; }

// Waits, ending early when the attempt is stopped or the window goes.
bool waitFor(Shell& shell, const std::atomic<bool>& stop, int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stop && !shell.closing && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !stop && !shell.closing;
}

// Tab 4's word on the login, and how long it lasts where the secret store did not keep it.
std::string loggedInText(Shell& shell, const std::string& nick, bool kept) {
    std::string text = Gbk("已登录：") + nick;
    if (kept) return text;
    return text + Gbk(shell.secrets ? "（没有密码保管服务，只在本次运行中有效）" : "（只在本次运行中有效）");
}

// Keeps the login in the secret store (a background thread); whether it is kept.
bool keep(Shell& shell, const std::string& cookies) {
    return shell.secrets && shell.secrets->Write(kLoginSecret, cookies) == SecretStore::Result::Done;
}

// One code from its generation to its end, on a background thread.
void attempt(Shell& shell, const std::shared_ptr<std::atomic<bool>>& stop) {
    Controls& ui = shell.ui;
    ScopedCancelFlag cancel(*stop);
    QrLogin login(shell.endpoints);
    auto show = [&](QrState state, const std::string& nick = {}) {
        if (*stop) return;
        shell.login.state = static_cast<int>(state);
        ui.WriteText(Ctl::标签扫码状态, QrStateText(state, nick));
    };
    QrState state = login.Generate();
    ui.ShowQrCode(Ctl::图片二维码, state == QrState::Waiting ? login.Content() : std::string());
    show(state);
    for (int failures = 0; ongoing(state) && waitFor(shell, *stop, kQrPollIntervalMs);) {
        QrState next = login.Poll();
        // One poll lost on the way is no news; several in a row are.
        if (next == QrState::Unreachable && ++failures < kPollFailuresTold) continue;
        failures = 0;
        if (next != state) show(next);
        state = next;
    }
    if (state != QrState::Confirmed || *stop) {
        if (!ongoing(state)) ui.ShowQrCode(Ctl::图片二维码, "");
        return;
    }
    // The marketplace names the seller, and sets the signing token on the way.
    std::string cookies = login.Cookies();
    const LoginCheck check = CheckLogin(shell.endpoints, cookies);
    const std::string nick = check.nick.empty() ? login.Nick() : check.nick;
    shell.login.Hold(cookies);
    show(QrState::Confirmed, nick);
    ui.ShowQrCode(Ctl::图片二维码, "");
    const bool kept = keep(shell, cookies);
    ui.WriteText(Ctl::标签登录状态, loggedInText(shell, nick, kept));
    if (waitFor(shell, *stop, kSuccessShownMs)) ui.SetVisible(Ctl::窗口扫码登录, false);
}

void startAttempt(Shell& shell) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(shell.login.mutex);
        if (shell.login.attempt) *shell.login.attempt = true;
        shell.login.attempt = stop;
    }
    shell.login.state = static_cast<int>(QrState::Waiting);
    shell.ui.WriteText(Ctl::标签扫码状态, Gbk("正在获取二维码…"));
    if (!StartThread(shell, [&shell, stop] { attempt(shell, stop); }))
        shell.ui.WriteText(Ctl::标签扫码状态, Gbk("系统资源不足，请稍后再试"));
}

void stopAttempt(Shell& shell) {
    std::lock_guard lock(shell.login.mutex);
    if (shell.login.attempt) *shell.login.attempt = true;
    shell.login.attempt.reset();
}

}  // namespace

void OnScanLoginClicked(Shell& shell) {
    shell.ui.SetVisible(Ctl::窗口扫码登录, true);
    startAttempt(shell);
}

void OnQrCodeClicked(Shell& shell) {
    const auto state = static_cast<QrState>(shell.login.state.load());
    if (!ongoing(state) && state != QrState::Confirmed) startAttempt(shell);
}

void OnQrWindowClosed(Shell& shell) { stopAttempt(shell); }

void OnLogoutClicked(Shell& shell) {
    stopAttempt(shell);
    shell.login.Hold({});
    {
        // What the marketplace set for the session goes with it.
        std::lock_guard lock(shell.marketCookies.mutex);
        shell.marketCookies.set.clear();
    }
    shell.ui.WriteText(Ctl::标签登录状态, Gbk("未登录"));
    if (shell.secrets) StartThread(shell, [&shell] { shell.secrets->Remove(kLoginSecret); });
}

void OnRememberLoginChanged(Shell& shell) {
    if (!shell.secrets) return;
    const bool remember = shell.ui.IsChecked(Ctl::选择框记住登录);
    const std::string pasted = remember ? shell.ui.ReadText(Ctl::编辑框Cookie) : std::string();
    StartThread(shell, [&shell, remember, pasted] {
        if (!remember || pasted.empty()) {
            shell.secrets->Remove(kPastedCookieSecret);
            return;
        }
        if (shell.secrets->Write(kPastedCookieSecret, pasted) == SecretStore::Result::Unavailable) {
            shell.ui.SetChecked(Ctl::选择框记住登录, false);
            shell.ui.MessageBox(Gbk("系统没有密码保管服务，Cookie只在本次运行中有效。"));
        }
    });
}

void OnPastedCookieChanged(Shell& shell) {
    if (shell.ui.IsChecked(Ctl::选择框记住登录)) OnRememberLoginChanged(shell);
}

bool ScanToContinue(Shell& shell) {
    OnScanLoginClicked(shell);
    for (;;) {
        if (ScopedCancelFlag::cancelled() || shell.closing) return false;
        if (static_cast<QrState>(shell.login.state.load()) == QrState::Confirmed) return true;
        {
            std::lock_guard lock(shell.login.mutex);
            if (!shell.login.attempt) return false;  // the window was closed
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void RestoreLogin(Shell& shell) {
    if (!shell.secrets) return;
    StartThread(shell, [&shell] {
        Controls& ui = shell.ui;
        std::string pasted;
        if (shell.secrets->Read(kPastedCookieSecret, pasted) == SecretStore::Result::Done &&
            !pasted.empty()) {
            ui.WriteText(Ctl::编辑框Cookie, pasted);
            ui.SetChecked(Ctl::选择框记住登录, true);
        }
        std::string cookies;
        const SecretStore::Result read = shell.secrets->Read(kLoginSecret, cookies);
        if (read == SecretStore::Result::Unavailable) {
            ui.WriteText(Ctl::标签登录状态, Gbk("未登录（没有密码保管服务：登录只在本次运行中有效）"));
            return;
        }
        if (read != SecretStore::Result::Done || cookies.empty()) return;
        ScopedCancelFlag cancel(shell.closing);
        const LoginCheck check = CheckLogin(shell.endpoints, cookies);
        if (check.verdict == LoginCheck::Lapsed) {
            shell.secrets->Remove(kLoginSecret);
            ui.WriteText(Ctl::标签登录状态, Gbk("登录已过期，请扫码登录"));
            return;
        }
        const std::string nick = check.nick.empty() ? NickFromCookies(cookies) : check.nick;
        shell.login.Hold(cookies);
        ui.WriteText(Ctl::标签登录状态, loggedInText(shell, nick, true));
    });
}

}  // namespace shopvane
