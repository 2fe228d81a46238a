#include "dmx/PositionsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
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

// libplist reads a binary 128-bit integer as its low 64 bits, so 2^64 + 5 would pass
// as 5. It keeps the width, though, and shows it when it writes the node back: as the
// one object of a binary list, right after the 8-byte header.
bool isWiderThan64Bits(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    std::unique_ptr<char, BinaryFree> binary(bytes);
    constexpr uint8_t k128BitInteger = 0x14;
    return !binary || length <= 8 || static_cast<uint8_t>(binary.get()[8]) == k128BitInteger;
}

std::optional<uint8_t> dmxValue(plist_t node) {
    if (node == nullptr)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT: {
        // libplist keeps negative integers as their 64-bit two's complement, so
        // they land far above 255 here.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        if (value > 255 || isWiderThan64Bits(node))
            return std::nullopt;
        return static_cast<uint8_t>(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        // The range test comes first so that the conversion below is defined;
        // it also turns away NaN and the infinities.
        if (!(value >= 0 && value < 256) || value != std::trunc(value))
            return std::nullopt;
        return static_cast<uint8_t>(value);
    }
    default:
        return std::nullopt;
    }
}

// The integer an XML <integer> holds, written plainly: an optional sign and decimal
// digits within what a property-list integer can hold; none for anything else.
std::optional<std::string> plainInteger(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    const uint64_t largest = negative ? uint64_t{1} << 63 : std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        const auto d = static_cast<uint64_t>(digit - '0');
        if (value > (largest - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return (negative && value != 0 ? "-" : "") + std::to_string(value);
}

// libplist reads the text of an XML <integer> loosely: "abc" and "" as 0, "12abc" as 12,
// "0012" as octal 10, and a value beyond 64 bits wraps. The platform's own reader refuses
// such a document, and so do we: every integer element must hold an integer, and libplist
// is handed each one written plainly. Comments, CDATA sections, processing instructions
// and declarations are passed over, since an <integer> inside them is no element.
std::optional<std::string> withPlainIntegers(std::string_view xml) {
    constexpr std::pair<std::string_view, std::string_view> passedOver[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    constexpr std::string_view open = "<integer", close = "</integer";
    std::string plain;
    size_t copied = 0;
    for (size_t at = xml.find('<'); at != std::string_view::npos; at = xml.find('<', at)) {
        const std::string_view rest = xml.substr(at);
        const auto skipped = std::find_if(std::begin(passedOver), std::end(passedOver),
                                          [rest](const auto& pair) { return rest.starts_with(pair.first); });
        if (skipped != std::end(passedOver)) {
            const size_t end = xml.find(skipped->second, at + skipped->first.size());
            if (end == std::string_view::npos)
                break;
            at = end + skipped->second.size();
            continue;
        }
        const bool isInteger = rest.starts_with(open) && rest.size() > open.size() &&
                               (rest[open.size()] == '>' || rest[open.size()] == '/' ||
                                std::isspace(static_cast<unsigned char>(rest[open.size()])));
        if (!isInteger) {
            ++at;
            continue;
        }
        const size_t textStart = xml.find('>', at) + 1;
        // <integer/> holds nothing, which is no integer either.
        if (textStart == 0 || xml[textStart - 2] == '/')
            return std::nullopt;
        const size_t textEnd = xml.find(close, textStart);
        if (textEnd == std::string_view::npos)
            return std::nullopt;
        const std::optional<std::string> integer = plainInteger(xml.substr(textStart, textEnd - textStart));
        if (!integer)
            return std::nullopt;
        plain.append(xml.substr(copied, textStart - copied)).append(*integer);
        copied = textEnd;
        at = textEnd + close.size();
    }
    return plain.append(xml.substr(copied));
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

bool isDMXValue(plist_t node) {
    return dmxValue(node).has_value();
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
    std::optional<std::string> xml;
    if (!plist_is_binary(contents.data(), static_cast<uint32_t>(contents.size()))) {
        xml = withPlainIntegers(contents);
        if (!xml)
            return std::nullopt;
        contents = *xml;
    }
    plist_t parsed = nullptr;
    plist_from_memory(contents.data(), static_cast<uint32_t>(contents.size()), &parsed);
    Plist root(parsed);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return std::nullopt;
    std::optional<uint8_t> left = dmxValue(plist_dict_get_item(root.get(), "left"));
    std::optional<uint8_t> right = dmxValue(plist_dict_get_item(root.get(), "right"));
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
