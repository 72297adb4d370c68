#pragma once

#include <functional>
#include <string_view>

// The one sink for diagnostics. The application writes to standard output; the command line
// switches to standard error so that its standard output carries only results.
namespace Log {

enum class Destination { StandardOutput, StandardError };

void setDestination(Destination destination);

// The command line's standard error: lines that begin "Warning" always, as
// "tralucent: Warning..."; the other diagnostics (timings, the binarizer's notes, progress) only
// when `verbose`.
void setCommandLine(bool verbose);

// Tests capture the text instead; an empty handler restores the stream.
void setHandler(std::function<void(std::string_view)> handler);

// Writes exactly the formatted text; callers put the newline into the format.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the text and a newline.
void line(std::string_view text);

} // namespace Log

// For code with C linkage (the image routines).
extern "C" void TralucentLogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
