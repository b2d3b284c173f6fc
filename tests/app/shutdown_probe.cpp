// Starts the whole program, keeps it busy, then closes the window; the process must end at
// once with status 0.
//   (no argument)  background threads hammer control operations and one opens a box of its own
//   --collect      a collection with lookups runs against a slow simulator
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstring>
#include <thread>

#include "app/application.h"
#include "app/main_window.h"
#include "app/qt_controls.h"
#include "sim/market_sim.h"

using namespace shopvane;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool collect = argc > 1 && std::strcmp(argv[1], "--collect") == 0;
    sim::MarketSim market(3);
    const sim::FaultRates slow{.latencyMs = 200};
    for (std::size_t e = 0; e < sim::kEndpointCount; ++e)
        market.setFaults(static_cast<sim::Endpoint>(e), slow);
    if (collect && !market.start()) return 3;

    QApplication qapp(argc, argv);
    PrepareApplication(qapp);
    Application app(collect ? market.endpoints() : Endpoints::OnHost("http://127.0.0.1:9"));
    app.show();
    Controls& ui = app.controls();
    if (collect) {
        ui.WriteText(Ctl::编辑框1, "dress");
        app.window().findChild<QRadioButton*>(QStringLiteral("单选框采集"))->click();
        app.window().findChild<QPushButton*>(QStringLiteral("按钮采集"))->click();
    } else {
        for (int t = 0; t < 4; ++t) {
            std::thread([&ui, t] {
                for (long i = 0;; ++i) {
                    const int row = ui.ListInsertRow(Ctl::超级列表框1);
                    ui.ListSetCell(Ctl::超级列表框1, row, t, std::to_string(i));
                    ui.ListGetCell(Ctl::超级列表框1, row, t);
                    ui.StatusSetText(Ctl::状态条1, kPagesPart, std::to_string(i));
                    ui.ReadText(Ctl::编辑框1);
                }
            }).detach();
        }
        std::thread([&ui] { ui.MessageBox("\xCA\xFD\xBE\xDD", kButtonsOkCancel); }).detach();
    }
    QTimer::singleShot(collect ? 1500 : 500, &app.window(), [&app] { app.window().close(); });
    EndProcess(qapp.exec());
}
