#include "ListCommand.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    if (isListCommand(argc, argv))
        return listPorts();
    std::fputs("Die Desktop-Oberfläche von Korvo Lumdeck ist noch nicht gebaut.\n", stderr);
    return 0;
}
