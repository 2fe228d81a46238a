#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The guide's Markdown source speaks to two builds: parts between a line "<!-- Pult -->"
// and a line "<!-- /Pult -->" explain the desk and its stream reception, which a build
// without the desk graphics does not have; parts between "<!-- ohne Pult -->" and
// "<!-- /ohne Pult -->" are for that build alone.
//
// Answers the source as the build's guide shows it: the parts of the other build and
// every marker line removed. None when the markers do not pair up, so a stray marker
// cannot swallow the rest of the guide.
std::optional<QString> guideForBuild(const QString& markdown, bool desk);

// Every text between „ and “ in the guide is a text the program shows. Answers the
// outermost ones, in order, with runs of white space (a line break of the source)
// read as one space; a quote inside a quote, as in „… „Neu suchen“ wählen.“, belongs
// to the text around it.
QStringList quotedTexts(const QString& markdown);

// The quotes that the program's C++ sources do not hold. A quote passes when it stands
// in the sources as it is, or when it has "…" in place of what the program fills in (a
// number, a reason, a pad's title) and each of the parts around the "…" stands there.
// A string literal continued on the next line counts as one.
QStringList unknownQuotes(const QStringList& quotes, const QString& sources);

// The guide's install command names the package file by the placeholder "@PAKETDATEI@",
// for the build alone knows the file's name (version and architecture). Answers the
// source with the name in its place; none when the source asks for a name and none is
// given, so the guide never shows the placeholder.
std::optional<QString> withPackageFile(const QString& markdown, const QString& packageFile);
