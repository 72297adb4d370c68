#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex s_mutex;
Log::Destination s_destination = Log::Destination::StandardOutput;
std::function<void(std::string_view)> s_handler;
bool s_commandLine = false;
bool s_verbose = false;

void write(FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void emit(std::string_view text) {
    std::lock_guard lock(s_mutex);
    if (s_handler) {
        s_handler(text);
        return;
    }
    FILE* stream = s_destination == Log::Destination::StandardError ? stderr : stdout;
    if (!s_commandLine) {
        write(stream, text);
        std::fflush(stream);
        return;
    }
    // Line by line: a warning is told as the program's own, the rest is for the curious.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? end : end + 1);
        text.remove_prefix(line.size());
        if (line.substr(0, 7) == "Warning") {
            write(stream, "tralucent: ");
            write(stream, line);
        } else if (s_verbose) {
            write(stream, line);
        }
    }
    std::fflush(stream);
}

void emitFormatted(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    emit(text);
}

} // namespace

namespace Log {

void setDestination(Destination destination) {
    std::lock_guard lock(s_mutex);
    s_destination = destination;
}

void setCommandLine(bool verbose) {
    std::lock_guard lock(s_mutex);
    s_destination = Destination::StandardError;
    s_commandLine = true;
    s_verbose = verbose;
}

void setHandler(std::function<void(std::string_view)> handler) {
    std::lock_guard lock(s_mutex);
    s_handler = std::move(handler);
}

void print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    emitFormatted(format, arguments);
    va_end(arguments);
}

void line(std::string_view text) {
    std::string withNewline(text);
    withNewline.push_back('\n');
    emit(withNewline);
}

} // namespace Log

extern "C" void TralucentLogPrint(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    emitFormatted(format, arguments);
    va_end(arguments);
}
