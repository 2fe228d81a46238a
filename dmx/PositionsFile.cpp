// Placeholder until the positions file format lands: no saved positions, no saving.
#include "PositionsFile.h"

std::optional<std::filesystem::path> defaultPositionsPath() { return std::nullopt; }
bool isDMXValue(plist_t) { return false; }
std::optional<Positions> readPositions(const std::filesystem::path&) { return std::nullopt; }
std::optional<std::string> writePositions(const std::filesystem::path&, Positions) { return "nicht verfügbar"; }
