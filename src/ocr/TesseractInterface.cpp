#include "ocr/TesseractInterface.h"

#include "platform/Log.h"

#include <dlfcn.h>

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
};

// Result iterator levels.
constexpr int kTextLine = 2;
constexpr int kWord = 3;

constexpr int kDefaultEngineMode = 3; // OEM_DEFAULT

template <typename Function> bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

// The loaded engine library, or null (with one warning) when it cannot be loaded.
const EngineLibrary* engineLibrary() {
    static EngineLibrary library;
    static bool tried = false;
    if (tried)
        return library.handle ? &library : nullptr;
    tried = true;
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
    library.handle = handle;
    return &library;
}

char* s_dataPath = nullptr;
bool s_init = false;
void* s_engine = nullptr;
TesseractProbe::Counts s_counts;

// Debian's engine parallelises with OpenMP; on a small machine its threads make recognition
// several times slower than one thread (bench/ocr). The OpenMP runtime reads OMP_THREAD_LIMIT only
// when it loads, so instead the calling thread allows no active parallel level. A user who sets
// an OpenMP variable keeps that setting.
enum class ThreadSetting { Automatic, Enabled, Disabled };
ThreadSetting s_threads = ThreadSetting::Automatic;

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
    bool single = s_threads == ThreadSetting::Disabled;
    if (s_threads == ThreadSetting::Automatic) {
        single = !std::getenv("OMP_THREAD_LIMIT") && !std::getenv("OMP_NUM_THREADS") &&
                 !std::getenv("OMP_MAX_ACTIVE_LEVELS");
    }
    setLevels(single ? 0 : defaultLevels);
}

// The engine reads the language data from the folder holding the character-set file.
std::string dataFolder(const char* dataPath) {
    const char* slash = std::strrchr(dataPath, '/');
    if (!slash)
        return "./";
    return std::string(dataPath, slash + 1);
}

} // namespace

extern "C" char* TesseractStart(const char* dataPath) {
    std::free(s_dataPath);
    s_dataPath = dataPath ? strdup(dataPath) : nullptr;
    return s_dataPath;
}

extern "C" char* TessRecognize(const char* language, const uint8_t* bitmap, int32_t width,
                               int32_t height, int32_t bytesPerLine) {
    const EngineLibrary* library = nullptr;
    if (s_init) {
        library = engineLibrary();
        library->clearAdaptiveClassifier(s_engine);
        ++s_counts.classifierClears;
    } else {
        if (!s_dataPath)
            return nullptr;
        library = engineLibrary();
        if (!library)
            return nullptr;
        if (!language || !*language)
            language = "eng";
        applyThreadSetting();
        s_engine = library->create();
        library->setVariable(s_engine, kBlacklistName, kBlacklist);
        // The present engine drops variables set before its first initialisation, so the
        // blacklist also travels with the initialisation itself.
        char* names[] = {const_cast<char*>(kBlacklistName)};
        char* values[] = {const_cast<char*>(kBlacklist)};
        const std::string folder = dataFolder(s_dataPath);
        ++s_counts.initialisations;
        if (library->init(s_engine, folder.c_str(), language, kDefaultEngineMode, nullptr, 0, names,
                          values, 1, 0) != 0) {
            Log::print("Warning: The OCR engine could not load the language \"%s\" from %s\n",
                       language, folder.c_str());
            library->destroy(s_engine);
            s_engine = nullptr;
            return nullptr;
        }
        s_init = true;
    }
    if (width < 10 || height < 10)
        return nullptr;
    return library->recognizeRect(s_engine, bitmap, 0, bytesPerLine, 0, 0, width, height);
}

std::vector<RecognizedLine> TessRecognizedLines() {
    std::vector<RecognizedLine> lines;
    const EngineLibrary* library = s_init ? engineLibrary() : nullptr;
    if (!library || !library->iterator)
        return lines;
    void* it = library->iterator(s_engine);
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

extern "C" void TessFreeText(char* text) {
    if (text)
        engineLibrary()->deleteText(text);
}

extern "C" void TesseractEnd(void) {
    if (s_init) {
        const EngineLibrary* library = engineLibrary();
        library->end(s_engine);
        library->destroy(s_engine);
        s_engine = nullptr;
        s_init = false;
        ++s_counts.ends;
    }
    std::free(s_dataPath);
    s_dataPath = nullptr;
}

namespace TesseractProbe {

Counts counts() {
    return s_counts;
}

const char* dataPath() {
    return s_dataPath;
}

bool engineReady() {
    return s_init;
}

std::string engineLanguage() {
    const char* languages = s_init ? engineLibrary()->initLanguages(s_engine) : nullptr;
    return languages ? std::string(languages) : std::string();
}

std::string engineVariable(const char* name) {
    const char* value = s_init ? engineLibrary()->stringVariable(s_engine, name) : nullptr;
    return value ? std::string(value) : std::string();
}

void setEngineThreadsEnabled(bool enabled) {
    s_threads = enabled ? ThreadSetting::Enabled : ThreadSetting::Disabled;
    applyThreadSetting();
}

} // namespace TesseractProbe
