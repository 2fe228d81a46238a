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

struct NumberElement {
    std::string_view open;
    std::string_view close;
    Plain plain;
};

constexpr NumberElement kNumbers[] = {{"<integer", "</integer", plainInteger},
                                      {"<real", "</real", plainReal}};

bool opens(std::string_view rest, std::string_view open) {
    return rest.starts_with(open) && rest.size() > open.size() &&
           (rest[open.size()] == '>' || rest[open.size()] == '/' ||
            std::isspace(static_cast<unsigned char>(rest[open.size()])));
}

}  // namespace

std::optional<std::string> withPlainNumbers(std::string_view xml) {
    constexpr std::pair<std::string_view, std::string_view> passedOver[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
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
        const auto number = std::find_if(std::begin(kNumbers), std::end(kNumbers),
                                         [rest](const NumberElement& n) { return opens(rest, n.open); });
        if (number == std::end(kNumbers)) {
            ++at;
            continue;
        }
        const size_t textStart = xml.find('>', at) + 1;
        // An empty element such as <integer/> holds nothing, which is no number either.
        if (textStart == 0 || xml[textStart - 2] == '/')
            return std::nullopt;
        const size_t textEnd = xml.find(number->close, textStart);
        if (textEnd == std::string_view::npos)
            return std::nullopt;
        const std::optional<std::string> written = number->plain(xml.substr(textStart, textEnd - textStart));
        if (!written)
            return std::nullopt;
        plain.append(xml.substr(copied, textStart - copied)).append(*written);
        copied = textEnd;
        at = textEnd + number->close.size();
    }
    return plain.append(xml.substr(copied));
}
