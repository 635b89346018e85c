#pragma once

#include <optional>

// The options answered without a window, before the application object that needs a
// display exists: --help and --version print and give the exit code; any other command
// line gives nothing and the program starts as usual (Qt's own options such as -style
// included).
std::optional<int> answerWithoutWindow(int argc, char* argv[]);
