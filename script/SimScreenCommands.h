// Console commands that check what the display shows: its text (`screen`,
// `expect-text`, `expect-no-text`, `waitfor-text`) and its dots against a
// reference picture (`expect-shot`).
#pragma once

#include <ostream>
#include <string>
#include <vector>

class SimConsole;

void SimAddScreenCommands(SimConsole& console, std::ostream& out);

// The words of a text argument as one text: joined by blanks, without the
// double quotes around it. False when a quote is left open.
bool SimTextArgument(const std::vector<std::string>& words, std::string& text);
