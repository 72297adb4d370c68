/*
 * Drives a TranslationEngine against an HTTP server inside the test process and checks the request
 * it sends and what it reports back. The fixture points TRALUCENT_SERVICE_HOST at that server, and
 * a recorder set as the engine's delegate stores what arrives. Engine and server share the test's
 * event loop, so nothing moves until a test waits on the loop, and an answer has to be set before
 * that wait begins. Tests on failures, cancelling and lifetime also look at pending RunLoop calls
 * and hold weak pointers to see how long the engine keeps itself alive.
 */
#include "translation/TranslationEngine.h"
#include "LocalHttpServer.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kWaitMs = 5000; // every wait is bounded

const QByteArray kPath = "/ajax/services/language/translate";

// Both arguments are pasted in raw, with no JSON escaping. That lets a case choose the JSON type
// of the status, since 200 stays a number while "200" with its quotes becomes a string, and lets
// it put invalid bytes in the text. A bare double quote in the text would end the JSON string
// early, so cases write it as an entity.
QByteArray answerWith(const QByteArray& status, const QByteArray& translatedText) {
    return R"({"responseData": {"translatedText": ")" + translatedText +
           R"("}, "responseDetails": null, "responseStatus": )" + status + "}";
}

// Stores results and errors apart, because a result without text and an error are different
// outcomes: the first adds a nullopt to results, the second only raises errors.
struct Recorder : TranslationEngineDelegate {
    std::vector<std::optional<QString>> results;
    int errors = 0;
    // Runs inside the delegate call, after the outcome has been stored, so calls() already counts
    // the current one. Tests use it to act on the engine while it is still in the middle of
    // reporting.
    std::function<void()> onCall;

    void textHasBeenTranslated(const std::optional<QString>& text) override {
        results.push_back(text);
        if (onCall)
            onCall();
    }
    void translationErrorOccurred() override {
        ++errors;
        if (onCall)
            onCall();
    }
    // Counts both kinds of outcome, so a wait on it ends whichever way the translation went, and a
    // value above one reveals a double report.
    int calls() const { return static_cast<int>(results.size()) + errors; }
};

// Lets the event loop run for a while so that anything wrongly pending shows up.
void settle(int milliseconds = 300) {
    // Spins the event loop rather than sleeping, so timers and sockets still fire. Checks that
    // something did not happen only mean something after such a wait.
    QTest::qWait(milliseconds);
}

class TranslationEngineTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before the test body makes an engine. Tests that need a failing host overwrite the
        // variable first thing.
        qputenv("TRALUCENT_SERVICE_HOST", server.host());
        Log::setHandler([this](std::string_view text) { log += text; });
    }
    void TearDown() override {
        // The handler captures the fixture, so it has to go before the fixture is destroyed; a
        // later log message would otherwise write into a dead string.
        Log::setHandler({});
        qunsetenv("TRALUCENT_SERVICE_HOST");
    }

    std::shared_ptr<TranslationEngine> makeEngine(const char* source = "en",
                                                  const char* target = "es") {
        auto engine =
            TranslationEngine::create(QString::fromUtf8(source), QString::fromUtf8(target));
        // The delegate is handed over as a plain pointer to a fixture member, which stays valid
        // until the test ends, even when the engine outlives the test's own pointer to it.
        engine->setDelegate(&recorder);
        return engine;
    }

    // Translates `text` and waits for the one call that must come.
    void translate(const QString& text, const char* source = "en", const char* target = "es") {
        // The engine is local, so the test's hold on it ends when this helper returns. A failed
        // ASSERT here leaves only the helper and the calling test goes on, which is why callers
        // check the counts again before reading a result.
        auto engine = makeEngine(source, target);
        engine->startTranslatingText(text);
        // Reports must come from the event loop and never from within the start call, so that a
        // caller can finish its own setup first.
        ASSERT_EQ(recorder.calls(), 0) << "the delegate was called inside startTranslatingText";
        ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.calls() > 0; }, kWaitMs));
    }

    LocalHttpServer server;
    Recorder recorder;
    std::string log;
};

// The request: the URL pieces, the percent-encoding and the Referer.

struct UrlCase {
    const char* text;
    const char* source;
    const char* target;
    // The full query as it must appear on the wire, compared byte for byte, so parameter order and
    // the case of the hex digits count too.
    const char* query;
};

class RequestCases : public TranslationEngineTest, public testing::WithParamInterface<UrlCase> {};

TEST_P(RequestCases, SendsTheQueryAndReferer) {
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("200", "x")));
    translate(QString::fromUtf8(GetParam().text), GetParam().source, GetParam().target);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().startsWith("GET " + kPath + "?"));
    // Cutting at the first carriage return isolates the request line, which must end in the
    // protocol version. A raw space or line end from the text would break that line apart.
    EXPECT_TRUE(server.requests().first().split('\r').first().endsWith(" HTTP/1.1"));
    EXPECT_EQ(server.lastTarget(), kPath + "?" + GetParam().query);
    EXPECT_EQ(server.lastHeader("Referer"), BuildSettings::referer().toUtf8());
}

// The cases fix which characters are escaped. Space, ? and / are, as is the bar between the
// languages (%7C), while + and = go through bare, so "1+1=2" is sent unchanged. Characters outside
// ASCII are escaped per UTF-8 byte: é gives %C3%A9.
INSTANTIATE_TEST_SUITE_P(
    Examples, RequestCases,
    testing::Values(
        UrlCase{"Hello world?", "en", "es", "v=1.0&q=Hello%20world%3F&langpair=en%7Ces"},
        UrlCase{"a/b&c", "en", "es", "v=1.0&q=a%2Fb%26c&langpair=en%7Ces"},
        UrlCase{"1+1=2", "en", "es", "v=1.0&q=1+1=2&langpair=en%7Ces"},
        UrlCase{"50%", "en", "es", "v=1.0&q=50%25&langpair=en%7Ces"},
        UrlCase{"#1", "en", "es", "v=1.0&q=%231&langpair=en%7Ces"},
        UrlCase{"é", "en", "es", "v=1.0&q=%C3%A9&langpair=en%7Ces"},
        UrlCase{"Hi", "zh-TW", "en", "v=1.0&q=Hi&langpair=zh-TW%7Cen"},
        UrlCase{"-_.!~*'();:=+$,@", "en", "es", "v=1.0&q=-_.!~*'();:=+$,@&langpair=en%7Ces"},
        UrlCase{"\"<>[]{}|\\^`\t\n", "en", "es",
                "v=1.0&q=%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60%09%0A&langpair=en%7Ces"}));

// 0xDC00 is half of a surrogate pair and has no UTF-8 form, so encoding yields no value at all.
// The emoji is also two UTF-16 units, but they must be joined into one code point before encoding,
// giving four bytes and not three for each half.
TEST(TranslationEnginePieces, PercentEncodingFailsOnUnpairedSurrogate) {
    EXPECT_FALSE(TranslationEngine::percentEncode(QString(QChar(0xDC00))).has_value());
    EXPECT_EQ(TranslationEngine::percentEncode(QStringLiteral("😀")), QByteArray("%F0%9F%98%80"));
}

// The answer: only the body decides, whatever the HTTP status.

struct AnswerCase {
    const char* name;
    LocalHttpServer::Answer answer;
    // Nullopt stands for a call to textHasBeenTranslated without a text. It does not stand for an
    // error, which no case here may produce.
    std::optional<std::string> expected;
};

class AnswerCases : public TranslationEngineTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerCases, GivesTheTranslationOrNone) {
    server.setAnswer(GetParam().answer);
    translate(QStringLiteral("Hello"));
    // The wait in translate() ends at the first call, so this extra time is what would expose a
    // second one.
    settle(150);
    EXPECT_EQ(recorder.errors, 0);
    ASSERT_EQ(recorder.results.size(), 1u);
    const std::optional<QString> expected =
        GetParam().expected ? std::optional(QString::fromStdString(*GetParam().expected))
                            : std::nullopt;
    EXPECT_EQ(recorder.results.front(), expected);
    EXPECT_EQ(log, "");
}

using Answer = LocalHttpServer::Answer;

// Works on its own copy of the answer and spreads it over many small writes, so the engine has to
// gather the body over several turns of the loop.
Answer slowly(Answer answer, int chunkSize) {
    answer.chunkSize = chunkSize;
    answer.chunkDelayMs = 5;
    answer.firstDelayMs = 50;
    return answer;
}

// Each round adds 24 bytes, so the loop stops after 209 rounds at 5016 bytes. The entity in each
// round shows that decoding covers the whole text and not just its start.
QByteArray largeText() {
    QByteArray text;
    while (text.size() < 5000)
        text += "Lorem ipsum &amp; dolor ";
    return text;
}

// The fractional statuses fix rounding to the nearest whole number, halves upward: 199.5 passes as
// 200, while 199.4 falls to 199 and 200.5 rises to 201, and both give no translation. A body that
// arrives whole but cannot be used also ends as a result without text. ByteByByte splits the two
// bytes of ó over separate writes, so decoding must wait for the complete body.
INSTANTIATE_TEST_SUITE_P(
    Bodies, AnswerCases,
    testing::Values(
        AnswerCase{"Plain", Answer::http(200, answerWith("200", "Hola")), "Hola"},
        AnswerCase{"Entities", Answer::http(200, answerWith("200", "It&#39;s &quot;x&quot;")),
                   "It's \"x\""},
        AnswerCase{"BareAmpersand", Answer::http(200, answerWith("200", "Tom & Jerry")),
                   "Tom & Jerry"},
        AnswerCase{"StatusAsText", Answer::http(200, answerWith("\"200\"", "Hola")), "Hola"},
        AnswerCase{"Status199_5", Answer::http(200, answerWith("199.5", "Hola")), "Hola"},
        AnswerCase{"Status199_4", Answer::http(200, answerWith("199.4", "Hola")), std::nullopt},
        AnswerCase{"Status200_5", Answer::http(200, answerWith("200.5", "Hola")), std::nullopt},
        AnswerCase{"StatusNotANumber", Answer::http(200, answerWith("\"ok\"", "Hola")),
                   std::nullopt},
        AnswerCase{"Status400",
                   Answer::http(400, R"({"responseData": null, "responseStatus": 400})"),
                   std::nullopt},
        AnswerCase{"HttpErrorWithTranslation", Answer::http(500, answerWith("200", "Hola")),
                   "Hola"},
        AnswerCase{"NotFoundWithTranslation", Answer::http(404, answerWith("200", "Hola")), "Hola"},
        AnswerCase{"Redirect", Answer::http(302, answerWith("200", "Hola")), "Hola"},
        AnswerCase{"NoTranslatedText",
                   Answer::http(200, R"({"responseData": {}, "responseStatus": 200})"),
                   std::nullopt},
        AnswerCase{"TranslatedTextNotText",
                   Answer::http(200, R"({"responseData": {"translatedText": 5},
                                          "responseStatus": 200})"),
                   std::nullopt},
        AnswerCase{"ResponseDataNotObject",
                   Answer::http(200, R"({"responseData": "Hola", "responseStatus": 200})"),
                   std::nullopt},
        AnswerCase{"EmptyBody", Answer::http(200, ""), std::nullopt},
        AnswerCase{
            "HtmlErrorPage",
            Answer::http(502, "<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html"),
            std::nullopt},
        AnswerCase{"TopLevelArray", Answer::http(200, "[" + answerWith("200", "Hola") + "]"),
                   std::nullopt},
        AnswerCase{"Malformed", Answer::http(200, R"({"responseData": {"translatedText": )"),
                   std::nullopt},
        AnswerCase{"TextAfterValue", Answer::http(200, answerWith("200", "Hola") + " x"),
                   std::nullopt},
        AnswerCase{"NotUtf8", Answer::http(200, answerWith("200", "Ol\xE1")), std::nullopt},
        AnswerCase{"ByteByByte", slowly(Answer::http(200, answerWith("200", "Adiós")), 1), "Adiós"},
        AnswerCase{"Chunked", slowly(Answer::chunkedHttp(200, answerWith("200", "Hola"), 7), 13),
                   "Hola"},
        AnswerCase{"Large", Answer::http(200, answerWith("200", largeText())),
                   QString::fromUtf8(largeText()).replace("&amp;", "&").toStdString()}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Connection failures.

TEST_F(TranslationEngineTest, RefusedConnectionReportsAnErrorAfterTheStreamError) {
    // Nothing listens on this port, so the connection is refused. The variable is replaced before
    // the engine is made.
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    auto engine = makeEngine();
    QElapsedTimer clock;
    clock.start();
    engine->startTranslatingText(QStringLiteral("Hello"));
    EXPECT_EQ(recorder.calls(), 0);
    // The report waits on the loop for a while after the stream's error.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The second condition ends the wait early if the engine reports without ever
            // scheduling the call; the next check then fails with a clear message instead of a
            // timeout.
            return RunLoop::isPending(engine.get(), "makeErrorCallback", nullptr) ||
                   recorder.calls() > 0;
        },
        kWaitMs));
    EXPECT_EQ(recorder.calls(), 0) << "reported without waiting after the stream error";
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    // The clock started before the request, so this covers the connection attempt as well as the
    // delay after it.
    EXPECT_GE(clock.elapsed(), 90);
    settle();
    EXPECT_EQ(recorder.errors, 1);
    EXPECT_TRUE(recorder.results.empty());
}

TEST_F(TranslationEngineTest, ConnectionClosedMidwayIsAnError) {
    Answer answer = Answer::http(200, answerWith("200", "Hola"));
    // Drops the tail of the raw answer, so the connection ends inside the JSON. Unlike the
    // Malformed case, whose odd body is delivered in full and gives a result without text, this
    // must count as an error.
    answer.bytes.chop(10);
    server.setAnswer(slowly(answer, 16));
    translate(QStringLiteral("Hello"));
    settle();
    EXPECT_EQ(recorder.errors, 1);
    EXPECT_TRUE(recorder.results.empty());
}

TEST_F(TranslationEngineTest, RequestThatCannotStartReportsOnTheNextTurn) {
    auto engine = makeEngine();
    // A lone high surrogate cannot be percent-encoded, so no URL can be built and no request goes
    // out. The failure still has to be reported through the loop, not from inside the call.
    engine->startTranslatingText(QString(QChar(0xD800)));
    EXPECT_EQ(recorder.calls(), 0);
    EXPECT_TRUE(RunLoop::isPending(engine.get(), "makeErrorCallback", nullptr));
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.errors, 1);
    settle(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TranslationEngineTest, UnusableHostReportsAnError) {
    // The spaces make this unusable as a host. translate() also checks that even such an early
    // failure is not reported from inside the start call.
    qputenv("TRALUCENT_SERVICE_HOST", "bad host name");
    translate(QStringLiteral("Hello"));
    EXPECT_EQ(recorder.errors, 1);
}

// Cancelling.

TEST_F(TranslationEngineTest, AbortWhileDownloadingStopsEverything) {
    Answer silent;
    silent.neverAnswer = true;
    server.setAnswer(silent);
    auto engine = makeEngine();
    // A weak pointer observes the engine without keeping it alive, so expired() tells exactly when
    // the last owner let go.
    std::weak_ptr<TranslationEngine> watch = engine;
    engine->startTranslatingText(QStringLiteral("Hello"));
    // Waiting until the server has the request ensures that abort hits a running download and not
    // one still connecting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kWaitMs));
    engine->abort();
    EXPECT_EQ(engine->delegate(), nullptr);
    // During a download the engine holds a reference to itself. Abort must drop it, so that
    // releasing the test's pointer destroys the engine at once.
    engine.reset();
    EXPECT_TRUE(watch.expired()) << "the self-reference outlived abort";
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, kWaitMs));
    settle();
    EXPECT_EQ(recorder.calls(), 0);
}

TEST_F(TranslationEngineTest, AbortWhileErrorIsPendingSilencesIt) {
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return RunLoop::isPending(engine.get(), "makeErrorCallback", nullptr); }, kWaitMs));
    // The stream has already failed here and only the delayed report is left, so abort has to
    // cancel that scheduled call as well.
    engine->abort();
    settle();
    EXPECT_EQ(recorder.calls(), 0);
    EXPECT_EQ(log, "");
}

TEST_F(TranslationEngineTest, AbortOnAFinishedEngineOnlyClearsTheDelegate) {
    server.setAnswer(Answer::http(200, answerWith("200", "Hola")));
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    engine->abort();
    EXPECT_EQ(engine->delegate(), nullptr);
    EXPECT_EQ(recorder.calls(), 1);
}

// Lifetime.

TEST_F(TranslationEngineTest, SecondTranslationOnTheSameEngineStartsAfresh) {
    auto engine = makeEngine();
    // Small chunks make the first body build up in pieces. If any of it stayed behind, the second
    // body would follow it and the whole would no longer be one JSON value.
    server.setAnswer(slowly(Answer::http(200, answerWith("200", "Uno")), 5));
    engine->startTranslatingText(QStringLiteral("One"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() == 1; }, kWaitMs));
    server.setAnswer(Answer::http(200, answerWith("200", "Dos")));
    engine->startTranslatingText(QStringLiteral("Two"));
    EXPECT_EQ(recorder.calls(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() == 2; }, kWaitMs));
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{"Uno", "Dos"}));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.lastTarget().contains("q=Two"));
}

TEST_F(TranslationEngineTest, TranslationStartedFromTheDelegatesCallRuns) {
    auto engine = makeEngine();
    std::weak_ptr<TranslationEngine> watch = engine;
    server.setAnswer(Answer::http(200, answerWith("200", "Uno")));
    recorder.onCall = [&] {
        recorder.onCall = nullptr;
        server.setAnswer(Answer::http(200, answerWith("200", "Dos")));
        // Starts the second translation while the engine is still delivering the first, then drops
        // the only outside pointer. The cleanup after the first report must not undo the new
        // start, and the engine has to stay alive by itself until "Dos" has arrived.
        engine->startTranslatingText(QStringLiteral("Two"));
        engine.reset();
    };
    engine->startTranslatingText(QStringLiteral("One"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() == 2; }, kWaitMs));
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{"Uno", "Dos"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, kWaitMs));
    EXPECT_EQ(log, "");
}

TEST_F(TranslationEngineTest, OwnerLettingGoDuringTheDownloadStillGetsTheResult) {
    server.setAnswer(slowly(Answer::http(200, answerWith("200", "Hola")), 8));
    auto engine = makeEngine();
    std::weak_ptr<TranslationEngine> watch = engine;
    engine->startTranslatingText(QStringLiteral("Hello"));
    engine.reset();
    // The test's pointer is gone, so only the engine's own reference can keep it alive until the
    // answer comes.
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{"Hola"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, kWaitMs));
}

class DroppingInsideTheCallback : public TranslationEngineTest,
                                  public testing::WithParamInterface<bool> {};

// True runs the refused connection and false the normal answer, so both ways of reporting are
// tried with a delegate that lets the engine go during the call.
TEST_P(DroppingInsideTheCallback, EngineSurvivesUntilTheEndOfTheTurn) {
    const bool failing = GetParam();
    if (failing)
        qputenv("TRALUCENT_SERVICE_HOST",
                "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    else
        server.setAnswer(Answer::http(200, answerWith("200", "Hola")));
    auto engine = makeEngine();
    std::weak_ptr<TranslationEngine> watch = engine;
    bool aliveAfterDrop = false;
    recorder.onCall = [&] {
        engine.reset();
        // Read while the engine's own code is still further up the call stack. If the reset had
        // destroyed it, returning from the delegate would run on a dead object.
        aliveAfterDrop = !watch.expired();
    };
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_TRUE(aliveAfterDrop);
    // The engine's hold on itself must be temporary, so it has to disappear once the loop has run
    // on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.expired(); }, kWaitMs));
    EXPECT_EQ(recorder.calls(), 1);
    EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(ResultAndError, DroppingInsideTheCallback, testing::Bool());

} // namespace

int main(int argc, char** argv) {
    // Qt's event loop, timers and sockets need an application object, so it exists before any test
    // runs and outlives them all.
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
