#include "ocr/TesseractInterface.h"

#include "platform/Log.h"

#include <tesseract/baseapi.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// U+00A4, U+00B7 and U+2014: characters the engine must never give.
constexpr const char* kBlacklistName = "tessedit_char_blacklist";
constexpr const char* kBlacklist = "\u00a4\u00b7\u2014";

char* s_dataPath = nullptr;
bool s_init = false;
std::unique_ptr<tesseract::TessBaseAPI> s_engine;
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
    static const auto setLevels =
        reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    static const auto getLevels =
        reinterpret_cast<GetLevels>(dlsym(RTLD_DEFAULT, "omp_get_max_active_levels"));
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
    if (s_init) {
        s_engine->ClearAdaptiveClassifier();
        ++s_counts.classifierClears;
    } else {
        if (!s_dataPath)
            return nullptr;
        if (!language || !*language)
            language = "eng";
        applyThreadSetting();
        s_engine = std::make_unique<tesseract::TessBaseAPI>();
        s_engine->SetVariable(kBlacklistName, kBlacklist);
        // The present engine drops variables set before its first initialisation, so the
        // blacklist also travels with the initialisation itself.
        const std::vector<std::string> names{kBlacklistName};
        const std::vector<std::string> values{kBlacklist};
        const std::string folder = dataFolder(s_dataPath);
        ++s_counts.initialisations;
        if (s_engine->Init(folder.c_str(), language, tesseract::OEM_DEFAULT, nullptr, 0, &names,
                           &values, false) != 0) {
            Log::print("Warning: The OCR engine could not load the language \"%s\" from %s\n",
                       language, folder.c_str());
            s_engine.reset();
            return nullptr;
        }
        s_init = true;
    }
    if (width < 10 || height < 10)
        return nullptr;
    return s_engine->TesseractRect(bitmap, 0, bytesPerLine, 0, 0, width, height);
}

extern "C" void TessFreeText(char* text) {
    delete[] text;
}

extern "C" void TesseractEnd(void) {
    if (s_init) {
        s_engine->End();
        s_engine.reset();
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
    return s_init ? s_engine->GetInitLanguagesAsString() : std::string();
}

std::string engineVariable(const char* name) {
    std::string value;
    if (s_init)
        s_engine->GetVariableAsString(name, &value);
    return value;
}

void setEngineThreadsEnabled(bool enabled) {
    s_threads = enabled ? ThreadSetting::Enabled : ThreadSetting::Disabled;
    applyThreadSetting();
}

} // namespace TesseractProbe
