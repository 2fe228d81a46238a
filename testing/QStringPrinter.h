#pragma once

#include <QString>

#include <ostream>

// Lets failing expectations show texts as texts. Every test file that compares
// QStrings includes it, so all of them print the same way.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
