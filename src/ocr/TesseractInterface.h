#pragma once

// The bridge to the OCR engine: the only code that talks to Tesseract. Each TesseractEngine and
// LayoutEngine object holds an engine of its own; any one thread at a time may use an object. The
// engine's library and the OpenMP setting are shared by the whole process.

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

// A line of the last recognition with the engine's confidence (0 ... 100) in each of its words.
struct RecognizedLine {
    std::string text; // UTF-8, without the line break
    std::vector<float> wordConfidences;
};

// An engine that recognizes text in one OCR language, started lazily at its first recognition.
class TesseractEngine {
public:
    // What the engine has done so far, for tests and benchmarks.
    struct Counts {
        int initialisations = 0;
        int classifierClears = 0;
        int ends = 0;
    };

    TesseractEngine() = default;
    // Ends the engine.
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine&) = delete;
    TesseractEngine& operator=(const TesseractEngine&) = delete;

    // Keeps a copy of the data path (the full path of the language's character-set file; the
    // engine reads its data from the folder that holds it); null forgets it.
    void setDataPath(const char* dataPath);

    // Recognizes a whole bilevel bitmap. Initialises the engine on first use with `language` (null
    // or empty: "eng"); afterwards the language is ignored and only the adaptive classifier is
    // cleared. Returns UTF-8 text that the caller releases with freeText, or null (no data path,
    // the engine could not start, or the bitmap is narrower or lower than 10 pixels).
    // Without a bitmap, the engine thresholds `grey` (8-bit pixels, `greyBytesPerLine` apart)
    // itself: its own reading, which benchmarks compare ours with.
    char* recognize(const char* language, const uint8_t* bitmap, int32_t width, int32_t height,
                    int32_t bytesPerLine, const uint8_t* grey = nullptr,
                    int32_t greyBytesPerLine = 0);

    // Releases text returned by recognize (the engine allocates it as an array).
    static void freeText(char* text);

    // The lines of the last recognition, in reading order; empty when there was none or the
    // engine gives no per-word results.
    std::vector<RecognizedLine> recognizedLines() const;

    // Ends the engine if it was initialised and forgets the data path.
    void end();

    Counts counts() const { return m_counts; }
    // The stored data path, or null.
    const char* dataPath() const { return m_dataPath ? m_dataPath->c_str() : nullptr; }
    // Whether the engine has been initialised for its language.
    bool ready() const { return m_ready; }
    // The languages the engine was initialised with ("" when it is not ready).
    std::string language() const;
    // A variable of the ready engine ("" when it is not ready).
    std::string variable(const char* name) const;

    // The engines' worker threads: true lets them use their default OpenMP threads, false runs
    // them on the calling thread only. Takes effect for the following recognitions. The OpenMP
    // runtime is one per process, so this setting holds for every engine.
    static void setThreadsEnabled(bool enabled);

private:
    std::optional<std::string> m_dataPath;
    void* m_engine = nullptr;
    bool m_ready = false;
    Counts m_counts;
};

// How the text of an 8-bit grey picture is turned: `degrees` (0, 90, 180, 270) is the clockwise
// turn the engine sees in the picture, `confidence` its margin over the other turns (about 15 is
// sure).
struct DetectedOrientation {
    int degrees = 0;
    float confidence = 0;
};

// The blocks the engine's layout analysis finds in an 8-bit grey picture (pixels, right and
// bottom exclusive), with the heights of their text lines; `text` is false for pictures, rules
// and noise.
struct LayoutBlock {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool text = false;
    std::vector<int> lineHeights;
};

// The engine's orientation detection and layout analysis, on an engine of its own loaded once
// with the orientation data ("osd.traineddata") of `dataFolder` (a folder path ending in '/').
class LayoutEngine {
public:
    LayoutEngine() = default;
    // Ends the engine.
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // False when the engine or its data is missing or it found too little to judge.
    bool detectOrientation(const char* dataFolder, const uint8_t* grey, int width, int height,
                           int bytesPerLine, DetectedOrientation* result);
    std::vector<LayoutBlock> analyseLayout(const char* dataFolder, const uint8_t* grey, int width,
                                           int height, int bytesPerLine);

    // Whether the engine is loaded.
    bool ready() const { return m_engine != nullptr; }
    // Ends the engine; the next use starts it again.
    void end();

private:
    // The engine, started on first use; null when it cannot be.
    void* engine(const char* dataFolder);

    void* m_engine = nullptr;
    bool m_tried = false;
};
