#pragma once

#include "platform/Log.h"

#include <string>
#include <string_view>

// Captures what the code under test prints while it lives.
class LogCapture {
public:
    LogCapture() {
        Log::setHandler([this](std::string_view text) { m_text.append(text); });
    }
    ~LogCapture() { Log::setHandler({}); }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};
