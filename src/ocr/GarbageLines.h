#pragma once

// Lines of recognized text that are noise: speckle or texture that the engine read as letters.

#include "ocr/TesseractInterface.h"

#include <QString>

#include <vector>

namespace GarbageLines {

// Whether a line is noise: the engine scores every word of it as very unlikely, and it does not
// read as words (most of its pieces are single characters or punctuation). A line that has either
// a word the engine believes or words that look like words is kept.
bool isNoise(const QString& line, const std::vector<float>& wordConfidences);

// The engine's text without the lines judged noise; the text unchanged when none is.
QString withoutNoise(const QString& text, const std::vector<RecognizedLine>& lines);

} // namespace GarbageLines
