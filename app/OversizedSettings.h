#pragma once

#include <QString>

#include <optional>

// The file in which QSettings keeps this program's settings, found without Qt reading
// it; none where the settings are no file of lines (not on Linux).
std::optional<QString> settingsFile();

// This program writes a few kilobytes of settings. A file far beyond that (a runaway
// writer, a file filled by something else) makes Qt read all of it for every QSettings
// and rewrite all of it on every change: at 100 MB that is seconds of frozen window
// each time. Before the first QSettings of a run, such a file is read once, line by line,
// and replaced by what this program could have written (its short lines, the start of
// each group); the old file stays beside it. Answers the German message for the user
// when the file was too large, none otherwise.
std::optional<QString> trimOversizedSettings(const QString& file);
