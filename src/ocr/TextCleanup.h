#pragma once

#include <QString>

#include <optional>

// What becomes of the engine's text before a person reads it.
namespace TextCleanup {

// Cleans the engine's text with the rules of the OCR language `language`: hyphen joining and the
// repairs of the engine's typical confusions in short words. A null text gives a null string.
QString postProcess(const QString& text, const QString& language);

// Whether a recognition result holds anything to read: none, or only white space, means that no
// text was found.
bool foundText(const std::optional<QString>& text);

} // namespace TextCleanup
