#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shopvane {

// Answers the window's modal questions without a person: used by tests and the demo tour only.
// Each call runs on the GUI thread; texts are UTF-8. Returning nullopt shows the real thing.
class ModalResponder {
public:
    virtual ~ModalResponder() = default;
    virtual std::optional<int> messageBox(const std::string& text, int buttons, const std::string& title) = 0;
    // The outer nullopt shows the real dialog; an inner nullopt is a cancelled dialog.
    virtual std::optional<std::optional<std::string>> saveFileDialog() = 0;
    // The index of the chosen menu item, -1 for none.
    virtual std::optional<int> popupMenu(const std::vector<std::string>& items) = 0;
    // True when the address was taken care of (no browser opens).
    virtual bool openUrl(const std::string& address) = 0;
};

}  // namespace shopvane
