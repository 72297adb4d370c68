#include "ocr/TesseractInterface.h"

#include "platform/Log.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// U+00A4, U+00B7 and U+2014: characters the engine must never give.
constexpr const char* kBlacklistName = "tessedit_char_blacklist";
constexpr const char* kBlacklist = "\u00a4\u00b7\u2014";

// The engine's library pulls in dozens of others; loading it at the first recognition instead of
// at process start keeps the window's start quick. Its C interface is stable across releases.
struct EngineLibrary {
    void* handle = nullptr;
    void* (*create)() = nullptr;
    void (*destroy)(void*) = nullptr;
    int (*setVariable)(void*, const char*, const char*) = nullptr;
    const char* (*stringVariable)(const void*, const char*) = nullptr;
    int (*init)(void*, const char*, const char*, int, char**, int, char**, char**, size_t,
                int) = nullptr;
    const char* (*initLanguages)(const void*) = nullptr;
    char* (*recognizeRect)(void*, const unsigned char*, int, int, int, int, int, int) = nullptr;
    void (*clearAdaptiveClassifier)(void*) = nullptr;
    void (*end)(void*) = nullptr;
    void (*deleteText)(const char*) = nullptr;
    // Per-word results (optional: without them no line is judged).
    void* (*iterator)(void*) = nullptr;
    void (*iteratorDelete)(void*) = nullptr;
    int (*iteratorNext)(void*, int) = nullptr;
    char* (*iteratorText)(const void*, int) = nullptr;
    float (*iteratorConfidence)(const void*, int) = nullptr;
    const void* (*pageIterator)(const void*) = nullptr;
    int (*atBeginningOf)(const void*, int) = nullptr;
    // Orientation and layout (optional: without them nothing is found).
    void (*setPageSegMode)(void*, int) = nullptr;
    void (*setImage)(void*, const unsigned char*, int, int, int, int) = nullptr;
    void (*setSourceResolution)(void*, int) = nullptr;
    int (*detectOrientation)(void*, int*, float*, const char**, float*) = nullptr;
    void* (*analyseLayout)(void*) = nullptr;
    void (*pageIteratorDelete)(void*) = nullptr;
    int (*pageIteratorNext)(void*, int) = nullptr;
    int (*pageIteratorBoundingBox)(const void*, int, int*, int*, int*, int*) = nullptr;
    int (*pageIteratorBlockType)(const void*) = nullptr;
    void (*clear)(void*) = nullptr;
};

// Result iterator levels.
constexpr int kTextLine = 2;
constexpr int kWord = 3;

constexpr int kDefaultEngineMode = 3; // OEM_DEFAULT

template <typename Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// Loads the engine library, or gives null (with one warning) when it cannot be loaded.
const EngineLibrary* loadEngineLibrary() {
    static EngineLibrary library;
    void* handle = dlopen("libtesseract.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        Log::print("Warning: The OCR engine library could not be loaded: %s\n", dlerror());
        return nullptr;
    }
    const bool complete =
        resolve(handle, "TessBaseAPICreate", library.create) &&
        resolve(handle, "TessBaseAPIDelete", library.destroy) &&
        resolve(handle, "TessBaseAPISetVariable", library.setVariable) &&
        resolve(handle, "TessBaseAPIGetStringVariable", library.stringVariable) &&
        resolve(handle, "TessBaseAPIInit4", library.init) &&
        resolve(handle, "TessBaseAPIGetInitLanguagesAsString", library.initLanguages) &&
        resolve(handle, "TessBaseAPIRect", library.recognizeRect) &&
        resolve(handle, "TessBaseAPIClearAdaptiveClassifier", library.clearAdaptiveClassifier) &&
        resolve(handle, "TessBaseAPIEnd", library.end) &&
        resolve(handle, "TessDeleteText", library.deleteText);
    if (!complete) {
        Log::print("Warning: The OCR engine library lacks %s\n", "its C interface");
        dlclose(handle);
        return nullptr;
    }
    const bool iterates =
        resolve(handle, "TessBaseAPIGetIterator", library.iterator) &&
        resolve(handle, "TessResultIteratorDelete", library.iteratorDelete) &&
        resolve(handle, "TessResultIteratorNext", library.iteratorNext) &&
        resolve(handle, "TessResultIteratorGetUTF8Text", library.iteratorText) &&
        resolve(handle, "TessResultIteratorConfidence", library.iteratorConfidence) &&
        resolve(handle, "TessResultIteratorGetPageIteratorConst", library.pageIterator) &&
        resolve(handle, "TessPageIteratorIsAtBeginningOf", library.atBeginningOf);
    if (!iterates)
        library.iterator = nullptr;
    const bool lays =
        resolve(handle, "TessBaseAPISetPageSegMode", library.setPageSegMode) &&
        resolve(handle, "TessBaseAPISetImage", library.setImage) &&
        resolve(handle, "TessBaseAPISetSourceResolution", library.setSourceResolution) &&
        resolve(handle, "TessBaseAPIDetectOrientationScript", library.detectOrientation) &&
        resolve(handle, "TessBaseAPIAnalyseLayout", library.analyseLayout) &&
        resolve(handle, "TessPageIteratorDelete", library.pageIteratorDelete) &&
        resolve(handle, "TessPageIteratorNext", library.pageIteratorNext) &&
        resolve(handle, "TessPageIteratorBoundingBox", library.pageIteratorBoundingBox) &&
        resolve(handle, "TessPageIteratorBlockType", library.pageIteratorBlockType) &&
        resolve(handle, "TessBaseAPIClear", library.clear);
    if (!lays)
        library.detectOrientation = nullptr;
    library.handle = handle;
    return &library;
}

// The library's function table: loaded once for the whole process, by whichever engine object
// needs it first.
const EngineLibrary* engineLibrary() {
    static const EngineLibrary* const library = loadEngineLibrary();
    return library;
}

// Debian's engine parallelises with OpenMP; on a small machine its threads make recognition
// several times slower than one thread (bench/ocr). The OpenMP runtime reads OMP_THREAD_LIMIT only
// when it loads, so instead the calling thread allows no active parallel level. A user who sets
// an OpenMP variable keeps that setting. The runtime is one per process, and so is this setting.
enum class ThreadSetting { Automatic, Enabled, Disabled };
std::atomic<ThreadSetting> s_threads = ThreadSetting::Automatic;

void applyThreadSetting() {
    using SetLevels = void (*)(int);
    using GetLevels = int (*)();
    // The OpenMP runtime comes with the engine's library.
    const EngineLibrary* library = engineLibrary();
    if (!library)
        return;
    static const auto setLevels =
        reinterpret_cast<SetLevels>(dlsym(library->handle, "omp_set_max_active_levels"));
    static const auto getLevels =
        reinterpret_cast<GetLevels>(dlsym(library->handle, "omp_get_max_active_levels"));
    if (!setLevels || !getLevels)
        return;
    static const int defaultLevels = getLevels();
    const ThreadSetting threads = s_threads;
    bool single = threads == ThreadSetting::Disabled;
    if (threads == ThreadSetting::Automatic) {
        single = !std::getenv("OMP_THREAD_LIMIT") && !std::getenv("OMP_NUM_THREADS") &&
                 !std::getenv("OMP_MAX_ACTIVE_LEVELS");
    }
    setLevels(single ? 0 : defaultLevels);
}

// The engine reads the language data from the folder holding the character-set file.
std::string dataFolder(const std::string& dataPath) {
    const size_t slash = dataPath.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return dataPath.substr(0, slash + 1);
}

} // namespace

TesseractEngine::~TesseractEngine() {
    end();
}

void TesseractEngine::setDataPath(const char* dataPath) {
    if (dataPath)
        m_dataPath = std::string(dataPath);
    else
        m_dataPath.reset();
}

char* TesseractEngine::recognize(const char* language, const uint8_t* bitmap, int32_t width,
                                 int32_t height, int32_t bytesPerLine, const uint8_t* grey,
                                 int32_t greyBytesPerLine) {
    const EngineLibrary* library = nullptr;
    if (m_ready) {
        library = engineLibrary();
        library->clearAdaptiveClassifier(m_engine);
        ++m_counts.classifierClears;
    } else {
        if (!m_dataPath)
            return nullptr;
        library = engineLibrary();
        if (!library)
            return nullptr;
        if (!language || !*language)
            language = "eng";
        applyThreadSetting();
        m_engine = library->create();
        library->setVariable(m_engine, kBlacklistName, kBlacklist);
        // The present engine drops variables set before its first initialisation, so the
        // blacklist also travels with the initialisation itself.
        char* names[] = {const_cast<char*>(kBlacklistName)};
        char* values[] = {const_cast<char*>(kBlacklist)};
        const std::string folder = dataFolder(*m_dataPath);
        ++m_counts.initialisations;
        if (library->init(m_engine, folder.c_str(), language, kDefaultEngineMode, nullptr, 0, names,
                          values, 1, 0) != 0) {
            Log::print("Warning: The OCR engine could not load the language \"%s\" from %s\n",
                       language, folder.c_str());
            library->destroy(m_engine);
            m_engine = nullptr;
            return nullptr;
        }
        m_ready = true;
    }
    if (width < 10 || height < 10)
        return nullptr;
    if (!bitmap) {
        return grey ? library->recognizeRect(m_engine, grey, 1, greyBytesPerLine, 0, 0, width,
                                             height)
                    : nullptr;
    }
    return library->recognizeRect(m_engine, bitmap, 0, bytesPerLine, 0, 0, width, height);
}

std::vector<RecognizedLine> TesseractEngine::recognizedLines() const {
    std::vector<RecognizedLine> lines;
    const EngineLibrary* library = m_ready ? engineLibrary() : nullptr;
    if (!library || !library->iterator)
        return lines;
    void* it = library->iterator(m_engine);
    if (!it)
        return lines;
    do {
        const void* page = library->pageIterator(it);
        if (lines.empty() || library->atBeginningOf(page, kTextLine)) {
            lines.emplace_back();
            if (char* text = library->iteratorText(it, kTextLine)) {
                std::string line(text);
                library->deleteText(text);
                while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
                    line.pop_back();
                lines.back().text = line;
            }
        }
        lines.back().wordConfidences.push_back(library->iteratorConfidence(it, kWord));
    } while (library->iteratorNext(it, kWord));
    library->iteratorDelete(it);
    return lines;
}

void TesseractEngine::freeText(char* text) {
    if (text)
        engineLibrary()->deleteText(text);
}

void TesseractEngine::end() {
    if (m_ready) {
        const EngineLibrary* library = engineLibrary();
        library->end(m_engine);
        library->destroy(m_engine);
        m_engine = nullptr;
        m_ready = false;
        ++m_counts.ends;
    }
    m_dataPath.reset();
}

std::string TesseractEngine::language() const {
    const char* languages = m_ready ? engineLibrary()->initLanguages(m_engine) : nullptr;
    return languages ? std::string(languages) : std::string();
}

std::string TesseractEngine::variable(const char* name) const {
    const char* value = m_ready ? engineLibrary()->stringVariable(m_engine, name) : nullptr;
    return value ? std::string(value) : std::string();
}

void TesseractEngine::setThreadsEnabled(bool enabled) {
    s_threads = enabled ? ThreadSetting::Enabled : ThreadSetting::Disabled;
    applyThreadSetting();
}

namespace {

constexpr int kOsdOnly = 0;  // PSM_OSD_ONLY
constexpr int kAutoOnly = 2; // PSM_AUTO_ONLY
constexpr int kBlock = 0;    // RIL_BLOCK
constexpr int kLine = 2;     // RIL_TEXTLINE
// Resolution the grey copies are given at: the engine's own default for pictures without one,
// said so that it does not warn.
constexpr int kLayoutResolution = 70;

// The engine's notes on what it judges ("Too few characters", the resolution it assumes) are not
// the person's business: they go nowhere while it judges. The setting is the engine's global one.
class Quiet {
public:
    Quiet(const EngineLibrary* library, void* engine) : m_library(library), m_engine(engine) {
        m_library->setVariable(m_engine, "debug_file", "/dev/null");
    }
    ~Quiet() { m_library->setVariable(m_engine, "debug_file", ""); }

private:
    const EngineLibrary* m_library;
    void* m_engine;
};

bool validPicture(const uint8_t* grey, int width, int height, int bytesPerLine) {
    return grey && width >= 10 && height >= 10 && bytesPerLine >= width;
}

} // namespace

LayoutEngine::~LayoutEngine() {
    end();
}

void* LayoutEngine::engine(const char* dataFolder) {
    const EngineLibrary* library = engineLibrary();
    if (!library || !library->detectOrientation)
        return nullptr;
    if (m_engine || m_tried)
        return m_engine;
    m_tried = true;
    applyThreadSetting();
    void* engine = library->create();
    // The orientation data is a legacy-engine model.
    constexpr int kLegacyEngine = 0; // OEM_TESSERACT_ONLY
    if (library->init(engine, dataFolder, "osd", kLegacyEngine, nullptr, 0, nullptr, nullptr, 0,
                      0) != 0) {
        Log::print("Warning: The OCR engine could not load its orientation data from %s\n",
                   dataFolder);
        library->destroy(engine);
        return nullptr;
    }
    // Fewer letters than the engine's default of 50 still show a block's orientation; the
    // margin the engine gives then says how sure it is.
    library->setVariable(engine, "min_characters_to_try", "15");
    m_engine = engine;
    return engine;
}

bool LayoutEngine::detectOrientation(const char* dataFolder, const uint8_t* grey, int width,
                                     int height, int bytesPerLine, DetectedOrientation* result) {
    void* engine = this->engine(dataFolder);
    if (!engine || !validPicture(grey, width, height, bytesPerLine))
        return false;
    const EngineLibrary* library = engineLibrary();
    const Quiet quiet(library, engine);
    library->setPageSegMode(engine, kOsdOnly);
    library->setImage(engine, grey, width, height, 1, bytesPerLine);
    library->setSourceResolution(engine, kLayoutResolution);
    int degrees = 0;
    float confidence = 0;
    const bool found =
        library->detectOrientation(engine, &degrees, &confidence, nullptr, nullptr) != 0;
    library->clear(engine);
    if (!found)
        return false;
    result->degrees = degrees;
    result->confidence = confidence;
    return true;
}

std::vector<LayoutBlock> LayoutEngine::analyseLayout(const char* dataFolder, const uint8_t* grey,
                                                     int width, int height, int bytesPerLine) {
    std::vector<LayoutBlock> blocks;
    void* engine = this->engine(dataFolder);
    if (!engine || !validPicture(grey, width, height, bytesPerLine))
        return blocks;
    const EngineLibrary* library = engineLibrary();
    const Quiet quiet(library, engine);
    library->setPageSegMode(engine, kAutoOnly);
    library->setImage(engine, grey, width, height, 1, bytesPerLine);
    library->setSourceResolution(engine, kLayoutResolution);
    if (void* it = library->analyseLayout(engine)) {
        // Block types that hold text: flowing, heading, pull-out, vertical, caption.
        constexpr int textTypes[] = {1, 2, 3, 7, 8};
        bool more = true;
        while (more) {
            LayoutBlock block;
            library->pageIteratorBoundingBox(it, kBlock, &block.left, &block.top, &block.right,
                                             &block.bottom);
            const int type = library->pageIteratorBlockType(it);
            block.text =
                std::find(std::begin(textTypes), std::end(textTypes), type) != std::end(textTypes);
            // Line by line until the next block begins.
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (library->pageIteratorBoundingBox(it, kLine, &left, &top, &right, &bottom))
                    block.lineHeights.push_back(std::min(bottom - top, right - left));
                more = library->pageIteratorNext(it, kLine) != 0;
            } while (more && !library->atBeginningOf(it, kBlock));
            blocks.push_back(std::move(block));
        }
        library->pageIteratorDelete(it);
    }
    library->clear(engine);
    return blocks;
}

void LayoutEngine::end() {
    if (m_engine) {
        const EngineLibrary* library = engineLibrary();
        library->end(m_engine);
        library->destroy(m_engine);
        m_engine = nullptr;
    }
    m_tried = false;
}
