#include "app/application.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <unistd.h>

#include <cstdio>

#include "app/main_window.h"
#include "app/qt_controls.h"

namespace shopvane {

Application::Application(const Endpoints& endpoints, bool quitOnClose) : m_window(std::make_unique<MainWindow>()) {
    m_controls = std::make_unique<QtControls>(*m_window);
    m_shell = std::make_unique<Shell>(Shell{*m_controls, endpoints});
    m_window->wire(*m_shell);
    QtControls* controls = m_controls.get();
    m_window->setCloseHook([controls, quitOnClose] {
        // Threads still calling operations get empty answers from now on instead of waiting.
        controls->shutdown();
        if (quitOnClose) {
            ProgramExit();
            QCoreApplication::quit();
        }
    });
}

Application::~Application() {
    m_controls->shutdown();
    m_window.reset();
}

void Application::show() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_window->move(screen->availableGeometry().center() - m_window->rect().center());
    m_window->show();
    OnMainWindowCreated(*m_shell);
}

void PrepareApplication(QApplication& app) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(12);
    app.setFont(font);
    app.setApplicationName(QStringLiteral("Shopvane"));
    app.setApplicationVersion(QStringLiteral("1.0"));
    app.setQuitOnLastWindowClosed(false);  // a box left open by a worker must not keep the program
}

int ProgramStart(int argc, char** argv, const Endpoints& endpoints) {
    QApplication app(argc, argv);
    PrepareApplication(app);
    // The worker pool is built here once it exists.
    Application program(endpoints);
    program.show();
    return app.exec();
}

void ProgramExit() {
    // Destroys the worker pool (stopping its run with force) once it exists. Nothing is saved.
}

}  // namespace shopvane

namespace shopvane {

void EndProcess(int status) {
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace shopvane
