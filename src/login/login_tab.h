#pragma once

#include "ui/shell.h"

namespace shopvane {

// The seller's login in tab 4 and its QR window (GUI thread). A login by scanning is kept in the
// system's secret store where there is one; the pasted cookie too when "记住登录" is ticked.

// Opens the QR window with a new code, polled until it is confirmed, expired or cancelled, or the
// window is closed.
void OnScanLoginClicked(Shell& shell);
// A click on the code: a new one, when the last has ended (expired, cancelled, not reachable).
void OnQrCodeClicked(Shell& shell);
void OnQrWindowClosed(Shell& shell);
void OnLogoutClicked(Shell& shell);
void OnRememberLoginChanged(Shell& shell);
void OnPastedCookieChanged(Shell& shell);
// Opens the QR window and waits until the seller has logged in (true), or closed the window, or the
// thread's requests are cancelled (false). From a background thread: a paused collection's.
bool ScanToContinue(Shell& shell);
// At start: the kept login read back from the secret store and checked with the marketplace.
void RestoreLogin(Shell& shell);

// The keys the secret store keeps the login under.
inline constexpr const char* kLoginSecret = "login";
inline constexpr const char* kPastedCookieSecret = "pasted-cookie";

}  // namespace shopvane
