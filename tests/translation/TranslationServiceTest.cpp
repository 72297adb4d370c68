// Against the real local translation service, which the ctest fixture starts and stops.
#include "translation/TranslationEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Outcome : TranslationEngineDelegate {
    std::optional<QString> result;
    int calls = 0;
    bool failed = false;
    void textHasBeenTranslated(const std::optional<QString>& text) override {
        result = text;
        ++calls;
    }
    void translationErrorOccurred() override {
        failed = true;
        ++calls;
    }
};

QByteArray serviceHost() {
    QFile file(qEnvironmentVariable("TRALUCENT_TRANSLATION_RUNTIME") + QStringLiteral("/host"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

TEST(TranslationService, TranslatesThroughTheEngine) {
    const QByteArray host = serviceHost();
    ASSERT_FALSE(host.isEmpty()) << "the local translation service is not running";
    qputenv("TRALUCENT_SERVICE_HOST", host);

    struct Case {
        const char* from;
        const char* to;
        const char* text;
        const char* expected;
    };
    for (const Case& c : {Case{"en", "es", "The house is red.", "La casa es roja."},
                          Case{"es", "en", "La casa es roja.", "The house is red."}}) {
        Outcome outcome;
        auto engine = TranslationEngine::create(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        engine->setDelegate(&outcome);
        engine->startTranslatingText(QString::fromUtf8(c.text));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 30000));
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.result, QString::fromUtf8(c.expected)) << c.from << " -> " << c.to;
    }
}

TEST(TranslationService, PairWithoutDataGivesNoTranslation) {
    qputenv("TRALUCENT_SERVICE_HOST", serviceHost());
    Outcome outcome;
    auto engine = TranslationEngine::create(QStringLiteral("de"), QStringLiteral("ja"));
    engine->setDelegate(&outcome);
    engine->startTranslatingText(QStringLiteral("Haus"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 30000));
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(outcome.result, std::nullopt);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
