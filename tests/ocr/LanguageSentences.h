#pragma once

// A sentence in each language of the catalogue, with the letters special to it, and a photo of
// it drawn with a font that has its script.

#include <QImage>
#include <QString>

#include <vector>

namespace LanguageSentences {

struct Sentence {
    const char* languageId;
    const char* text; // UTF-8
    const char* font; // a family of the Debian font packages the tests install
};

// One sentence per catalogue language, in catalogue order.
const std::vector<Sentence>& sentences();

// The sentence printed in dark ink on light paper, one line filling most of a 1600-pixel-wide
// photo. Needs a QGuiApplication.
QImage photo(const Sentence& sentence);

} // namespace LanguageSentences
