#include "dmx/StrictXMLNumbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

namespace {

using Plain = std::optional<std::string> (*)(std::string_view text);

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t digitsAt(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - at;
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    return std::ranges::equal(text, word, [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
}

// What the platform's reader takes for a real: decimal digits with an optional point,
// fraction and exponent, or the words for infinity (with a sign) and NaN.
bool isRealText(std::string_view text) {
    if (equalsIgnoringCase(text, "nan"))
        return true;
    if (text.starts_with('+') || text.starts_with('-'))
        text.remove_prefix(1);
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity"))
        return true;
    const size_t whole = digitsAt(text, 0);
    size_t at = whole;
    size_t fraction = 0;
    if (at < text.size() && text[at] == '.') {
        fraction = digitsAt(text, at + 1);
        at += 1 + fraction;
    }
    if (whole + fraction == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const size_t exponent = digitsAt(text, at);
        if (exponent == 0)
            return false;
        at += exponent;
    }
    return at == text.size();
}

// The value written so that libplist's reader, atof in whatever locale the program
// runs, gets it exactly: a whole hexadecimal mantissa and a binary exponent, with no
// decimal point a locale could read otherwise.
std::string exactly(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    if (value == 0)
        return std::signbit(value) ? "-0" : "0";
    constexpr int kMantissaBits = std::numeric_limits<double>::digits;
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, kMantissaBits));
    char hex[17];
    const auto end = std::to_chars(std::begin(hex), std::end(hex), mantissa, 16).ptr;
    return std::string(value < 0 ? "-0x" : "0x") + std::string(std::begin(hex), end) + "p" +
           std::to_string(exponent - kMantissaBits);
}

// The real an XML <real> holds, written exactly; none for anything else, also for a
// value beyond what a double holds.
std::optional<std::string> plainReal(std::string_view text) {
    if (!isRealText(text))
        return std::nullopt;
    if (text.starts_with('+'))
        text.remove_prefix(1);  // which from_chars does not take
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return exactly(value);
}

constexpr std::string_view kSpace = " \t\r\n";

// How libplist's XML reader finds the end of a construct: the first `marker` at or after
// `from`; with `quoted`, a double-quoted stretch is passed over whole, so a marker inside
// quotes does not count, and a quote left open means there is no end. Single quotes are
// nothing to it.
std::optional<size_t> endMarker(std::string_view xml, size_t from, std::string_view marker, bool quoted) {
    if (!quoted) {
        const size_t at = xml.find(marker, from);
        return at == std::string_view::npos ? std::nullopt : std::optional(at);
    }
    for (size_t at = from; at + marker.size() <= xml.size(); ++at) {
        if (xml.substr(at).starts_with(marker))
            return at;
        if (quoted && xml[at] == '"') {
            at = xml.find('"', at + 1);
            if (at == std::string_view::npos)
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// The first of `chars` at or after `from` outside double quotes.
std::optional<size_t> firstOutsideQuotes(std::string_view xml, size_t from, std::string_view chars) {
    for (size_t at = from; at < xml.size(); ++at) {
        if (xml[at] == '"') {
            at = xml.find('"', at + 1);
            if (at == std::string_view::npos)
                return std::nullopt;
        } else if (chars.find(xml[at]) != std::string_view::npos) {
            return at;
        }
    }
    return std::nullopt;
}

// A processing instruction, comment or DOCTYPE starting at `at` (its "<"): the position
// after it, or none when it has no end or is a kind of "<!" libplist refuses.
std::optional<size_t> afterDeclaration(std::string_view xml, size_t at) {
    const std::string_view rest = xml.substr(at);
    std::optional<size_t> end;
    if (rest.starts_with("<?")) {
        // The "?" that opens it may close it too: "<?>" is complete.
        end = endMarker(xml, at + 1, "?>", true);
        return end ? std::optional(*end + 2) : std::nullopt;
    }
    if (rest.starts_with("<!--")) {
        end = endMarker(xml, at + 4, "-->", false);
        return end ? std::optional(*end + 3) : std::nullopt;
    }
    if (!rest.starts_with("<!DOCTYPE"))
        return std::nullopt;
    // It ends at its first ">", unless an internal subset ("[") comes first, which ends at "]>".
    end = firstOutsideQuotes(xml, at + 9, "[>");
    if (end && xml[*end] == '[') {
        end = endMarker(xml, *end, "]>", true);
        return end ? std::optional(*end + 2) : std::nullopt;
    }
    return end ? std::optional(*end + 1) : std::nullopt;
}

struct Tag {
    std::string_view name;
    size_t end;  // after its ">"
    bool empty;
};

// The tag starting at `at` (its "<"), read as libplist does: the name runs to a space,
// "<" or ">", a quoted ">" does not end the tag, and a "/" before the ">" makes it empty.
std::optional<Tag> tagAt(std::string_view xml, size_t at) {
    const size_t nameEnd = xml.find_first_of(" \t\r\n<>", at + 1);
    if (nameEnd == std::string_view::npos)
        return std::nullopt;
    std::string_view name = xml.substr(at + 1, nameEnd - at - 1);
    std::optional<size_t> close = nameEnd;
    if (xml[nameEnd] != '>')
        close = firstOutsideQuotes(xml, nameEnd, "<>");
    if (!close || xml[*close] != '>')
        return std::nullopt;
    const bool empty = xml[*close - 1] == '/';
    if (empty && *close == nameEnd)
        name.remove_suffix(1);
    return Tag{name, *close + 1, empty};
}

struct Text {
    std::string value;  // the text runs and CDATA sections joined
    size_t end;         // where the closing tag begins
    size_t after;       // after the closing tag
};

// An element's text from `at` to its closing tag, as libplist collects it: comments are
// passed over, CDATA sections count with their contents, and any other markup before the
// closing tag makes the document malformed.
std::optional<Text> textUntilClosing(std::string_view xml, size_t at, std::string_view name) {
    Text text;
    while (true) {
        const size_t open = xml.find('<', at);
        if (open == std::string_view::npos)
            return std::nullopt;
        text.value.append(xml.substr(at, open - at));
        const std::string_view rest = xml.substr(open);
        if (rest.starts_with("<!--")) {
            const std::optional<size_t> after = afterDeclaration(xml, open);
            if (!after)
                return std::nullopt;
            at = *after;
        } else if (rest.starts_with("<![CDATA[")) {
            const std::optional<size_t> end = endMarker(xml, open + 9, "]]>", false);
            if (!end)
                return std::nullopt;
            text.value.append(xml.substr(open + 9, *end - open - 9));
            at = *end + 3;
        } else if (rest.starts_with("</") && rest.substr(2).starts_with(name)) {
            const size_t close = xml.find_first_not_of(kSpace, open + 2 + name.size());
            if (close == std::string_view::npos || xml[close] != '>')
                return std::nullopt;
            text.end = open;
            text.after = close + 1;
            return text;
        } else {
            return std::nullopt;
        }
    }
}

struct NumberElement {
    std::string_view name;
    Plain plain;
};

constexpr NumberElement kNumbers[] = {{"integer", plainInteger}, {"real", plainReal}};

// The elements whose text libplist reads; every other tag holds none.
constexpr std::string_view kTextElements[] = {"integer", "real", "true", "false", "string", "key", "data", "date"};

}  // namespace

// The document is walked as libplist's reader walks it, so that what it reads as a number
// is exactly what is checked here: markup between the elements, and the text of the
// elements that hold text. It reads nothing after the end of the root element; here the
// rest is walked the same way, so a document it would read is refused at worst, never
// read loosely.
std::optional<PlainNumbers> withPlainNumbers(std::string_view xml) {
    // No XML document holds a NUL byte, and libplist would end a key at one: "left\0x"
    // would pass for "left".
    if (xml.find('\0') != std::string_view::npos)
        return std::nullopt;
    PlainNumbers plain;
    size_t copied = 0;
    size_t at = 0;
    while ((at = xml.find_first_not_of(kSpace, at)) != std::string_view::npos) {
        if (xml[at] != '<')
            return std::nullopt;
        if (xml.substr(at).starts_with("<?") || xml.substr(at).starts_with("<!")) {
            const std::optional<size_t> after = afterDeclaration(xml, at);
            if (!after)
                return std::nullopt;
            at = *after;
            continue;
        }
        const std::optional<Tag> tag = tagAt(xml, at);
        if (!tag)
            return std::nullopt;
        at = tag->end;
        const auto number = std::ranges::find(kNumbers, tag->name, &NumberElement::name);
        // An empty element such as <integer/> holds nothing, which is no number either.
        if (number != std::end(kNumbers) && tag->empty)
            return std::nullopt;
        if (tag->empty || std::ranges::find(kTextElements, tag->name) == std::end(kTextElements))
            continue;
        const std::optional<Text> text = textUntilClosing(xml, at, tag->name);
        if (!text)
            return std::nullopt;
        if (number != std::end(kNumbers)) {
            const std::optional<std::string> written = number->plain(text->value);
            if (!written)
                return std::nullopt;
            plain.xml.append(xml.substr(copied, at - copied)).append(*written);
            copied = text->end;
            ++plain.numbers;
        }
        at = text->after;
    }
    plain.xml.append(xml.substr(copied));
    return plain;
}
