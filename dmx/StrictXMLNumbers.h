#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// libplist reads the text of XML numbers loosely. An <integer>: "abc" and "" as 0,
// "12abc" as 12, "0012" as octal 10, and a value beyond 64 bits wraps. A <real> goes
// through atof: "abc" as 0, "12abc" as 12, "0x10" as 16, and in the program's locale,
// so that on a German desktop "12.5" reads as 12. The platform's own reader refuses
// such a document, and so do we: the document with every number written plainly for
// libplist, or none when a number element holds no number or the document is malformed
// where libplist would pass over it. Comments, CDATA sections, processing instructions
// and the DOCTYPE are found as libplist finds them, since a number inside them is no
// element.
struct PlainNumbers {
    std::string xml;
    size_t numbers = 0;  // the number elements checked and written plainly
};
std::optional<PlainNumbers> withPlainNumbers(std::string_view xml);
