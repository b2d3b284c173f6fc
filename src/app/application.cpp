#include "app/application.h"

#include "app/keychain_store.h"
#include "collect/collection_queue.h"
#include "login/login_tab.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/main_window.h"
#include "app/qt_controls.h"
#include "app/single_instance.h"
#include "collect/worker_pool.h"
#include "history/history_tab.h"
#include "history/watch.h"
#include "store/history.h"
#include "tools/update_check.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initResources() { Q_INIT_RESOURCE(shopvane); }

namespace shopvane {

namespace {

// How long a test's window waits for its background work to end before it goes.
constexpr auto kTeardownWait = std::chrono::seconds(10);

}  // namespace

Application::Application(const Endpoints& endpoints, bool quitOnClose, const std::string& historyFolder)
    : m_queue(std::make_unique<CollectionQueue>()),
      m_window(std::make_unique<MainWindow>()),
      m_workerPool(std::make_unique<WorkerPool>()) {
    if (!historyFolder.empty()) {
        std::string movedAside, error;
        m_history = History::Open(historyFolder, &movedAside, &error);
        m_historyMessage = HistoryStartMessage(movedAside, m_history != nullptr, error);
    }
    m_controls = std::make_unique<QtControls>(*m_window);
    m_shell = std::make_unique<Shell>(*m_controls, endpoints, *m_workerPool);
    m_shell->history = m_history.get();
    m_shell->queue = m_queue.get();
    // A login is kept beside the history it collects into: a window without one keeps none.
    if (!historyFolder.empty()) {
        m_secrets = std::make_unique<KeychainStore>(*m_controls, historyFolder);
        m_shell->secrets = m_secrets.get();
    }
    if (m_history) {
        m_watcher = std::make_unique<Watcher>(*m_shell);
        m_shell->watcher = m_watcher.get();
    }
    m_window->wire(*m_shell);
    Shell* shell = m_shell.get();
    QtControls* controls = m_controls.get();
    m_window->setCloseHook([shell, controls, quitOnClose] {
        // Background work ends: its requests are cancelled and operations answer empty at once.
        shell->closing = true;
        if (shell->watcher) shell->watcher->Close();
        controls->shutdown();
        if (quitOnClose) {
            ProgramExit(*shell);
            QCoreApplication::quit();
        }
    });
}

Application::~Application() {
    // The program itself never gets here (it ends with EndProcess). A test's window does, and
    // must not go while a background thread or task still uses it.
    m_shell->closing = true;
    if (m_watcher) m_watcher->Close();
    m_controls->shutdown();
    m_workerPool->StopAll();
    const auto deadline = std::chrono::steady_clock::now() + kTeardownWait;
    auto busy = [this] { return m_shell->activeThreads.load() > 0; };
    while (busy() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_workerPool->WaitUntilReleased(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
    m_window.reset();
}

void Application::show(bool inTray) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    if (inTray && m_window->tray())
        m_window->tray()->show();  // the window waits for the tray's "打开"
    else
        m_window->show();
    OnMainWindowCreated(*m_shell);
    RestoreLogin(*m_shell);
    ShowWatchSettings(*m_shell);
    ShowWatches(*m_shell);
    // A box of its own: the window answers while it is open.
    if (!m_historyMessage.empty())
        StartThread(*m_shell,
                    [shell = m_shell.get(), text = m_historyMessage] { shell->ui.MessageBox(text); });
}

void PrepareApplication(QApplication& app) {
    initResources();
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei UI")});
    font.setPixelSize(12);
    app.setFont(font);
    app.setApplicationName(QStringLiteral("Shopvane"));
    app.setApplicationVersion(QStringLiteral("1.0"));
    app.setWindowIcon(QIcon(QStringLiteral(":/shopvane/shopvane.png")));
    app.setQuitOnLastWindowClosed(false);  // a box left open by a worker must not keep the program
    // Qt's own texts (box buttons, the save dialog) in Chinese, as the rest of the window.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The program's own folder first: a program unpacked anywhere (the Windows zip) ships them in
    // translations/ beside it, where Qt's own path would point to the machine Qt was built on.
    const QStringList folders = {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* translator = new QTranslator(&app);
        if (std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
                return translator->load(QString::fromLatin1(name), folder);
            }))
            app.installTranslator(translator);
        else
            delete translator;
    }
    // The program keeps nothing between runs but its history (the watch's two settings are in it
    // too): the save dialog's history would go to QtProject.conf, which lands under /dev/null, where no file
    // can be made.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

int ProgramStart(int argc, char** argv, const Endpoints& endpoints) {
    // The program's one argument is its own start with the system; Qt's (-reverse, -stylesheet
    // FILE, ...) are not read.
    const bool startedWithSystem = argc > 1 && std::string_view(argv[1]) == kStartInTrayArgument;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    PrepareApplication(app);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A copy already runs on this history: it comes forward, and this one goes.
    auto instance = SingleInstance::Claim(folder);
    if (!instance) return 0;
    // Built on the heap and never taken down: the process ends right after the loop, and the
    // window's teardown would wait for background threads the program never joins.
    auto* program = new Application(endpoints, true, folder.toStdString());
    QObject::connect(instance.get(), &SingleInstance::activated, &program->window(),
                     [program] { program->window().comeForward(); });
    program->show(startedWithSystem);
    return app.exec();
}

void ProgramExit(Shell& shell) {
    shell.workerPool.Stop(true);
    if (shell.history) shell.history->recorder().Flush();
}

}  // namespace shopvane

namespace shopvane {

void EndProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace shopvane
