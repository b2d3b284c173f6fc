#pragma once

#include <string>
#include <string_view>

#include "ui/shell.h"

namespace shopvane {

// The release page is a small page of our own; a longer answer is none.
constexpr std::size_t kMaxReleasePageBytes = 1u << 20;
// A version is a few characters; a longer text is no version (it would fill the status bar).
constexpr std::size_t kMaxVersionBytes = 32;

// The version text of a release page (UTF-8): between "<p>版本：" and "</p>", as GBK; empty when a
// marker is missing or the text is longer than kMaxVersionBytes. Only that text is converted.
std::string ReleaseVersion(std::string_view utf8Page);

// The update check's thread: asks the release page for the current version, shows it in the
// status bar and offers the page when it is newer than the program's own; "已是最新版" when it is
// not, "检查失败" when no version could be read (no answer, no markers, no number).
void UpdateCheck(Shell& shell);

// The main window's created event: starts the update check on a thread of its own.
void OnMainWindowCreated(Shell& shell);

}  // namespace shopvane
