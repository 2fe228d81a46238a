#include "dmx/PositionsFile.h"

#include "dmx/BinaryRootKeys.h"
#include "dmx/DMXValue.h"
#include "dmx/StrictXMLNumbers.h"

#include <plist/plist.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "MiniSpider FX";
constexpr const char* kFileName = "Defaultposition.plist";

// The real file holds two small integers; anything near this size is not ours,
// and libplist takes its length as 32 bits anyway.
constexpr off_t kMaxFileSize = 1 << 20;

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Plist = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

struct BinaryFree {
    void operator()(char* data) const { plist_to_bin_free(data); }
};

// A key written twice counts with its last value, as libplist's XML reader and the
// platform's reader have it; libplist's binary reader keeps both, and plist_dict_get_item
// gives the first. Its iterator is no way round: it aborts on a key holding a NUL byte.
// So the items go one by one, and the last is kept.
//
// The binary reader also cuts a key at its first NUL byte, and plist_dict_get_item
// compares with strcmp, so "left\0x" would pass for "left". The items come in the order
// the keys are written (`written`, for a binary list): the n-th item found is the n-th
// written key that reads as `key`, and it counts only when written as exactly that.
Plist lastItem(plist_t dict, const std::string& key, const std::vector<std::string>* written) {
    std::vector<bool> exactly;
    if (written)
        for (const std::string& candidate : *written)
            if (candidate.c_str() == key)
                exactly.push_back(candidate == key);
    Plist last;
    size_t found = 0;
    while (plist_t item = plist_dict_get_item(dict, key.c_str())) {
        if (!written || (found < exactly.size() && exactly[found]))
            last.reset(plist_copy(item));
        plist_dict_remove_item(dict, key.c_str());
        ++found;
    }
    // Keys that do not line up with what libplist read: trust none of them.
    if (written && found != exactly.size())
        last.reset();
    return last;
}

std::optional<fs::path> absoluteDirectory(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    fs::path directory(value);
    if (!directory.is_absolute())
        return std::nullopt;
    return directory;
}

std::optional<std::vector<char>> readSmallFile(const fs::path& file) {
    // Non-blocking, so that a FIFO in the file's place cannot stall us before fstat.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<char>> contents;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileSize) {
        std::vector<char> data(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        // A file that changed size while we read is treated as unreadable.
        if (done == data.size())
            contents = std::move(data);
    }
    ::close(fd);
    return contents;
}

std::string reason(int error) {
    return std::generic_category().message(error);
}

// "Datei „…“ lässt sich nicht schreiben (No space left on device)": what, which
// file or folder, and the system's reason.
std::string failed(const char* subject, const fs::path& path, const char* step, const std::string& why) {
    return std::string(subject) + " „" + path.string() + "“ " + step + " (" + why + ")";
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void syncDirectory(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the data to a fresh file beside the target and renames it over the
// target, so the target is always either the old file or the complete new one.
std::optional<std::string> replaceAtomically(const fs::path& file, const char* data, size_t size) {
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::string name = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return failed("Im Ordner", folder, "lässt sich keine Datei anlegen", reason(errno));

    std::optional<std::string> failure;
    if (!writeAll(fd, data, size))
        failure = failed("Datei", file, "lässt sich nicht schreiben", reason(errno));
    else if (::fsync(fd) != 0)
        failure = failed("Datei", file, "lässt sich nicht auf den Datenträger schreiben", reason(errno));
    if (::close(fd) != 0 && !failure)
        failure = failed("Datei", file, "lässt sich nicht schreiben", reason(errno));
    if (!failure && ::rename(name.c_str(), file.c_str()) != 0)
        failure = failed("Datei", file, "lässt sich nicht ersetzen", reason(errno));
    if (failure) {
        ::unlink(name.c_str());
        return failure;
    }
    // The new file is already in place; a failure here only means the rename
    // might not survive a power cut, and there is nothing left to report.
    syncDirectory(folder);
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> defaultPositionsPath() {
    std::optional<fs::path> base = absoluteDirectory("XDG_DATA_HOME");
    if (!base) {
        std::optional<fs::path> home = absoluteDirectory("HOME");
        if (!home)
            return std::nullopt;
        base = *home / ".local" / "share";
    }
    return *base / kFolderName / kFileName;
}

std::optional<Positions> readPositions(const fs::path& file) {
    std::optional<std::vector<char>> data = readSmallFile(file);
    if (!data)
        return std::nullopt;
    return positionsIn(std::string_view(data->data(), data->size()));
}

std::optional<Positions> positionsIn(std::string_view contents) {
    if (contents.empty() || contents.size() > static_cast<size_t>(kMaxFileSize))
        return std::nullopt;
    std::optional<PlainNumbers> xml;
    std::optional<std::vector<std::string>> written;
    if (plist_is_binary(contents.data(), static_cast<uint32_t>(contents.size()))) {
        written = rootKeys(contents);
        if (!written)
            return std::nullopt;
    } else {
        xml = withPlainNumbers(contents);
        if (!xml)
            return std::nullopt;
        contents = xml->xml;
    }
    plist_t parsed = nullptr;
    plist_from_memory(contents.data(), static_cast<uint32_t>(contents.size()), &parsed);
    Plist root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    const std::vector<std::string>* const keys = written ? &*written : nullptr;
    std::optional<uint8_t> left = dmxValue(lastItem(root.get(), "left", keys).get());
    std::optional<uint8_t> right = dmxValue(lastItem(root.get(), "right", keys).get());
    if (!left || !right)
        return std::nullopt;
    return Positions{std::max<uint8_t>(*left, 1), *right};
}

std::optional<std::string> writePositions(const fs::path& file, Positions positions) {
    Plist root(plist_new_dict());
    plist_dict_set_item(root.get(), "left", plist_new_uint(positions.left));
    plist_dict_set_item(root.get(), "right", plist_new_uint(positions.right));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    std::unique_ptr<char, BinaryFree> binary(bytes);
    if (!binary || length == 0)
        return std::string("Eigenschaftsliste lässt sich nicht erzeugen");

    fs::path folder = file.parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::create_directories(folder, error) && error)
        return failed("Ordner", folder, "lässt sich nicht anlegen", error.message());

    return replaceAtomically(file, binary.get(), length);
}
