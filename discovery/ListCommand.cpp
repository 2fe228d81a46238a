#include "discovery/ListCommand.h"

#include "discovery/Ports.h"

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

bool isListCommand(int argc, const char* const argv[]) {
    return argc == 2 && std::string_view(argv[1]) == "--list";
}

int listPorts() {
    // A generic unit is found for both models; the set lists it once.
    std::set<std::string> paths;
    for (const int32_t model : {0, 1})
        for (const auto& [path, kind] : ports(model))
            paths.insert(path);
    for (const std::string& path : paths)
        std::puts(path.c_str());
    return 0;
}
