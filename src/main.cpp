// shopvane: the product. Reads no configuration; its one argument is the session start's "--tray".
#include "app/application.h"

int main(int argc, char** argv) {
    shopvane::EndProcess(shopvane::ProgramStart(argc, argv, shopvane::Endpoints::Production()));
}
