// shopvane: the product. Takes no arguments and reads no configuration.
#include "app/application.h"

int main(int argc, char** argv) {
    shopvane::EndProcess(shopvane::ProgramStart(argc, argv, shopvane::Endpoints::Production()));
}
