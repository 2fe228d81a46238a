#pragma once

#include <QString>

// The secret part of every webhook link: a UUID string in its 36-character canonical
// form, 8-4-4-4-12 hexadecimal digits in either letter case.
bool isLinkToken(const QString& text);

// The token kept in the user's settings; a missing or malformed one is replaced by a
// new upper-case UUID string and stored at once. A valid stored token is returned
// exactly as stored, so links pasted into the stream tool keep working.
QString linkToken();
