#pragma once

#include <string>
#include <string_view>

#include "ui/shell.h"

namespace shopvane {

// The result line for an item page: "下架时间：星期四 2014-11-20 17:57:09  上架时间：2014-11-13 17:57:09".
// Empty when the 13 characters after the first "ends=" are not epoch milliseconds. A listing time
// that is missing or not 13 digits shows as "未知" (unknown) rather than a made-up date.
std::string ItemTimeText(std::string_view page);

// The tools tab's query button: loads the address typed and shows its times; and its clear button.
void OnQueryTimeClicked(Shell& shell);
void OnClearTimeClicked(Shell& shell);

}  // namespace shopvane
