// Starts the whole program, lets background threads hammer control operations and open a box
// of their own, then closes the window. The process must end at once with status 0.
#include <QApplication>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_controls.h"

using namespace shopvane;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    PrepareApplication(qapp);
    Application app(Endpoints::OnHost("http://127.0.0.1:9"));
    app.show();
    Controls& ui = app.controls();
    for (int t = 0; t < 4; ++t) {
        std::thread([&ui, t] {
            for (long i = 0;; ++i) {
                const int row = ui.ListInsertRow(Ctl::超级列表框1);
                ui.ListSetCell(Ctl::超级列表框1, row, t, std::to_string(i));
                ui.ListGetCell(Ctl::超级列表框1, row, t);
                ui.StatusSetText(Ctl::状态条1, 4, std::to_string(i));
                ui.ReadText(Ctl::编辑框1);
            }
        }).detach();
    }
    std::thread([&ui] { ui.MessageBox("\xCA\xFD\xBE\xDD", kButtonsOkCancel); }).detach();
    QTimer::singleShot(500, &app.window(), [&app] { app.window().close(); });
    EndProcess(qapp.exec());
}
