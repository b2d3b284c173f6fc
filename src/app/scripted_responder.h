#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/modal_responder.h"

namespace shopvane {

// A ModalResponder that answers from a script and records what it was asked: message boxes
// get the next queued code (OK when the queue is empty), the save dialog the next queued path.
class ScriptedResponder : public ModalResponder {
public:
    struct Box {
        std::string text, title;
        int buttons;
    };

    void queueAnswer(int code) {
        std::lock_guard lock(m_mutex);
        m_answers.push_back(code);
    }
    // An empty optional cancels the dialog.
    void queuePath(std::optional<std::string> path, FileType type = FileType::CsvGbk) {
        std::lock_guard lock(m_mutex);
        m_paths.push_back(path ? std::optional<SavedFile>(SavedFile{std::move(*path), type}) : std::nullopt);
    }
    // Runs while the next save dialog is "open", as whatever else the program does meanwhile.
    void whileDialogOpen(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        m_whileDialog = std::move(work);
    }
    // Runs while the next message box is "open", before it is answered: what the user does meanwhile.
    void whileBoxOpen(std::function<void()> work) {
        std::lock_guard lock(m_mutex);
        m_whileBox = std::move(work);
    }
    void queueMenuChoice(int index) {
        std::lock_guard lock(m_mutex);
        m_menuChoices.push_back(index);
    }
    // While set, message boxes are really shown (for tests that click them).
    void setShowBoxes(bool show) {
        std::lock_guard lock(m_mutex);
        m_showBoxes = show;
    }

    std::vector<Box> boxes() const {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }
    std::vector<std::vector<std::string>> menus() const {
        std::lock_guard lock(m_mutex);
        return m_menus;
    }
    std::vector<std::string> openedUrls() const {
        std::lock_guard lock(m_mutex);
        return m_urls;
    }
    int dialogsShown() const {
        std::lock_guard lock(m_mutex);
        return m_dialogs;
    }

    std::optional<int> messageBox(const std::string& text, int buttons, const std::string& title) override {
        std::function<void()> meanwhile;
        {
            std::lock_guard lock(m_mutex);
            meanwhile.swap(m_whileBox);
        }
        if (meanwhile) meanwhile();
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({text, title, buttons});
        if (m_showBoxes) return std::nullopt;
        if (m_answers.empty()) return 0;
        const int code = m_answers.front();
        m_answers.pop_front();
        return code;
    }

    std::optional<std::optional<SavedFile>> saveFileDialog() override {
        std::function<void()> meanwhile;
        {
            std::lock_guard lock(m_mutex);
            meanwhile.swap(m_whileDialog);
        }
        if (meanwhile) meanwhile();
        std::lock_guard lock(m_mutex);
        ++m_dialogs;
        if (m_paths.empty()) return std::optional<SavedFile>();
        auto path = m_paths.front();
        m_paths.pop_front();
        return path;
    }

    std::optional<int> popupMenu(const std::vector<std::string>& items) override {
        std::lock_guard lock(m_mutex);
        m_menus.push_back(items);
        if (m_menuChoices.empty()) return -1;
        const int index = m_menuChoices.front();
        m_menuChoices.pop_front();
        return index;
    }

    bool openUrl(const std::string& address) override {
        std::lock_guard lock(m_mutex);
        m_urls.push_back(address);
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::deque<std::optional<SavedFile>> m_paths;
    std::deque<int> m_menuChoices;
    std::function<void()> m_whileDialog, m_whileBox;
    bool m_showBoxes = false;
    std::vector<Box> m_boxes;
    std::vector<std::vector<std::string>> m_menus;
    std::vector<std::string> m_urls;
    int m_dialogs = 0;
};

}  // namespace shopvane
