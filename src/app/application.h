#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ui/shell.h"
#include "web/endpoints.h"

class QApplication;

namespace shopvane {

class History;
class MainWindow;
class QtControls;
class CollectionQueue;
class SecretStore;
class Watcher;
class WorkerPool;

// The assembled program: the main window, its control operations and the handlers' shell.
class Application {
public:
    // quitOnClose: closing the window ends the event loop (the program); tests keep it running.
    // historyFolder: where collections are kept; empty keeps none.
    explicit Application(const Endpoints& endpoints, bool quitOnClose = true,
                         const std::string& historyFolder = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    MainWindow& window() { return *m_window; }
    QtControls& controls() { return *m_controls; }
    Shell& shell() { return *m_shell; }
    WorkerPool& workerPool() { return *m_workerPool; }

    // Shows the window centred on the screen and raises its created event; inTray, the program
    // started with the session: only the tray's icon shows, where the desktop has a tray.
    void show(bool inTray = false);

private:
    std::unique_ptr<History> m_history;        // first: it outlives everything that records into it
    std::string m_historyMessage;              // for the seller once the window shows
    std::unique_ptr<CollectionQueue> m_queue;  // every collection, one at a time
    // Declared before the window, so the window (and with it every queued call) goes first.
    std::unique_ptr<QtControls> m_controls;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WorkerPool> m_workerPool;
    std::unique_ptr<Shell> m_shell;
    std::unique_ptr<Watcher> m_watcher;      // runs the watched keywords; none without a history
    std::unique_ptr<SecretStore> m_secrets;  // keeps the login; none without a history
};

// Fonts and styles every window of the program uses; call once after QApplication exists.
void PrepareApplication(QApplication& app);

// The argument the session's start gives the program: it starts in the tray.
inline constexpr std::string_view kStartInTrayArgument = "--tray";

// The program: window, message loop, exit routine. Returns 0 when the window has been closed.
int ProgramStart(int argc, char** argv, const Endpoints& endpoints);
// Runs once when the window closes: stops the worker pool's run with force and writes what the
// history was handed (a collection cut off stays unfinished).
void ProgramExit(Shell& shell);

// Ends the process with status at once. Background threads are never joined: the process ends
// with them, without running static destructors under their feet.
[[noreturn]] void EndProcess(int status);

}  // namespace shopvane
