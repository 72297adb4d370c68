#pragma once

#include <string>

// Opens the Tralucent window and runs until it is closed; returns the exit code. Without a
// display (and no Qt platform chosen) it says how to run Tralucent instead and returns 2.
int runApplication(int argc, char** argv);

namespace Application {

// True when a window can be shown: a display, or a Qt platform chosen by QT_QPA_PLATFORM.
bool canShowWindow();

// What to do without a display. The commands start with `program` (the name the program was
// started under, so that they work as printed: "scripts/run" from the source tree).
std::string noDisplayMessage(const char* program);

} // namespace Application
