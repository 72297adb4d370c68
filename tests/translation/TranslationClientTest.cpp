/*
 * Runs the client against a local server and checks the request it sends, the signals it gives,
 * and how a failed, cancelled or deleted download ends. A test sets the server's answer, starts a
 * translation and lets the event loop turn until a signal arrives. An answer without a translation
 * arrives as finished with no text, while a broken, overlong or timed-out download arrives as
 * failed; the fixture's recorder collects both. The service host comes from an environment
 * variable, which has to be set before the translation starts. A few tests call the static
 * functions directly and need no server.
 */
#include "translation/TranslationClient.h"
#include "LocalHttpServer.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr int kWaitMs = 5000; // every wait is bounded

const QByteArray kPath = "/ajax/services/language/translate";

// Both values go into the JSON as they stand. That lets a case pass a status such as 199.5 or a
// quoted "200", and even bytes that are not UTF-8.
QByteArray answerWith(const QByteArray& status, const QByteArray& translatedText) {
    return R"({"responseData": {"translatedText": ")" + translatedText +
           R"("}, "responseDetails": null, "responseStatus": )" + status + "}";
}

// What a client signalled, in order.
struct Recorder : QObject {
    // An empty optional is a finished translation without a text; a failed one adds nothing here
    // and counts in errors instead.
    std::vector<std::optional<QString>> results;
    int errors = 0;
    // Runs after the signal has been recorded, so calls() already includes it. Tests use it to act
    // from inside the client's slot.
    std::function<void()> onCall;

    // The recorder is the context of both connections, so they end with whichever of the two
    // objects goes first. Several clients may be recorded one after another into the same lists.
    void listenTo(TranslationClient& client) {
        connect(&client, &TranslationClient::finished, this,
                [this](const std::optional<QString>& text) {
                    results.push_back(text);
                    if (onCall)
                        onCall();
                });
        connect(&client, &TranslationClient::failed, this, [this] {
            ++errors;
            if (onCall)
                onCall();
        });
    }
    // Counts both kinds of signal, so waiting for a call also ends on the wrong kind, and a check
    // for exactly one call notices a finished that is followed by a failed.
    int calls() const { return static_cast<int>(results.size()) + errors; }
};

// Lets the event loop run for a while so that anything wrongly pending shows up.
void settle(int milliseconds = 300) {
    QTest::qWait(milliseconds);
}

class TranslationClientTest : public testing::Test {
protected:
    // Points the client at the test's server before any client exists. The log handler writes into
    // this fixture, so TearDown has to replace it before the fixture goes away.
    void SetUp() override {
        qputenv("TRALUCENT_SERVICE_HOST", server.host());
        Log::setHandler([this](std::string_view text) { log += text; });
    }
    // Also undoes the host that a test may have set itself, so the next test does not inherit an
    // unused port.
    void TearDown() override {
        Log::setHandler({});
        qunsetenv("TRALUCENT_SERVICE_HOST");
    }

    std::unique_ptr<TranslationClient> makeEngine(const char* source = "en",
                                                  const char* target = "es") {
        auto engine = std::make_unique<TranslationClient>(QString::fromUtf8(source),
                                                          QString::fromUtf8(target));
        // Connected before the client is handed out, so no signal can come before the recorder
        // listens.
        recorder.listenTo(*engine);
        return engine;
    }

    // Translates `text` and waits for the one call that must come.
    void translate(const QString& text, const char* source = "en", const char* target = "es") {
        // The client lives only as long as this helper. A test that needs it afterwards, for its
        // explanation or to abort it, has to call makeEngine itself.
        auto engine = makeEngine(source, target);
        engine->startTranslatingText(text);
        // Signals must come on a later turn of the loop, so that a caller can finish its own work
        // first. A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_EQ(recorder.calls(), 0) << "signalled inside startTranslatingText";
        ASSERT_TRUE(QTest::qWaitFor([this] { return recorder.calls() > 0; }, kWaitMs));
    }

    LocalHttpServer server;
    Recorder recorder;
    // Everything logged during the test. Many tests require it to stay empty, so a warning on an
    // ordinary path makes them fail.
    std::string log;
};

// The request: the URL pieces, the percent-encoding and the Referer.

struct UrlCase {
    const char* text;
    const char* source;
    const char* target;
    // The whole query expected after the question mark, compared byte for byte, including the
    // order of its parameters.
    const char* query;
};

class RequestCases : public TranslationClientTest, public testing::WithParamInterface<UrlCase> {};

TEST_P(RequestCases, SendsTheQueryAndReferer) {
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("200", "x")));
    translate(QString::fromUtf8(GetParam().text), GetParam().source, GetParam().target);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests().first().startsWith("GET " + kPath + "?"));
    // The text before the first carriage return is the request line, so this looks at the end of
    // "GET ... HTTP/1.1" and not at a header.
    EXPECT_TRUE(server.requests().first().split('\r').first().endsWith(" HTTP/1.1"));
    EXPECT_EQ(server.lastTarget(), kPath + "?" + GetParam().query);
    EXPECT_EQ(server.lastHeader("Referer"), BuildSettings::referer().toUtf8());
}

// The text is encoded as UTF-8 bytes, so "é" becomes %C3%A9, and the bar between the language ids
// becomes %7C. An & in the text has to become %26 or it would end the q value: "a/b&c" goes out as
// a%2Fb%26c. Marks such as ! ( ) ; : = $ , and @ stay as they are, but + becomes %2B, so "1+1=2"
// gives 1%2B1=2.
INSTANTIATE_TEST_SUITE_P(
    Examples, RequestCases,
    testing::Values(
        UrlCase{"Hello world?", "en", "es", "v=1.0&q=Hello%20world%3F&langpair=en%7Ces"},
        UrlCase{"a/b&c", "en", "es", "v=1.0&q=a%2Fb%26c&langpair=en%7Ces"},
        UrlCase{"1+1=2", "en", "es", "v=1.0&q=1%2B1=2&langpair=en%7Ces"},
        UrlCase{"C++ and 2+2=4", "en", "es", "v=1.0&q=C%2B%2B%20and%202%2B2=4&langpair=en%7Ces"},
        UrlCase{"50%", "en", "es", "v=1.0&q=50%25&langpair=en%7Ces"},
        UrlCase{"#1", "en", "es", "v=1.0&q=%231&langpair=en%7Ces"},
        UrlCase{"é", "en", "es", "v=1.0&q=%C3%A9&langpair=en%7Ces"},
        UrlCase{"Hi", "zh-TW", "en", "v=1.0&q=Hi&langpair=zh-TW%7Cen"},
        UrlCase{"-_.!~*'();:=+$,@", "en", "es", "v=1.0&q=-_.!~*'();:=%2B$,@&langpair=en%7Ces"},
        UrlCase{"\"<>[]{}|\\^`\t\n", "en", "es",
                "v=1.0&q=%22%3C%3E%5B%5D%7B%7D%7C%5C%5E%60%09%0A&langpair=en%7Ces"}));

// Half of a surrogate pair has no UTF-8 form, so there is nothing to encode and the result is
// empty. A complete pair is one character of four bytes, which gives four escapes.
TEST(TranslationClientPieces, PercentEncodingFailsOnUnpairedSurrogate) {
    EXPECT_FALSE(TranslationClient::percentEncode(QString(QChar(0xDC00))).has_value());
    EXPECT_EQ(TranslationClient::percentEncode(QStringLiteral("😀")), QByteArray("%F0%9F%98%80"));
}

// The answer: a 200 answer whose body holds a translation.

struct AnswerCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and no
    // two cases may share one.
    const char* name;
    LocalHttpServer::Answer answer;
    // Empty when the client must finish without a translation. That is still a finished call, not
    // a failed one.
    std::optional<std::string> expected;
};

class AnswerCases : public TranslationClientTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerCases, GivesTheTranslationOrNone) {
    server.setAnswer(GetParam().answer);
    translate(QStringLiteral("Hello"));
    // Keeps the loop turning after the first signal, so a second one would be counted below.
    settle(150);
    // Holds for the 404, 500 and 502 cases too: a complete HTTP answer with an error status is an
    // answer without a translation, not a failed connection.
    EXPECT_EQ(recorder.errors, 0);
    ASSERT_EQ(recorder.results.size(), 1u);
    const std::optional<QString> expected =
        GetParam().expected ? std::optional(QString::fromStdString(*GetParam().expected))
                            : std::nullopt;
    EXPECT_EQ(recorder.results.front(), expected);
    EXPECT_EQ(log, "");
}

using Answer = LocalHttpServer::Answer;

// Works on its own copy of the answer. The portions and pauses make the client put an answer
// together from many reads: at a portion of 1, even the two bytes of the "ó" in "Adiós" arrive
// apart.
Answer slowly(Answer answer, int chunkSize) {
    answer.chunkSize = chunkSize;
    answer.chunkDelayMs = 5;
    answer.firstDelayMs = 50;
    return answer;
}

// One round adds 24 bytes, so the loop stops after 209 rounds with 5016 bytes. Decoding turns each
// &amp; into one character, which leaves 4180.
QByteArray largeText() {
    QByteArray text;
    while (text.size() < 5000)
        text += "Lorem ipsum &amp; dolor ";
    return text;
}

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
        // An answer that is not 200 holds no translation, whatever its body looks like.
        AnswerCase{"CreatedWithTranslation", Answer::http(201, answerWith("200", "Hola")),
                   std::nullopt},
        AnswerCase{"HttpErrorWithTranslation", Answer::http(500, answerWith("200", "Hola")),
                   std::nullopt},
        AnswerCase{"NotFoundWithTranslation", Answer::http(404, answerWith("200", "Hola")),
                   std::nullopt},
        AnswerCase{"Redirect", Answer::http(302, answerWith("200", "Hola")), std::nullopt},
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

// Why an answer holds no translation: the service's own words when it gives them.

struct ExplanationCase {
    const char* name;
    QByteArray body;
    const char* explanation;
};

class ExplanationCases : public TranslationClientTest,
                         public testing::WithParamInterface<ExplanationCase> {};

TEST_P(ExplanationCases, NamesTheCause) {
    server.setAnswer(LocalHttpServer::Answer::http(400, GetParam().body));
    // The client is kept here, because the explanation is read from it after the signal.
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    ASSERT_EQ(recorder.results, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(engine->answerExplanation().toStdString(), GetParam().explanation);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExplanationCases,
    testing::Values(
        ExplanationCase{"ServerError",
                        R"({"status": "error", "code": 400, "message": "Bad Request",
                            "explanation": "That pair is not installed"})",
                        "That pair is not installed"},
        ExplanationCase{"ServiceForm",
                        R"({"responseData": null, "responseDetails": " invalid language pair ",
                            "responseStatus": 400})",
                        "invalid language pair"},
        ExplanationCase{"NoWords", R"({"responseData": null, "responseStatus": 400})",
                        "The translation service answered without a translation."},
        ExplanationCase{"HtmlPage", "<html><body>414 Request-URI Too Large</body></html>",
                        "The translation service answered without a translation."},
        // The service's words reach a terminal: its control characters are shown, not obeyed.
        ExplanationCase{"ControlCharacters",
                        R"({"explanation": "\u001b[2J\u001b]0;title\u0007gone\u009b\u007f\t."})",
                        "\\x1b[2J\\x1b]0;title\\x07gone\\u009b\\x7f\\x09."}),
    [](const testing::TestParamInfo<ExplanationCase>& info) { return info.param.name; });

// The explanation belongs to an answer without a translation; after a success there must be none
// to show.
TEST_F(TranslationClientTest, ExplanationIsEmptyAfterATranslation) {
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("200", "Hola")));
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{"Hola"}));
    EXPECT_TRUE(engine->answerExplanation().isEmpty());
}

// What is refused before sending: an id that would change the query, a text beyond the
// service's URL limit. No request; no translation, with the reason, on a later turn.

struct RefusalCase {
    const char* name;
    QString text;
    const char* source;
    const char* target;
    // Only a part of the reason: the refused id itself, or words from the message where there is
    // no id to quote.
    const char* reasonPart;
};

class RefusalCases : public TranslationClientTest,
                     public testing::WithParamInterface<RefusalCase> {};

// A refusal arrives as finished without a text, with its reason in the explanation, and not as
// failed.
TEST_P(RefusalCases, SendsNothingAndSaysWhy) {
    // Were a request sent after all, this text would turn up in the results.
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("200", "INJECTED")));
    auto engine = makeEngine(GetParam().source, GetParam().target);
    engine->startTranslatingText(GetParam().text);
    EXPECT_EQ(recorder.calls(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    settle(100);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(recorder.errors, 0);
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(engine->answerExplanation().contains(QString::fromUtf8(GetParam().reasonPart)))
        << engine->answerExplanation().toStdString();
}

// "es&q=INJECTED" would add a parameter to the query and "en#x" would cut it off at the hash. The
// long sentence is 3000 characters of two UTF-8 bytes each; every byte takes three characters once
// encoded, so it needs 18000 against the 8000 allowed.
INSTANTIATE_TEST_SUITE_P(
    Requests, RefusalCases,
    testing::Values(RefusalCase{"QueryInTarget", "Hello", "en", "es&q=INJECTED", "es&q=INJECTED"},
                    RefusalCase{"HashInSource", "Hello", "en#x", "es", "en#x"},
                    RefusalCase{"SpaceInTarget", "Hello", "en", "e s", "e s"},
                    RefusalCase{"EmptySource", "Hello", "", "es", "is not a language id"},
                    RefusalCase{"SentenceTooLong", QString(3000, u'\u00e9'), "en", "es",
                                "which takes at most 8000 bytes of encoded text a request"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A text too long for one request goes in pieces of whole sentences, one after the other, and
// comes back joined in order; a piece without a translation ends the whole without one.
TEST_F(TranslationClientTest, ALongTextGoesSentenceBySentenceAndComesBackWhole) {
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("200", "T")));
    // Three sentences of 3000 encoded bytes each: two fit a request, not three.
    const QString sentence = QString(500, u'\u00e9') + QStringLiteral(".");
    const QString text = sentence + u' ' + sentence + QStringLiteral("\n\n") + sentence;
    const std::optional<QStringList> pieces =
        TranslationClient::piecesOf(text, QStringLiteral("en"), QStringLiteral("es"));
    ASSERT_TRUE(pieces);
    // The blank lines stay at the end of the first piece, and the second piece starts with its
    // sentence.
    EXPECT_EQ(*pieces,
              (QStringList{sentence + u' ' + sentence + QStringLiteral("\n\n"), sentence}));
    EXPECT_EQ(TranslationClient::piecesOf(sentence, QStringLiteral("en"), QStringLiteral("es")),
              QStringList{sentence});

    auto engine = makeEngine();
    std::vector<std::pair<int, int>> progress;
    QObject::connect(engine.get(), &TranslationClient::progressed,
                     [&](int done, int total) { progress.emplace_back(done, total); });
    // The pieces go out one at a time, and the recorder hears a single finished call when the last
    // one is done.
    engine->startTranslatingText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.errors, 0);
    // Each piece's translation ends with the spaces that parted the piece from the next.
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{QStringLiteral("T\n\nT")}));
    // Progress is told between pieces only: after the first of two comes 1 of 2, and the end is
    // told by finished, not by 2 of 2.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}}));
    ASSERT_EQ(server.requests().size(), 2);
    // The first request carries two sentences with the encoded space between them; the second
    // carries the last sentence alone, so it holds no space.
    EXPECT_TRUE(server.requests()[0].contains("%C3%A9.%20%C3%A9"));
    EXPECT_FALSE(server.requests()[1].contains("%20"));

    // A piece without a translation: the whole has none, with the service's reason.
    server.setAnswer(LocalHttpServer::Answer::http(
        400, R"({"status": "error", "code": 400, "explanation": "No pair"})"));
    engine->startTranslatingText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 1; }, kWaitMs));
    EXPECT_EQ(recorder.results.back(), std::nullopt);
    EXPECT_EQ(engine->answerExplanation(), "No pair");
    settle(200);
    EXPECT_EQ(server.requests().size(), 3) << "nothing sent after a piece without a translation";
}

TEST(TranslationClientPieces, UrlLimitCountsTheEncodedRequest) {
    const auto fits = [](qsizetype length) {
        return !TranslationClient::refusalForText(QString(length, u'a'), QStringLiteral("en"),
                                                  QStringLiteral("es"))
                    .has_value();
    };
    // Everything in the request target except the text: 33 characters of path and 26 of query, 59
    // together. A letter such as "a" encodes to itself, so the longest text that fits is the
    // maximum less 59, and one letter more is refused.
    const qsizetype overhead = kPath.size() + QByteArray("?v=1.0&q=&langpair=en%7Ces").size();
    EXPECT_TRUE(fits(TranslationClient::maximumRequestTargetLength - overhead));
    EXPECT_FALSE(fits(TranslationClient::maximumRequestTargetLength - overhead + 1));
    EXPECT_TRUE(TranslationClient::isUsableLanguageId(QStringLiteral("zh-TW")));
    // Letters outside ASCII make an id unusable, and so does a percent sign: "es%7Cen" is refused,
    // not encoded a second time.
    EXPECT_FALSE(TranslationClient::isUsableLanguageId(QStringLiteral("es\u00f1")));
    EXPECT_FALSE(TranslationClient::urlForText(QStringLiteral("x"), QStringLiteral("en"),
                                               QStringLiteral("es%7Cen"))
                     .has_value());
}

// Limits of a download: silence and size end it as a failed connection.

TEST_F(TranslationClientTest, SilentServiceFailsAfterTheIdleTimeout) {
    Answer silent;
    // The server takes the request and says nothing, so only the client's own timeout can end the
    // wait.
    silent.neverAnswer = true;
    server.setAnswer(silent);
    auto engine = makeEngine();
    engine->setIdleTimeout(std::chrono::milliseconds(200));
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.errors, 1);
    // Reporting the failure is not enough; the connection has to be closed as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, kWaitMs));
}

// The idle timeout has to start again whenever data comes. The 92-byte body alone takes six
// portions of 16 bytes, 40 ms apart, which is 200 ms against a timeout of 150.
TEST_F(TranslationClientTest, SlowButSteadyAnswerOutlastsTheIdleTimeout) {
    // Each byte comes well within the timeout; the whole answer takes several timeouts.
    Answer answer = Answer::http(200, answerWith("200", "Hola"));
    answer.chunkSize = 16;
    answer.chunkDelayMs = 40;
    auto engine = makeEngine();
    engine->setIdleTimeout(std::chrono::milliseconds(150));
    server.setAnswer(answer);
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{"Hola"}));
}

TEST_F(TranslationClientTest, ATricklingAnswerFailsAtTheTotalTimeout) {
    // Never silent long enough for the idle timeout, never done.
    Answer answer = Answer::http(200, answerWith("200", QByteArray(4000, 'x')));
    // One byte every 20 ms keeps the idle timeout of 500 ms from running out, and 4000 letters
    // would need 80 seconds. A failure within the 5 second wait can therefore only come from the
    // total timeout of 600 ms.
    answer.chunkSize = 1;
    answer.chunkDelayMs = 20;
    server.setAnswer(answer);
    auto engine = makeEngine();
    engine->setIdleTimeout(std::chrono::milliseconds(500));
    engine->setTotalTimeout(std::chrono::milliseconds(600));
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.errors, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, kWaitMs));
    // The rest of the answer and the other timeout must not bring a second signal.
    settle();
    EXPECT_EQ(recorder.calls(), 1);
    EXPECT_EQ(log, "");
    // The test shortens the timeout for its own client only; this pins the standard value at
    // compile time.
    static_assert(TranslationClient::standardTotalTimeout == std::chrono::seconds(60));
}

// Decoding a large answer on the main thread would hold up the event loop, so it belongs on
// another thread, while the slots still run on the thread that started the translation.
TEST_F(TranslationClientTest, TheAnswerIsReadOffTheMainThreadAndTheResultComesBackOnIt) {
    QThread* reader = nullptr;
    // The hook is shared by all clients and refers to a local variable here, so it has to be taken
    // out before the test ends.
    TranslationClient::setDecodeHookForTesting([&reader] { reader = QThread::currentThread(); });
    QThread* told = nullptr;
    recorder.onCall = [&told] { told = QThread::currentThread(); };
    // A million & signs, none of them starting an entity, make the decoder look at each one and
    // leave it in place.
    server.setAnswer(Answer::http(200, answerWith("200", QByteArray(1'000'000, '&'))));
    translate(QStringLiteral("Hello"));
    // The result has arrived by now, so the decoding that calls the hook is over. Should the wait
    // in translate fail, that leaves only the helper, and this line still runs.
    TranslationClient::setDecodeHookForTesting({});
    EXPECT_NE(reader, nullptr);
    EXPECT_NE(reader, QThread::currentThread());
    EXPECT_EQ(told, QThread::currentThread());
    ASSERT_EQ(recorder.results.size(), 1u);
    // A plain truth check keeps a failure from printing a million characters.
    EXPECT_TRUE(recorder.results.front() == QString(1'000'000, u'&'));
}

// 200 KiB of text against a limit of 64 KiB. The chunked form does not state its length
// beforehand, so the client has to count what arrives and cannot rely on a header.
TEST_F(TranslationClientTest, AnswerBeyondTheSizeLimitFails) {
    QByteArray huge(200 * 1024, 'x');
    for (const bool chunked : {false, true}) {
        // Both rounds share one recorder, so it is emptied before the second.
        recorder.results.clear();
        recorder.errors = 0;
        server.setAnswer(chunked ? Answer::chunkedHttp(200, answerWith("200", huge), 4096)
                                 : Answer::http(200, answerWith("200", huge)));
        auto engine = makeEngine();
        engine->setMaximumAnswerSize(64 * 1024);
        engine->startTranslatingText(QStringLiteral("Hello"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
        EXPECT_EQ(recorder.errors, 1) << (chunked ? "chunked" : "fixed length");
        // The part received before the limit must not come out as a result.
        EXPECT_TRUE(recorder.results.empty());
    }
    static_assert(TranslationClient::defaultMaximumAnswerSize >= 1024 * 1024);
    static_assert(TranslationClient::standardIdleTimeout == std::chrono::seconds(30));
}

// Connection failures.

TEST_F(TranslationClientTest, RefusedConnectionReportsAnErrorAfterTheStreamError) {
    // Overrides the host from SetUp with a port that nothing listens on, so the connection is
    // refused.
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    auto engine = makeEngine();
    QElapsedTimer clock;
    clock.start();
    engine->startTranslatingText(QStringLiteral("Hello"));
    EXPECT_EQ(recorder.calls(), 0);
    // The report waits on the loop for a while after the stream's error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    // The report is held back for a tenth of a second; 90 ms leaves a little room for an early
    // timer.
    EXPECT_GE(clock.elapsed(), 90) << "reported without waiting after the stream error";
    settle();
    EXPECT_EQ(recorder.errors, 1);
    EXPECT_TRUE(recorder.results.empty());
}

// A cut connection is a failure, even though part of the answer came. The Malformed case differs:
// there the HTTP answer is complete and only its JSON is broken, so it finishes without a
// translation.
TEST_F(TranslationClientTest, ConnectionClosedMidwayIsAnError) {
    Answer answer = Answer::http(200, answerWith("200", "Hola"));
    // Takes the last ten bytes off an answer that is already put together, so the connection ends
    // before its body does.
    answer.bytes.chop(10);
    server.setAnswer(slowly(answer, 16));
    translate(QStringLiteral("Hello"));
    settle();
    EXPECT_EQ(recorder.errors, 1);
    EXPECT_TRUE(recorder.results.empty());
}

// A lone surrogate cannot be encoded, so no address can be built. This counts as failed, unlike a
// refused id or an overlong sentence, yet it too is told only after startTranslatingText has
// returned.
TEST_F(TranslationClientTest, RequestThatCannotStartReportsOnTheNextTurn) {
    auto engine = makeEngine();
    engine->startTranslatingText(QString(QChar(0xD800)));
    EXPECT_EQ(recorder.calls(), 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_EQ(recorder.errors, 1);
    settle(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TranslationClientTest, UnusableHostReportsAnError) {
    // A name with spaces cannot be a host, so the translation has to end in a failed signal and
    // not leave the caller waiting.
    qputenv("TRALUCENT_SERVICE_HOST", "bad host name");
    translate(QStringLiteral("Hello"));
    EXPECT_EQ(recorder.errors, 1);
}

// Cancelling.

TEST_F(TranslationClientTest, AbortWhileDownloadingStopsEverything) {
    Answer silent;
    silent.neverAnswer = true;
    server.setAnswer(silent);
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    // Waits until the request has arrived, so the abort falls in the middle of a download and not
    // before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kWaitMs));
    engine->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, kWaitMs));
    // An aborted translation gives neither finished nor failed; whoever aborts must not wait for a
    // signal.
    settle();
    EXPECT_EQ(recorder.calls(), 0);
}

// By then the connection is already gone, so closing it is not enough: the abort must also cancel
// the report that is still waiting. The settling time runs well past the moment that report was
// due.
TEST_F(TranslationClientTest, AbortWhileErrorIsPendingSilencesIt) {
    qputenv("TRALUCENT_SERVICE_HOST",
            "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    // The refusal arrives within a few milliseconds; its report waits a tenth of a second.
    QTest::qWait(40);
    engine->abort();
    settle();
    EXPECT_EQ(recorder.calls(), 0);
    EXPECT_EQ(log, "");
}

// A late abort must neither repeat the result nor turn it into an error.
TEST_F(TranslationClientTest, AbortOnAFinishedClientChangesNothing) {
    server.setAnswer(Answer::http(200, answerWith("200", "Hola")));
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    engine->abort();
    settle(50);
    EXPECT_EQ(recorder.calls(), 1);
}

// Lifetime.

TEST_F(TranslationClientTest, SecondTranslationOnTheSameEngineStartsAfresh) {
    auto engine = makeEngine();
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

// The slot runs while the client is still giving its signal. The client therefore has to be done
// with the first download before it signals, or its clearing up would take the new request with
// it.
TEST_F(TranslationClientTest, TranslationStartedFromTheSlotRuns) {
    auto engine = makeEngine();
    server.setAnswer(Answer::http(200, answerWith("200", "Uno")));
    recorder.onCall = [&] {
        recorder.onCall = nullptr;
        server.setAnswer(Answer::http(200, answerWith("200", "Dos")));
        engine->startTranslatingText(QStringLiteral("Two"));
    };
    engine->startTranslatingText(QStringLiteral("One"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() == 2; }, kWaitMs));
    EXPECT_EQ(recorder.results, (std::vector<std::optional<QString>>{"Uno", "Dos"}));
    EXPECT_EQ(log, "");
}

// Deleting the client has to close its connection and leave nothing behind that could signal
// later.
TEST_F(TranslationClientTest, DeletingTheClientDuringTheDownloadEndsIt) {
    Answer silent;
    silent.neverAnswer = true;
    server.setAnswer(silent);
    auto engine = makeEngine();
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kWaitMs));
    engine.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, kWaitMs));
    settle();
    EXPECT_EQ(recorder.calls(), 0);
}

// The parameter chooses the signal that drops the client: true for failed, through a refused
// connection, and false for finished.
class DroppingInsideTheCallback : public TranslationClientTest,
                                  public testing::WithParamInterface<bool> {};

TEST_P(DroppingInsideTheCallback, AClientLetGoLaterInItsSlotEndsCleanly) {
    const bool failing = GetParam();
    if (failing)
        qputenv("TRALUCENT_SERVICE_HOST",
                "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()));
    else
        server.setAnswer(Answer::http(200, answerWith("200", "Hola")));
    auto engine = makeEngine();
    // Owns nothing and turns null when the client is destroyed, so the test can see when that
    // happens.
    QPointer<TranslationClient> watch = engine.get();
    bool aliveAfterDrop = false;
    recorder.onCall = [&] {
        // The unique_ptr gives up the client before deleteLater takes over, so it is deleted once.
        // The deletion waits for the event loop, which leaves the client alive until the code that
        // gave the signal has returned.
        engine.release()->deleteLater();
        aliveAfterDrop = !watch.isNull();
    };
    engine->startTranslatingText(QStringLiteral("Hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls() > 0; }, kWaitMs));
    EXPECT_TRUE(aliveAfterDrop);
    // Lets the loop carry out the deletion; a client that stayed alive would make this wait run
    // out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kWaitMs));
    EXPECT_EQ(recorder.calls(), 1);
    EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(ResultAndError, DroppingInsideTheCallback, testing::Bool());

} // namespace
