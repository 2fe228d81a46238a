#pragma once

#include <QString>

// The secret part of every webhook link: a UUID string in its 36-character canonical
// form, 8-4-4-4-12 hexadecimal digits in either letter case.
bool isLinkToken(const QString& text);

struct LinkToken {
    QString text;
    // False when the settings could not keep it (a full disk, a folder in the settings
    // file's place, no permission): links made with it work only until the program ends.
    bool stored = true;
};

// The token kept in the user's settings; a missing or malformed one is replaced by a
// new upper-case UUID string and stored at once. A valid stored token is returned
// exactly as stored, so links pasted into the stream tool keep working. A token that
// could not be stored is kept for the rest of the run, and storing it is tried again on
// each call, so that the links stay the same at least until the program ends.
LinkToken linkToken();
