#pragma once

#include <QApplication>

#include <memory>

#include "app/application.h"
#include "app/qt_controls.h"
#include "app/scripted_responder.h"

namespace shopvane {

// The program's window, offscreen and shown, with a scripted responder for its boxes and dialogs:
// what every measured run starts from.
struct OffscreenProgram {
    OffscreenProgram(int& argc, char** argv, const Endpoints& endpoints) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qapp = std::make_unique<QApplication>(argc, argv);
        PrepareApplication(*qapp);
        app = std::make_unique<Application>(endpoints, false);
        app->controls().setResponder(&responder);
        app->show();
    }

    ScriptedResponder responder;  // outlives the window that asks it
    std::unique_ptr<QApplication> qapp;
    std::unique_ptr<Application> app;
};

}  // namespace shopvane
