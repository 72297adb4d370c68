// For each language of the catalogue: the OCR data its photos are read with (its own, or the
// data it falls back to without it), and how a photo of a sentence with its special letters
// reads through the whole pipeline, against what the six-language mapping of before reads.
//
//   language_data_report
//
// Run from the build tree with TRALUCENT_RESOURCES=resources.

#include "LanguageSentences.h"
#include "TestPages.h"
#include "image/Image.h"
#include "model/Settings.h"
#include "ocr/OcrEngine.h"
#include "platform/Log.h"

#include <QRectF>

#include <cstdio>

namespace {

QString read(const QImage& photo, const QString& code) {
    if (code.isEmpty())
        return QString();
    OcrEngine engine;
    engine.setLanguage(code);
    const auto reading = engine.recognizeSelection(
        std::make_shared<Image>(photo), QRectF(photo.rect()), 1000, 0, OcrEngine::AutoLevel);
    return reading.text.value_or(QString());
}

} // namespace

int main(int argc, char** argv) {
    TestPages::ensureGuiApplication();
    Log::setHandler([](std::string_view) {});
    (void)argc;
    (void)argv;
    std::printf("| language | id | data now | reads exactly | CER | data before | CER before |\n"
                "|---|---|---|---|---|---|---|\n");
    int exact = 0;
    for (const LanguageSentences::Sentence& sentence : LanguageSentences::sentences()) {
        const auto& languages = Settings::languages();
        const auto row = std::find_if(languages.begin(), languages.end(), [&](const Language& l) {
            return QLatin1String(l.languageId) == QLatin1String(sentence.languageId);
        });
        const QImage photo = LanguageSentences::photo(sentence);
        const QString expected = QString::fromUtf8(sentence.text);
        const QString code = Settings::ocrLanguageOf(*row);
        const QString now = read(photo, code);
        const QString before = row->ocrLanguage ? QString::fromLatin1(row->ocrLanguage) : QString();
        const QString then = before == code ? now : read(photo, before);
        const bool same = now == expected;
        exact += same;
        const auto cer = [&](const QString& code, const QString& text) {
            return code.isEmpty()
                       ? QStringLiteral("-")
                       : QString::number(TestPages::characterErrorRate(expected, text), 'f', 3);
        };
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row->displayName, sentence.languageId,
                    code.isEmpty() ? "none" : qPrintable(code), same ? "yes" : "no",
                    qPrintable(cer(code, now)), before.isEmpty() ? "none" : qPrintable(before),
                    qPrintable(cer(before, then)));
        if (!same)
            std::fprintf(stderr, "%s: \"%s\"\n", sentence.languageId, now.toUtf8().constData());
    }
    std::printf("\n%d of %zu sentences read exactly\n", exact,
                LanguageSentences::sentences().size());
    return 0;
}
