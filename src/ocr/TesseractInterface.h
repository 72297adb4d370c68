#pragma once

// The bridge to the OCR engine: the only code that talks to Tesseract. One engine per process,
// driven from the main thread only.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Keeps a private copy of the data path (the full path of the language's character-set file; the
// engine reads its data from the folder that holds it) and returns that copy.
char* TesseractStart(const char* dataPath);

// Recognizes a whole bilevel bitmap. Initialises the engine on first use with `language` (null or
// empty: "eng"); afterwards the language is ignored and only the adaptive classifier is cleared.
// Returns UTF-8 text that the caller releases with TessFreeText, or null (no data path, the engine
// could not start, or the bitmap is narrower or lower than 10 pixels).
char* TessRecognize(const char* language, const uint8_t* bitmap, int32_t width, int32_t height,
                    int32_t bytesPerLine);

// Releases text returned by TessRecognize (the engine allocates it as an array).
void TessFreeText(char* text);

// Ends the engine if it was initialised and forgets the data path.
void TesseractEnd(void);

#ifdef __cplusplus
}

#include <string>
#include <vector>

// A line of the last recognition with the engine's confidence (0 ... 100) in each of its words.
struct RecognizedLine {
    std::string text; // UTF-8, without the line break
    std::vector<float> wordConfidences;
};

// The lines of the last TessRecognize, in reading order; empty when there was none or the engine
// gives no per-word results.
std::vector<RecognizedLine> TessRecognizedLines();

// The engine's orientation detection and layout analysis run on a second engine, loaded once with
// the orientation data ("osd.traineddata") of `dataFolder` (a folder path ending in '/'). Any one
// thread at a time; TessLayoutEnd ends that engine.

// How the text of an 8-bit grey picture is turned: `degrees` (0, 90, 180, 270) is the clockwise
// turn the engine sees in the picture, `confidence` its margin over the other turns (about 15 is
// sure). False when the engine or its data is missing or it found too little to judge.
struct DetectedOrientation {
    int degrees = 0;
    float confidence = 0;
};
bool TessDetectOrientation(const char* dataFolder, const uint8_t* grey, int width, int height,
                           int bytesPerLine, DetectedOrientation* result);

// The blocks the engine's layout analysis finds in an 8-bit grey picture (pixels, right and
// bottom exclusive), with the heights of their text lines; `text` is false for pictures, rules
// and noise.
struct LayoutBlock {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool text = false;
    std::vector<int> lineHeights;
};
std::vector<LayoutBlock> TessAnalyseLayout(const char* dataFolder, const uint8_t* grey, int width,
                                           int height, int bytesPerLine);

void TessLayoutEnd();

// What the bridge has done so far, for tests and benchmarks.
namespace TesseractProbe {

struct Counts {
    int initialisations = 0;
    int classifierClears = 0;
    int ends = 0;
};

Counts counts();

// The stored data path, or null.
const char* dataPath();

// Whether the engine has been initialised for the loaded language.
bool engineReady();

// The languages the engine was initialised with ("" when it is not ready).
std::string engineLanguage();

// A variable of the ready engine ("" when it is not ready).
std::string engineVariable(const char* name);

// The engine's worker threads: true lets it use its default OpenMP threads, false runs it on the
// calling thread only. Takes effect for the following recognitions.
void setEngineThreadsEnabled(bool enabled);

} // namespace TesseractProbe
#endif
