#pragma once

// True for exactly one argument "--list", compared case-sensitively; any other command
// line starts the desktop program.
bool isListCommand(int argc, const char* const argv[]);

// Prints the device path of every attached interface of either model to standard
// output, sorted, one per line and each once, and returns the exit status: 0, also
// when nothing was found.
int listPorts();
