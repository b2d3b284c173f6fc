#pragma once

#include "app/controls.h"
#include "web/endpoints.h"

namespace shopvane {

// What every event handler works with: the window's control operations and where the marketplace
// and the services live. Lives as long as the window.
struct Shell {
    Controls& ui;
    Endpoints endpoints;
};

// The main window's created event: starts the update check on a thread of its own.
void OnMainWindowCreated(Shell& shell);

// A click on a tab header, before the page switches (also on the tab already shown).
void OnTabHeaderClicked(Shell& shell, int index);

// The handlers the window wires to its controls, one per event; their logic lives with the part
// of the program they belong to.
void OnCollectClicked(Shell& shell);
void OnPageCountChanged(Shell& shell);
void ClearResults(Shell& shell);
void ExportCsv(Shell& shell);
void OnResultHeaderClicked(Shell& shell, int column);
void OnResultRightClicked(Shell& shell);
void CopyItemAddress(Shell& shell);
void OnLowestPriceChanged(Shell& shell);
void OnAnalyseClicked(Shell& shell);
void OnQueryTimeClicked(Shell& shell);
void OnClearTimeClicked(Shell& shell);

void StartListingTimeAnalysis(Shell& shell);
void StartPriceBandAnalysis(Shell& shell);

}  // namespace shopvane
