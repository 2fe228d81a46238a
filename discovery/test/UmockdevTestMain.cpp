#include <QCoreApplication>

#include <gtest/gtest.h>
#include <umockdev.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The fake /sys works only through umockdev's preload, so the executable starts itself
// again under umockdev-run; ctest and a developer can run it directly.
int runUnderUmockdev(int argc, char** argv) {
    if (std::getenv("LUMDECK_UMOCKDEV_RESTARTED")) {
        std::fputs("umockdev-run did not load its preload library\n", stderr);
        return 1;
    }
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length < 0) {
        std::perror("/proc/self/exe");
        return 1;
    }
    self[length] = '\0';
    setenv("LUMDECK_UMOCKDEV_RESTARTED", "1", 1);
    // The preload comes before the sanitizer runtime in the library list; ASan accepts
    // that once told to.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);

    std::vector<char*> args{const_cast<char*>(UMOCKDEV_RUN), const_cast<char*>("--"), self};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(UMOCKDEV_RUN, args.data());
    std::perror(UMOCKDEV_RUN);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!umockdev_in_mock_environment())
        return runUnderUmockdev(argc, argv);
    // The udev monitor's reports come from the event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
