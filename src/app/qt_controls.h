#pragma once

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "ui/controls.h"

class QThread;

namespace shopvane {

class GuiQueue;
class ModalResponder;

// The control operations on the real widgets. On the GUI thread an operation runs at once; from
// any other thread it is handed to the GUI thread and the caller waits for it, while the GUI
// thread never waits for anyone. Once shutdown() has run, operations return their empty result
// at once instead of waiting for a window that is going away.
class QtControls : public Controls {
public:
    explicit QtControls(MainWindow& window);
    ~QtControls() override;

    void setResponder(ModalResponder* responder) { m_responder = responder; }
    void shutdown();
    bool isShutDown() const { return m_shutdown->load(); }

    std::string ReadText(Ctl control) override;
    std::string ReadTextUtf8(Ctl control) override;
    void WriteText(Ctl control, const std::string& text) override;
    bool IsChecked(Ctl radio) override;
    void SetChecked(Ctl radio, bool checked) override;
    void SetVisible(Ctl control, bool visible) override;
    void SetDisabled(Ctl control, bool disabled) override;
    void SetHeight(Ctl control, int pixels) override;
    int SliderPosition(Ctl slider) override;
    int ListRowCount(Ctl list) override;
    int ListInsertRow(Ctl list) override;
    int ListAppendRows(Ctl list, int count) override;
    std::string ListGetCell(Ctl list, int row, int column) override;
    void ListSetCell(Ctl list, int row, int column, const std::string& text) override;
    void ListDeleteAll(Ctl list) override;
    void ListRemoveRows(Ctl list, const std::vector<int>& rows) override;
    int ListColumnCount(Ctl list) override;
    int ListSelectedRow(Ctl list) override;
    std::vector<int> ListSelectedRows(Ctl list) override;
    void ListSetCellHint(Ctl list, int row, int column, const std::string& hint, double heat) override;
    void ListSetCellMark(Ctl list, int row, int column, const std::string& mark) override;
    void ListSetRows(Ctl list, int firstRow, const std::vector<std::vector<std::string>>& rows) override;
    void ListReorderRows(Ctl list, const std::vector<int>& order) override;
    std::vector<std::vector<std::string>> ListGetColumns(Ctl list, const std::vector<int>& columns) override;
    std::string StatusGetText(Ctl statusBar, StatusPart part) override;
    void StatusSetText(Ctl statusBar, StatusPart part, const std::string& text) override;
    void ChartSetValues(Ctl chart, ChartSetting setting, const ChartValue& value) override;
    void EditAppendText(Ctl edit, const std::string& text) override;
    void ShowQrCode(Ctl picture, const std::string& content) override;
    int MessageBox(const std::string& text, int buttons = kButtonsOk,
                   const std::optional<std::string>& title = std::nullopt) override;
    void PopupMenu(Ctl menu) override;
    void SetClipboardText(const std::string& text) override;
    bool SaveFileDialog(Ctl dialog, std::string& path, FileType& type) override;
    void OpenUrl(const std::string& address) override;
    void Notify(const std::string& text) override;
    bool SellerPresent() override;
    void ShowPage(Ctl tabs, int page) override;
    void ProcessEvents() override;
    void Delay(int milliseconds) override;
    void RunResponsive(const std::function<void()>& work) override;

    // Starts work on the GUI thread, which calls done() once it has finished (a job the desktop
    // answers later); the calling thread, never the GUI thread, waits for that. False when the
    // window went away first, or when called on the GUI thread (which never waits).
    bool RunOnGuiUntilDone(std::function<void(std::function<void()>)> work);

private:
    bool onGuiThread() const;
    // Runs work on the GUI thread and returns its result; fallback when shutting down.
    template <typename R>
    R call(std::function<R()> work, R fallback);
    // The same for work that gives nothing back.
    void run(std::function<void()> work);
    // Starts work on the GUI thread, which calls done(result) whenever it is ready (a box closes);
    // the caller waits for that without the GUI thread waiting for anything.
    template <typename R>
    R callAsync(std::function<void(std::function<void(R)>)> work, R fallback);

    int showMessageBox(const std::string& text, int buttons, const std::string& title,
                       std::function<void(int)> done);

    QPointer<MainWindow> m_window;
    QThread* m_guiThread;
    std::unique_ptr<GuiQueue> m_queue;
    std::shared_ptr<std::atomic<bool>> m_shutdown;
    ModalResponder* m_responder = nullptr;
};

}  // namespace shopvane
