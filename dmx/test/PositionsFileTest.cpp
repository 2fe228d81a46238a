#include "dmx/DMXValue.h"
#include "dmx/PositionsFile.h"

#include "testing/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

static void PrintTo(const Positions& positions, std::ostream* out) {
    *out << "(" << +positions.left << ", " << +positions.right << ")";
}

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kDoctype = "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

std::string xmlPlist(const std::string& body, const std::string& prolog = kDeclaration + kDoctype) {
    return prolog + "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

std::string dict(const std::string& entries) {
    return "<dict>" + entries + "</dict>";
}

std::string entry(const std::string& key, const std::string& value) {
    return "<key>" + key + "</key>" + value;
}

std::string integer(const std::string& value) {
    return "<integer>" + value + "</integer>";
}

std::string real(const std::string& value) {
    return "<real>" + value + "</real>";
}

std::string binaryFromXML(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (root == nullptr)
        return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    plist_free(root);
    return binary;
}

void writeFile(const fs::path& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary) << contents;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry below the folder with its contents ("/" for folders), to compare a
// tree before and after a failed save byte for byte.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(item.path(), folder).string();
        tree[name] = item.is_directory() ? "/" : readFile(item.path());
    }
    return tree;
}

std::string reason(int error) {
    return std::generic_category().message(error);
}

class TemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "lumdeck-positions-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << reason(errno);
        _root = name;
    }

    void TearDown() override {
        std::error_code ignored;
        for (const fs::directory_entry& item : fs::recursive_directory_iterator(_root, ignored))
            if (item.is_directory())
                fs::permissions(item.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(_root, ignored);
    }

    fs::path _root;
};

// ---- isDMXValue -------------------------------------------------------------

TEST(IsDMXValue, AcceptsIntegralNumbersFrom0To255Only) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<plist_t()> make;
        bool expected;
    } cases[] = {
        {"integer 0", [] { return plist_new_uint(0); }, true},
        {"integer 255", [] { return plist_new_uint(255); }, true},
        {"integer 256", [] { return plist_new_uint(256); }, false},
        {"integer -1", [] { return plist_new_uint(static_cast<uint64_t>(-1)); }, false},
        {"integer 2^32", [] { return plist_new_uint(uint64_t{1} << 32); }, false},
        {"real 0.0", [] { return plist_new_real(0.0); }, true},
        {"real -0.0", [] { return plist_new_real(-0.0); }, true},
        {"real 255.0", [] { return plist_new_real(255.0); }, true},
        {"real 12.5", [] { return plist_new_real(12.5); }, false},
        {"real 255.5", [] { return plist_new_real(255.5); }, false},
        {"real 256.0", [] { return plist_new_real(256.0); }, false},
        {"real -1.0", [] { return plist_new_real(-1.0); }, false},
        {"real -0.5", [] { return plist_new_real(-0.5); }, false},
        {"real NaN", [nan] { return plist_new_real(nan); }, false},
        {"real infinity", [infinity] { return plist_new_real(infinity); }, false},
        {"real -infinity", [infinity] { return plist_new_real(-infinity); }, false},
        {"real 1e300", [] { return plist_new_real(1e300); }, false},
        {"boolean true", [] { return plist_new_bool(1); }, false},
        {"boolean false", [] { return plist_new_bool(0); }, false},
        {"string 12", [] { return plist_new_string("12"); }, false},
        {"dictionary", [] { return plist_new_dict(); }, false},
        {"nothing", [] { return plist_t{nullptr}; }, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        plist_t node = row.make();
        EXPECT_EQ(isDMXValue(node), row.expected);
        if (node != nullptr)
            plist_free(node);
    }
}

// ---- readPositions: one table, each case as XML and as binary ----------------

struct PlistCase {
    const char* name;
    std::string body;
    std::optional<Positions> expected;
};

std::ostream& operator<<(std::ostream& out, const PlistCase& row) {
    return out << row.name;
}

const PlistCase kPlistCases[] = {
    {"Integers", dict(entry("left", integer("96")) + entry("right", integer("136"))), Positions{96, 136}},
    {"LeftZeroReadsAsOne", dict(entry("left", integer("0")) + entry("right", integer("0"))), Positions{1, 0}},
    {"LeftOneStays", dict(entry("left", integer("1")) + entry("right", integer("255"))), Positions{1, 255}},
    {"LeftTwoStays", dict(entry("left", integer("2")) + entry("right", integer("3"))), Positions{2, 3}},
    {"OtherKeysIgnored",
     dict(entry("name", "<string>Bühne</string>") + entry("right", integer("20")) +
          entry("nested", dict(entry("left", integer("1")))) + entry("left", integer("10"))),
     Positions{10, 20}},
    {"IntegralReals", dict(entry("left", real("12.0")) + entry("right", integer("255"))), Positions{12, 255}},
    {"FractionalReal", dict(entry("left", real("12.5")) + entry("right", integer("255"))), std::nullopt},
    {"RightMissing", dict(entry("left", integer("200"))), std::nullopt},
    {"LeftMissing", dict(entry("right", integer("200"))), std::nullopt},
    {"EmptyDictionary", dict(""), std::nullopt},
    {"BooleanLeft", dict(entry("left", "<true/>") + entry("right", integer("40"))), std::nullopt},
    {"BooleanRight", dict(entry("left", integer("40")) + entry("right", "<false/>")), std::nullopt},
    {"String", dict(entry("left", "<string>12</string>") + entry("right", integer("40"))), std::nullopt},
    {"Data", dict(entry("left", integer("12")) + entry("right", "<data>DA==</data>")), std::nullopt},
    {"Negative", dict(entry("left", integer("-1")) + entry("right", integer("1"))), std::nullopt},
    {"NegativeRight", dict(entry("left", integer("1")) + entry("right", integer("-200"))), std::nullopt},
    {"NegativeReal", dict(entry("left", real("-1.0")) + entry("right", integer("1"))), std::nullopt},
    {"TooLarge", dict(entry("left", integer("256")) + entry("right", integer("1"))), std::nullopt},
    {"TooLargeReal", dict(entry("left", integer("1")) + entry("right", real("256.0"))), std::nullopt},
    {"HugeInteger", dict(entry("left", integer("4294967296")) + entry("right", integer("1"))), std::nullopt},
    {"ArrayRoot", "<array>" + integer("96") + integer("136") + "</array>", std::nullopt},
    {"IntegerRoot", integer("96"), std::nullopt},
};

enum class Encoding { XML, Binary };

void PrintTo(Encoding encoding, std::ostream* out) {
    *out << (encoding == Encoding::XML ? "XML" : "binary");
}

class ReadPositions : public TemporaryFolder,
                      public ::testing::WithParamInterface<std::tuple<PlistCase, Encoding>> {};

TEST_P(ReadPositions, GivesTheSavedBarsOnlyWhenBothAreValid) {
    const auto& [row, encoding] = GetParam();
    std::string contents = xmlPlist(row.body);
    if (encoding == Encoding::Binary) {
        contents = binaryFromXML(contents);
        ASSERT_EQ(contents.rfind("bplist00", 0), 0u);
    }
    fs::path file = _root / "Defaultposition.plist";
    writeFile(file, contents);

    EXPECT_EQ(readPositions(file), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadPositions,
                         ::testing::Combine(::testing::ValuesIn(kPlistCases),
                                            ::testing::Values(Encoding::XML, Encoding::Binary)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Encoding::XML ? "_XML" : "_Binary");
                         });

// libplist reads the text of XML numbers loosely; only an optional sign and decimal digits
// within 64 bits are an integer, and only decimal digits with an optional point, fraction
// and exponent, or the words for infinity and NaN, are a real. Anything else makes the
// document malformed, wherever it is.
TEST(ReadXMLNumbers, TakesOnlyTheTextOfANumber) {
    const std::optional<Positions> builtIn;
    const std::string prolog = kDeclaration + kDoctype;
    const struct {
        const char* name;
        std::string left;
        std::optional<Positions> expected;
        std::string prolog = kDeclaration + kDoctype;
    } cases[] = {
        {"letters", integer("abc"), builtIn},
        {"nothing", integer(""), builtIn},
        {"empty element", "<integer/>", builtIn},
        {"digits then letters", integer("12abc"), builtIn},
        {"wraps to 100 beyond 64 bits", integer("-18446744073709551516"), builtIn},
        {"2^64", integer("18446744073709551616"), builtIn},
        {"spaces", integer(" 12 "), builtIn},
        {"hexadecimal", integer("0x10"), builtIn},
        {"fraction", integer("1.5"), builtIn},
        {"only a sign", integer("-"), builtIn},
        {"plain", integer("12"), Positions{12, 136}},
        {"plus sign", integer("+12"), Positions{12, 136}},
        {"leading zeros, not octal", integer("0012"), Positions{12, 136}},
        {"leading zeros of 0", integer("000"), Positions{1, 136}},
        {"minus zero", integer("-0"), Positions{1, 136}},
        {"an ignored key's letters", integer("12") + entry("other", integer("abc")), builtIn},
        {"an ignored key's 2^64 - 1", integer("12") + entry("other", integer("18446744073709551615")),
         Positions{12, 136}},
        {"an ignored key's -2^63", integer("12") + entry("other", integer("-9223372036854775808")),
         Positions{12, 136}},
        {"letters in a comment", integer("12") + "<!-- " + integer("abc") + " -->", Positions{12, 136}},
        {"letters in a text",
         integer("12") + entry("note", "<string><![CDATA[" + integer("abc") + "]]></string>"),
         Positions{12, 136}},
        {"real letters", real("abc"), builtIn},
        {"real nothing", real(""), builtIn},
        {"empty real element", "<real/>", builtIn},
        {"real digits then letters", real("12abc"), builtIn},
        {"real hexadecimal", real("0x10"), builtIn},
        {"real spaces", real(" 12 "), builtIn},
        {"real decimal comma", real("12,0"), builtIn},
        {"real exponent without digits", real("12e"), builtIn},
        {"real point alone", real("."), builtIn},
        {"real beyond a double", real("1e400"), builtIn},
        {"real NaN with a sign", real("-nan"), builtIn},
        {"real fraction", real("12.5"), builtIn},
        {"real whole", real("12"), Positions{12, 136}},
        {"real point", real("12."), Positions{12, 136}},
        {"real plus sign", real("+12.0"), Positions{12, 136}},
        {"real exponent", real("1.2E1"), Positions{12, 136}},
        {"real negative exponent", real("120e-1"), Positions{12, 136}},
        {"real fraction only", real(".5e1"), Positions{5, 136}},
        {"real minus zero", real("-0.0"), Positions{1, 136}},
        {"an ignored key's real letters", integer("12") + entry("other", real("abc")), builtIn},
        {"an ignored key's words as libplist writes them",
         integer("12") + entry("a", real("nan")) + entry("b", real("+infinity")) +
             entry("c", real("-infinity")) + entry("d", real("4.9406564584124654e-324")),
         Positions{12, 136}},
        {"real letters in a comment", integer("12") + "<!-- " + real("abc") + " -->", Positions{12, 136}},
        // libplist takes "<?>" for a whole processing instruction: what follows is checked.
        {"letters after <?>", integer("12abc"), builtIn, "<?>" + kDoctype},
        {"real letters after <?>", real("12.0x"), builtIn, "<?>" + kDoctype},
        {"letters after <?\?>", integer("abc"), builtIn, "<?\?>" + kDoctype},
        {"plain after <?>", integer("12"), Positions{12, 136}, "<?>" + kDoctype},
        // A quoted "?>" or ">" ends nothing, so markup in the quotes is no element.
        {"quoted ?> in the declaration", integer("12"), Positions{12, 136},
         "<?xml version=\"1.0\" note=\"?><integer>x</integer>\"?>\n" + kDoctype},
        {"letters after a quoted ?>", integer("12abc"), builtIn, "<?xml version=\"1.0\" note=\"?>\"?>\n"},
        {"quoted > in a DOCTYPE literal", integer("12"), Positions{12, 136},
         kDeclaration + "<!DOCTYPE plist SYSTEM \"a><real>x</real>\">"},
        {"letters after a quoted > in a DOCTYPE literal", integer("12abc"), builtIn,
         kDeclaration + "<!DOCTYPE plist SYSTEM \"a>b\">"},
        {"internal subset", integer("12"), Positions{12, 136},
         kDeclaration + "<!DOCTYPE plist [ <!ENTITY e \"> ]> <integer>x</integer>\"> <!ELEMENT plist ANY> ]>\n"},
        {"letters after an internal subset", integer("12abc"), builtIn,
         kDeclaration + "<!DOCTYPE plist [ <!ELEMENT plist ANY> ]>\n"},
        {"quoted [ in a DOCTYPE", integer("12"), Positions{12, 136}, kDeclaration + "<!DOCTYPE plist SYSTEM \"[\">"},
        {"declaration without its end", integer("12"), builtIn, "<?xml version=\"1.0\"\n" + kDoctype},
        {"declaration with a quote left open", integer("12"), builtIn, "<?xml version=\"1.0?>\n" + kDoctype},
        {"comment without its end", integer("12"), builtIn, "<!-- " + prolog},
        {"internal subset without its end", integer("12"), builtIn, kDeclaration + "<!DOCTYPE plist [ ] >"},
        {"DOCTYPE literal left open", integer("12"), builtIn, kDeclaration + "<!DOCTYPE plist SYSTEM \"a>"},
        {"unknown <! markup", integer("12"), builtIn, "<!ELEMENT plist ANY>" + prolog},
        {"CDATA outside an element", integer("12"), builtIn, "<![CDATA[x]]>" + prolog},
        {"number in CDATA", "<integer><![CDATA[12]]></integer>", Positions{12, 136}},
        {"letters in CDATA", "<integer><![CDATA[12abc]]></integer>", builtIn},
        {"comment inside a number", integer("1<!-- 9 -->2"), Positions{12, 136}},
        {"letters after a comment inside a number", integer("12<!-- -->abc"), builtIn},
        {"comment without its end inside a number", integer("12<!-- "), builtIn},
        {"quoted > in a number's tag", "<integer note=\">\">12</integer>", Positions{12, 136}},
        {"letters after a quoted > in a number's tag", "<integer note=\">\">12abc</integer>", builtIn},
        {"number with a closing tag spaced", "<integer>12</integer >", Positions{12, 136}},
        {"processing instruction inside a number", integer("1<?x?>2"), builtIn},
        {"NUL byte in a key", integer("30") + entry(std::string("left\0x", 6), integer("12")), builtIn},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(positionsIn(xmlPlist(dict(entry("right", integer("136")) + entry("left", row.left)), row.prolog)),
                  row.expected);
    }
}

// While it exists, numbers are written with a decimal comma, as on a German desktop: the
// program takes the locale of its environment.
class GermanNumbers {
public:
    GermanNumbers() {
        char folder[] = "/tmp/lumdeck-locale-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            return;
        _folder = folder;
        // A machine need not have the German locale built; its source comes with glibc's
        // locale tools (package locales).
        const std::string build = "localedef -i de_DE -f UTF-8 '" + _folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(build.c_str()) != 0)
            return;
        const char* path = std::getenv("LOCPATH");
        _savedPath = path ? std::optional<std::string>(path) : std::nullopt;
        ::setenv("LOCPATH", _folder.c_str(), 1);
        _savedLocale = std::setlocale(LC_NUMERIC, nullptr);
        _active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~GermanNumbers() {
        if (!_savedLocale.empty())
            std::setlocale(LC_NUMERIC, _savedLocale.c_str());
        if (_savedPath)
            ::setenv("LOCPATH", _savedPath->c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        std::error_code ignored;
        if (!_folder.empty())
            fs::remove_all(_folder, ignored);
    }
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;

    bool active() const { return _active; }

private:
    std::string _folder;
    std::optional<std::string> _savedPath;
    std::string _savedLocale;
    bool _active = false;
};

TEST(ReadXMLNumbers, ReadsRealsTheSameInAGermanLocale) {
    const GermanNumbers german;
    if (!german.active())
        GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here (package locales)";
    ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
    const auto read = [](const std::string& left) {
        return positionsIn(xmlPlist(dict(entry("left", real(left)) + entry("right", integer("136")))));
    };
    EXPECT_EQ(read("12.5"), std::nullopt);
    EXPECT_EQ(read("0.5"), std::nullopt);
    EXPECT_EQ(read("12.0"), (Positions{12, 136}));
    EXPECT_EQ(read("1.2e1"), (Positions{12, 136}));
    EXPECT_EQ(read("12,0"), std::nullopt);
    // atof would stop at the point and read 12.
    EXPECT_EQ(positionsIn(xmlPlist(dict(entry("left", real("12.5")) + entry("right", integer("136"))), "<?>" + kDoctype)),
              std::nullopt);
}

// A binary list of one dictionary with these keys, in this order, and their encoded values.
std::string binaryDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
    const auto count = static_cast<char>(entries.size());
    std::vector<std::string> objects{std::string(1, static_cast<char>(0xD0 | count))};
    for (char reference = 1; reference <= 2 * count; ++reference)
        objects.front() += reference;
    for (const auto& [key, value] : entries)
        objects.push_back(static_cast<char>(0x50 | key.size()) + key);
    for (const auto& [key, value] : entries)
        objects.push_back(value);
    std::string list = "bplist00";
    std::string offsets;
    for (const std::string& object : objects) {
        offsets += static_cast<char>(list.size());
        list += object;
    }
    const auto tableAt = static_cast<char>(list.size());
    list += offsets;
    // Trailer: 1-byte offsets and references, the number of objects, the first is the root.
    list += std::string("\0\0\0\0\0\0\x01\x01", 8) + std::string(7, '\0') +
            static_cast<char>(objects.size()) + std::string(8, '\0') + std::string(7, '\0') + tableAt;
    return list;
}

// A binary list {"left": …, "right": …} whose two values are the given encoded objects.
std::string binaryList(const std::string& left, const std::string& right) {
    return binaryDictionary({{"left", left}, {"right", right}});
}

// libplist's XML reader keeps a key's last value, its binary reader both; the file reads
// the same either way.
TEST(ReadRepeatedKeys, CountWithTheirLastValue) {
    const std::string right = "\x10\x88";
    const std::string valid = "\x10\x0C";
    const std::string tooLarge = "\x11\x01\x2C";
    EXPECT_EQ(positionsIn(binaryDictionary({{"left", tooLarge}, {"right", right}, {"left", valid}})),
              (Positions{12, 136}));
    EXPECT_EQ(positionsIn(binaryDictionary({{"left", valid}, {"right", right}, {"left", tooLarge}})),
              std::nullopt);
    EXPECT_EQ(positionsIn(xmlPlist(dict(entry("left", integer("300")) + entry("right", integer("136")) +
                                        entry("left", integer("12"))))),
              (Positions{12, 136}));
    EXPECT_EQ(positionsIn(xmlPlist(dict(entry("left", integer("12")) + entry("right", integer("136")) +
                                        entry("left", integer("300"))))),
              std::nullopt);
    // libplist's own iterator would abort on the NUL byte.
    EXPECT_EQ(
        positionsIn(binaryDictionary({{"left", valid}, {std::string("left\0", 5), valid}, {"right", right}})),
        (Positions{12, 136}));
}

// libplist's binary reader cuts a key at its first NUL byte, and looks keys up with strcmp.
TEST(ReadBinaryKeys, TakeOnlyAKeyWrittenExactly) {
    const std::string right = "\x10\x88";
    const std::string valid = "\x10\x0C";
    const std::string other = "\x10\x1E";
    const std::string tooLarge = "\x11\x01\x2C";
    const std::string leftNul("left\0x", 6);
    const std::string rightNul("right\0", 6);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::optional<Positions> expected;
    } cases[] = {
        {"left\\0x alone", {{leftNul, valid}, {"right", right}}, std::nullopt},
        {"right\\0 alone", {{"left", valid}, {rightNul, right}}, std::nullopt},
        {"left\\0x after left", {{"left", valid}, {leftNul, tooLarge}, {"right", right}}, Positions{12, 136}},
        {"left\\0x before left", {{leftNul, other}, {"left", valid}, {"right", right}}, Positions{12, 136}},
        {"left\\0x between two lefts",
         {{"left", tooLarge}, {leftNul, other}, {"left", valid}, {"right", right}},
         Positions{12, 136}},
        {"\\0left is another key", {{std::string("\0left", 5), valid}, {"left", other}, {"right", right}},
         Positions{30, 136}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(positionsIn(binaryDictionary(row.entries)), row.expected);
    }
}

std::string bigEndian(uint64_t high, uint64_t low, int bytes) {
    std::string encoded;
    for (int i = bytes - 1; i >= 0; --i)
        encoded += static_cast<char>(i >= 8 ? high >> (8 * (i - 8)) : low >> (8 * i));
    return encoded;
}

// libplist reads a 128-bit integer as its low 64 bits: 2^64 + 5 would pass as 5.
TEST(ReadBinaryIntegers, RefusesIntegersWiderThan64Bits) {
    const std::string right = "\x10\x88";
    const struct {
        const char* name;
        std::string left;
        std::string right;
        std::optional<Positions> expected;
    } cases[] = {
        {"one byte", "\x10\x05", right, Positions{5, 136}},
        {"eight bytes", "\x13" + bigEndian(0, 5, 8), right, Positions{5, 136}},
        {"2^64 + 5 in 128 bits", "\x14" + bigEndian(1, 5, 16), right, std::nullopt},
        {"5 in 128 bits", "\x14" + bigEndian(0, 5, 16), right, std::nullopt},
        {"right 2^64 + 136 in 128 bits", "\x10\x05", "\x14" + bigEndian(1, 136, 16), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(positionsIn(binaryList(row.left, row.right)), row.expected);
    }
}

using ReadBrokenFile = TemporaryFolder;

TEST_F(ReadBrokenFile, GivesNothing) {
    const std::string valid = xmlPlist(dict(entry("left", integer("96")) + entry("right", integer("136"))));
    const std::string binary = binaryFromXML(valid);
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"garbage", "left=96\nright=136\n"},
        {"binary magic only", "bplist00"},
        {"XML cut short", valid.substr(0, valid.size() / 2)},
        {"NUL bytes", std::string(64, '\0')},
    };
    for (size_t length = 1; length < binary.size(); ++length)
        cases.emplace_back("binary cut to " + std::to_string(length) + " bytes", binary.substr(0, length));

    fs::path file = _root / "Defaultposition.plist";
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        writeFile(file, contents);
        EXPECT_EQ(readPositions(file), std::nullopt);
    }
}

TEST_F(ReadBrokenFile, MissingFileOrFolderGivesNothing) {
    EXPECT_EQ(readPositions(_root / "Defaultposition.plist"), std::nullopt);
    EXPECT_EQ(readPositions(_root / "MiniSpider FX" / "Defaultposition.plist"), std::nullopt);
    EXPECT_EQ(readPositions(_root), std::nullopt);
}

// ---- writePositions ---------------------------------------------------------

using WritePositions = TemporaryFolder;

TEST_F(WritePositions, ReadsBackWhatWasWritten) {
    const struct {
        Positions written;
        Positions read;
    } cases[] = {
        {{96, 136}, {96, 136}},
        {{0, 0}, {1, 0}},
        {{255, 0}, {255, 0}},
        {{1, 255}, {1, 255}},
    };
    fs::path folder = _root / "MiniSpider FX";
    fs::path file = folder / "Defaultposition.plist";
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << +row.written.left << "/" << +row.written.right);
        EXPECT_EQ(writePositions(file, row.written), std::nullopt);
        EXPECT_EQ(readPositions(file), row.read);
        // Overwriting leaves no temporary files behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

TEST_F(WritePositions, WritesABinaryListWithExactlyTwoIntegers) {
    fs::path file = _root / "Defaultposition.plist";
    ASSERT_EQ(writePositions(file, {96, 136}), std::nullopt);

    std::string contents = readFile(file);
    ASSERT_EQ(contents.rfind("bplist00", 0), 0u);
    plist_t root = nullptr;
    plist_from_bin(contents.data(), static_cast<uint32_t>(contents.size()), &root);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(plist_get_node_type(root), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_size(root), 2u);
    for (const auto& [key, value] : {std::pair{"left", 96u}, std::pair{"right", 136u}}) {
        SCOPED_TRACE(key);
        plist_t node = plist_dict_get_item(root, key);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(plist_get_node_type(node), PLIST_UINT);
        uint64_t stored = 0;
        plist_get_uint_val(node, &stored);
        EXPECT_EQ(stored, value);
    }
    plist_free(root);
}

TEST_F(WritePositions, CreatesTheFolderWithItsParents) {
    fs::path file = _root / "data" / "share" / "MiniSpider FX" / "Defaultposition.plist";
    EXPECT_EQ(writePositions(file, {12, 34}), std::nullopt);
    EXPECT_EQ(readPositions(file), (Positions{12, 34}));
}

enum class Named { Folder, File };

struct FailureCase {
    const char* name;
    // Lays out the folder under the root and returns the file to save to.
    fs::path (*prepare)(const fs::path& root);
    // The failure text: subject, the folder or the file, the step, the system's reason.
    const char* subject;
    Named named;
    const char* step;
    int error;
    bool limitFileSize;
    bool stopsOnlyUnprivileged;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& row) {
    return out << row.name;
}

fs::path withOldFile(const fs::path& root) {
    fs::path folder = root / "MiniSpider FX";
    fs::create_directory(folder);
    fs::path file = folder / "Defaultposition.plist";
    EXPECT_EQ(writePositions(file, {10, 20}), std::nullopt);
    return file;
}

const FailureCase kFailureCases[] = {
    {"FileInPlaceOfTheFolder",
     [](const fs::path& root) {
         writeFile(root / "MiniSpider FX", "not a folder");
         return root / "MiniSpider FX" / "Defaultposition.plist";
     },
     "Ordner", Named::Folder, "lässt sich nicht anlegen", ENOTDIR, false, false},
    {"FileInPlaceOfAParent",
     [](const fs::path& root) {
         writeFile(root / "share", "not a folder");
         return root / "share" / "MiniSpider FX" / "Defaultposition.plist";
     },
     "Ordner", Named::Folder, "lässt sich nicht anlegen", ENOTDIR, false, false},
    {"FolderInPlaceOfTheFile",
     [](const fs::path& root) {
         fs::path file = root / "MiniSpider FX" / "Defaultposition.plist";
         fs::create_directories(file);
         writeFile(file / "keep", "kept");
         return file;
     },
     "Datei", Named::File, "lässt sich nicht ersetzen", EISDIR, false, false},
    {"DiskFull", withOldFile, "Datei", Named::File, "lässt sich nicht schreiben", EFBIG, true, false},
    {"ReadOnlyFolder",
     [](const fs::path& root) {
         fs::path file = withOldFile(root);
         fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
         return file;
     },
     "Im Ordner", Named::Folder, "lässt sich keine Datei anlegen", EACCES, false, true},
};

class WriteFailure : public TemporaryFolder, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailure, KeepsEverythingAsItWasAndSaysWhy) {
    const FailureCase& row = GetParam();
    if (row.stopsOnlyUnprivileged && ::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    fs::path file = row.prepare(_root);
    std::map<std::string, std::string> before = snapshot(_root);

    std::optional<std::string> failure;
    if (row.limitFileSize) {
        FileSizeLimit limit(8);
        failure = writePositions(file, {200, 201});
    } else {
        failure = writePositions(file, {200, 201});
    }

    const fs::path named = row.named == Named::Folder ? file.parent_path() : file;
    EXPECT_EQ(failure, std::string(row.subject) + " „" + named.string() + "“ " + row.step + " (" +
                           reason(row.error) + ")");
    EXPECT_EQ(snapshot(_root), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- defaultPositionsPath ---------------------------------------------------

class Environment {
public:
    explicit Environment(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            _saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : _saved)
            set(name.c_str(), value ? value->c_str() : nullptr);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    static void set(const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST(DefaultPositionsPath, FollowsTheXDGDataFolder) {
    const struct {
        const char* dataHome;
        const char* home;
        std::optional<fs::path> expected;
    } cases[] = {
        {"/srv/data", "/home/anna", "/srv/data/MiniSpider FX/Defaultposition.plist"},
        {nullptr, "/home/anna", "/home/anna/.local/share/MiniSpider FX/Defaultposition.plist"},
        {"", "/home/anna", "/home/anna/.local/share/MiniSpider FX/Defaultposition.plist"},
        {"relative/data", "/home/anna", "/home/anna/.local/share/MiniSpider FX/Defaultposition.plist"},
        {"/srv/data", nullptr, "/srv/data/MiniSpider FX/Defaultposition.plist"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"relative/data", "home/anna", std::nullopt},
    };
    Environment saved{"XDG_DATA_HOME", "HOME"};
    for (const auto& row : cases) {
        SCOPED_TRACE(::testing::Message() << "XDG_DATA_HOME=" << (row.dataHome ? row.dataHome : "(unset)")
                                          << " HOME=" << (row.home ? row.home : "(unset)"));
        Environment::set("XDG_DATA_HOME", row.dataHome);
        Environment::set("HOME", row.home);
        EXPECT_EQ(defaultPositionsPath(), row.expected);
    }
}

}  // namespace
