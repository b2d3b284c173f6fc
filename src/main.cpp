// shopvane: the product. Takes no arguments and reads no configuration.
#include <unistd.h>

#include <cstdio>

#include "app/application.h"

int main(int argc, char** argv) {
    const int status = shopvane::ProgramStart(argc, argv, shopvane::Endpoints::Production());
    // Background threads are never joined: the process ends with them, without running static
    // destructors under their feet.
    std::fflush(nullptr);
    _exit(status);
}
