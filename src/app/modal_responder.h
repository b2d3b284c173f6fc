#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/controls.h"

namespace shopvane {

// What a save dialog was answered with.
struct SavedFile {
    std::string path;  // in the file system's encoding
    FileType type = FileType::CsvGbk;
};

// Answers the window's modal questions without a person: used by tests and the demo tour only.
// Each call runs on the GUI thread; texts are UTF-8. Returning nullopt shows the real thing.
class ModalResponder {
public:
    virtual ~ModalResponder() = default;
    virtual std::optional<int> messageBox(const std::string& text, int buttons, const std::string& title) = 0;
    // The outer nullopt shows the real dialog; an inner nullopt is a cancelled dialog.
    virtual std::optional<std::optional<SavedFile>> saveFileDialog() = 0;
    // The index of the chosen menu item, -1 for none.
    virtual std::optional<int> popupMenu(const std::vector<std::string>& items) = 0;
    // True when the address was taken care of (no browser opens).
    virtual bool openUrl(const std::string& address) = 0;
};

}  // namespace shopvane
