// Against the real local translation service, which the ctest fixture starts and stops.
#include "translation/ServicePairs.h"
#include "translation/TranslationClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// What a client signalled.
struct Outcome : QObject {
    // Passing this object as the connection's context ends both connections when it is destroyed.
    // Each test declares it after the client, so it goes first and the client cannot signal into a
    // dead outcome.
    explicit Outcome(TranslationClient& client) {
        connect(&client, &TranslationClient::finished, this,
                [this](const std::optional<QString>& text) {
                    result = text;
                    ++calls;
                });
        connect(&client, &TranslationClient::failed, this, [this] {
            failed = true;
            ++calls;
        });
    }
    std::optional<QString> result;
    // Raised by both signals, so waiting for it to leave zero covers success and failure alike.
    int calls = 0;
    bool failed = false;
};

// Reads the address from a file in the runtime directory. Trimming removes a trailing line end,
// which would otherwise become part of the host, and a file that cannot be opened gives an empty
// array, which the first test turns into a clear failure.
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
    // The pairs cover direct translation and, for Italian to English, a route through Spanish. The
    // case with plus signs shows that they survive the query, where a form-style decoder would
    // turn them into spaces.
    for (const Case& c : {Case{"en", "es", "The house is red.", "La casa es roja."},
                          Case{"es", "en", "La casa es roja.", "The house is red."},
                          Case{"en", "es", "C++ and 2+2=4", "C++ y 2+2=4"},
                          Case{"it", "en", "La casa è rossa.", "The house is red."},
                          Case{"es", "it", "La casa es roja.", "La casa è rossa."},
                          // The person's tags and entities come back as they were written.
                          Case{"es", "en", "Él dijo \"hola\" <b>amigo</b> &amp; adiós",
                               "He said \"hello\" <b>fellow</b> &amp; goodbye"},
                          // No marks of the engine's for words it does not know.
                          Case{"es", "en", "El perro xyzzyq come", "The dog xyzzyq eats"},
                          Case{"it", "en", "Il cane xyzzyq mangia", "The dog xyzzyq eats"}}) {
        TranslationClient client(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        Outcome outcome(client);
        client.startTranslatingText(QString::fromUtf8(c.text));
        // The bound is far longer than a local answer should need, because the service does real
        // translation work here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 30000));
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.result, QString::fromUtf8(c.expected)) << c.from << " -> " << c.to;
    }
}

TEST(TranslationService, UnreachablePairGivesNoTranslationAndSaysWhy) {
    qputenv("TRALUCENT_SERVICE_HOST", serviceHost());
    // Both pairs count as unreachable to the service. That is an answer and not a failure: the
    // client signals finished without a text and keeps the reason in answerExplanation().
    for (const auto& [from, to] : {std::pair{"de", "ja"}, std::pair{"es", "da"}}) {
        TranslationClient client(QString::fromUtf8(from), QString::fromUtf8(to));
        Outcome outcome(client);
        client.startTranslatingText(QStringLiteral("Casa"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 30000));
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(outcome.result, std::nullopt);
        EXPECT_TRUE(client.answerExplanation().contains(
            QStringLiteral("cannot translate between these two languages")))
            << from << " -> " << to << ": " << client.answerExplanation().toStdString();
    }
}

TEST(TranslationService, TheLongestTextTheClientSendsFitsTheService) {
    qputenv("TRALUCENT_SERVICE_HOST", serviceHost());
    const QString es = QStringLiteral("es");
    const QString en = QStringLiteral("en");
    QString text = QStringLiteral("casa");
    // Adds words until one more would be refused, so the text ends as the longest of its kind that
    // the client accepts in a single request.
    while (!TranslationClient::refusalForText(text + QStringLiteral(" casa"), es, en))
        text += QStringLiteral(" casa");
    const auto url = TranslationClient::urlForText(text, es, en);
    ASSERT_TRUE(url);
    // Another word adds only a few characters, seven with the space sent as %20, so the last
    // accepted text must lie close to the limit. Falling short by twenty or more would mean that
    // something other than the length had stopped the loop.
    EXPECT_GT(url->size(), TranslationClient::maximumRequestTargetLength - 20);
    TranslationClient client(es, en);
    Outcome outcome(client);
    client.startTranslatingText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 60000));
    EXPECT_FALSE(outcome.failed);
    ASSERT_TRUE(outcome.result) << client.answerExplanation().toStdString();
    // All of it came through, one word or more for each word sent.
    EXPECT_GE(outcome.result->split(u' ').size(), text.split(u' ').size())
        << outcome.result->left(80).toStdString();
}

// A page of a book, far longer than one request: translated whole, in order.
TEST(TranslationService, ATwentyThousandCharacterTextTranslatesWhole) {
    qputenv("TRALUCENT_SERVICE_HOST", serviceHost());
    const QString es = QStringLiteral("es");
    const QString en = QStringLiteral("en");
    QString text;
    int sentences = 0;
    // Numbers the sentences so that each can be found again in the translation, and ends a line
    // after every tenth to show that line breaks survive the splitting.
    while (text.size() < 20000) {
        ++sentences;
        text += QStringLiteral("La casa n\u00famero %1 es roja y tiene un jard\u00edn grande. ")
                    .arg(sentences);
        if (sentences % 10 == 0)
            text += u'\n';
    }
    // Splits the text with the client's own rule, to know how many requests to expect. More than
    // two pieces are required, so that the text has a middle piece as well as a first and a last.
    const auto pieces = TranslationClient::piecesOf(text, es, en);
    ASSERT_TRUE(pieces);
    EXPECT_GT(pieces->size(), 2);
    TranslationClient client(es, en);
    Outcome outcome(client);
    int progress = 0;
    QObject::connect(&client, &TranslationClient::progressed, [&](int done, int total) {
        // Progress must rise by exactly one each time, which also proves that no piece is skipped
        // or reported twice.
        EXPECT_EQ(done, progress + 1);
        EXPECT_EQ(total, pieces->size());
        progress = done;
    });
    client.startTranslatingText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, 100000));
    EXPECT_FALSE(outcome.failed);
    ASSERT_TRUE(outcome.result) << client.answerExplanation().toStdString();
    // The last piece is not announced as progress, because finished stands for it: with four
    // pieces the signals count 1, 2, 3 and then the result comes.
    EXPECT_EQ(progress, pieces->size() - 1);
    // Every sentence came back, in order, and the line ends between them.
    qsizetype at = 0;
    // Each search begins where the previous sentence was found, so a sentence that came back too
    // early is missed and fails the check. The words after the number keep 1 from matching 10.
    for (int number = 1; number <= sentences; ++number) {
        const qsizetype found =
            outcome.result->indexOf(QStringLiteral("number %1 is red").arg(number), at);
        ASSERT_GE(found, 0) << "sentence " << number << " of " << sentences;
        at = found;
    }
    EXPECT_EQ(outcome.result->count(u'\n'), text.count(u'\n'));
}

TEST(TranslationService, ListsItsPairsForTheClient) {
    qputenv("TRALUCENT_SERVICE_HOST", serviceHost());
    ServicePairs pairs;
    pairs.fetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairs.hasEnded(); }, 30000));
    // Having ended does not by itself mean that a list arrived, so this is asserted before any
    // pair is looked up.
    ASSERT_TRUE(pairs.isKnown());
    EXPECT_EQ(pairs.reach(QStringLiteral("en"), QStringLiteral("es")), ServicePairs::Reach::Direct);
    // Through means that no direct pair exists but two can be chained; here the step in between is
    // Spanish.
    EXPECT_EQ(pairs.reach(QStringLiteral("it"), QStringLiteral("en")),
              ServicePairs::Reach::Through);
    EXPECT_EQ(pairs.intermediateLanguage(QStringLiteral("it"), QStringLiteral("en")),
              QStringLiteral("es"));
    EXPECT_EQ(pairs.reach(QStringLiteral("es"), QStringLiteral("da")),
              ServicePairs::Reach::Unreachable);
    EXPECT_EQ(pairs.reach(QStringLiteral("de"), QStringLiteral("en")),
              ServicePairs::Reach::Unreachable);
}

} // namespace
