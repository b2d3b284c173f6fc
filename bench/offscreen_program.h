#pragma once

#include <QApplication>

#include <memory>
#include <string>

#include "app/application.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"

namespace shopvane {

// The program's window, offscreen and shown, with a scripted responder for its boxes and dialogs:
// what every measured run starts from.
struct OffscreenProgram {
    OffscreenProgram(int& argc, char** argv, const Endpoints& endpoints,
                     const std::string& historyFolder = {}) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qapp = std::make_unique<QApplication>(argc, argv);
        PrepareApplication(*qapp);
        reopen(endpoints, historyFolder);
    }

    // A new window in place of the last, keeping its collections in historyFolder (empty: nowhere).
    void reopen(const Endpoints& endpoints, const std::string& historyFolder) {
        app.reset();
        app = std::make_unique<Application>(endpoints, false, historyFolder);
        app->controls().setResponder(&responder);
        app->show();
    }

    ScriptedResponder responder;  // outlives the window that asks it
    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<Application> app;
};

}  // namespace shopvane
