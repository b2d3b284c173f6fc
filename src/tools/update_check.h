#pragma once

#include <string>
#include <string_view>

#include "ui/shell.h"

namespace shopvane {

// The version text of a release page (UTF-8): between "<p>版本：" and "</p>", as GBK.
std::string ReleaseVersion(std::string_view utf8Page);

// The update check's thread: asks the release page for the current version, shows it in the
// status bar and offers the page when it is newer than the program's own.
void UpdateCheck(Shell& shell);

}  // namespace shopvane
