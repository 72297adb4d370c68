// `tralucent translate` against a service inside the test: what it sends, and what it tells the
// person when there is no translation.

#include "../support/ProgramRun.h"
#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Result = ProgramRun;

// The translation goes into the JSON as it stands, so a quote or backslash in it has to be escaped
// by the caller.
QByteArray answerWith(const QByteArray& translation) {
    return R"({"responseData": {"translatedText": ")" + translation +
           R"("}, "responseDetails": null, "responseStatus": 200})";
}

class TranslateCommand : public testing::Test {
protected:
    // Runs the command while this process's event loop serves the request.
    Result run(const QStringList& arguments, const QByteArray& input = {}) {
        // The child gets a copy of this process's environment with the service host replaced; the
        // test's own environment stays as it was.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TRALUCENT_SERVICE_HOST"),
                           QString::fromLatin1(server.host()));
        return runProgram(QStringLiteral(TRALUCENT_EXECUTABLE),
                          QStringList{QStringLiteral("translate")} + arguments, input, environment,
                          30000);
    }

    // A fixture is built anew for each test, so the list of requests starts empty every time.
    LocalHttpServer server;
};

// A bare + in a query is commonly read as a space, so C++ has to leave as C%2B%2B, while = may
// stay as it is. The & at the end of the expected part shows that the text stops there.
TEST_F(TranslateCommand, SendsPlusSignsAsPlusSigns) {
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("C++ y 2+2=4")));
    const Result result = run({"--from", "en", "--to", "es", "C++ and 2+2=4"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "C++ y 2+2=4\n");
    EXPECT_TRUE(server.lastTarget().contains("q=C%2B%2B%20and%202%2B2=4&"))
        << server.lastTarget().toStdString();
}

TEST_F(TranslateCommand, DoubleDashEndsTheOptionsSoATextMayStartWithDashes) {
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("--hola")));
    const Result result = run({"--from", "en", "--to", "es", "--", "--hello"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "--hola\n");
    EXPECT_TRUE(server.lastTarget().contains("q=--hello&")) << server.lastTarget().toStdString();
    // Without the double dash the same text is parsed as an option, and the command fails.
    EXPECT_NE(run({"--from", "en", "--to", "es", "--hello"}).exitCode, 0) << "an unknown option";
}

// A text on standard input is held to what one argument may hold (128 KiB) and refused as soon
// as more has come; up to it, a text too long for one request is refused as an argument is.
TEST_F(TranslateCommand, StandardInputIsHeldToTheLimitOfAnArgument) {
    // A usable answer stands ready, so a request that slipped out would show both as output and in
    // the server's list.
    server.setAnswer(LocalHttpServer::Answer::http(200, answerWith("x")));
    const qsizetype limit = 128 * 1024;
    // 131072 bytes pass the input limit and then fail as one overlong sentence, with exit code 3.
    // 131073 bytes and 64 MiB fail at the input itself, with exit code 1.
    for (const qsizetype bytes : {limit, limit + 1, qsizetype(64) << 20}) {
        SCOPED_TRACE(bytes);
        const Result result = run({"--from", "en", "--to", "es"}, QByteArray(bytes, 'a'));
        EXPECT_TRUE(result.out.isEmpty());
        if (bytes <= limit) {
            EXPECT_EQ(result.exitCode, 3);
            EXPECT_TRUE(result.err.contains("too long")) << result.err.toStdString();
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.err, "tralucent: standard input holds more than 128 KiB, more than "
                                  "one text may\n");
        }
    }
    // The list gathers the requests of all three runs, so one check after the loop covers them.
    EXPECT_TRUE(server.requests().isEmpty());
}

struct IdCase {
    const char* from;
    const char* to;
};

class UnknownIds : public TranslateCommand, public testing::WithParamInterface<IdCase> {};

TEST_P(UnknownIds, ExitWith1AndTheValidIds) {
    const Result result = run({"--from", GetParam().from, "--to", GetParam().to, "Hello"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.startsWith("tralucent: unknown language id"))
        << result.err.toStdString();
    // The spaces around "en" keep it from matching inside a longer word; zh-TW has none after it,
    // so it may stand last in the list.
    EXPECT_TRUE(result.err.contains(" en ") && result.err.contains(" zh-TW"))
        << result.err.toStdString();
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

// Ids have to match exactly: "ES" fails on its case and "es " on its trailing space.
// "es&q=INJECTED" would put a second q into the query if it got through.
INSTANTIATE_TEST_SUITE_P(Ids, UnknownIds,
                         testing::Values(IdCase{"en", "es&q=INJECTED"}, IdCase{"xx", "es"},
                                         IdCase{"en", "ES"}, IdCase{"en", "es "}));

struct CauseCase {
    const char* name;
    QByteArray body;
    QString text;
    // The complete text after the colon, since the whole error output is compared.
    const char* message;
    // How many requests the server must have seen: 0 when the text is refused before sending.
    int requests;
};

class Causes : public TranslateCommand, public testing::WithParamInterface<CauseCase> {};

TEST_P(Causes, ExitWith3NamingTheCause) {
    server.setAnswer(LocalHttpServer::Answer::http(400, GetParam().body));
    const Result result = run({"--from", "es", "--to", "da", GetParam().text});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, QStringLiteral("tralucent: no translation from Spanish to Danish: %1\n")
                              .arg(QString::fromUtf8(GetParam().message)));
    EXPECT_TRUE(result.out.isEmpty());
    EXPECT_EQ(server.requests().size(), GetParam().requests);
}

// 9000 letters without a mark are one sentence of 9000 encoded bytes, above the 8000 allowed. It
// cannot be split, so no request goes out and the body given for it is not used.
INSTANTIATE_TEST_SUITE_P(
    Answers, Causes,
    testing::Values(
        CauseCase{
            "PairNotInstalled",
            R"({"status": "error", "code": 400, "explanation": "That pair is not installed"})",
            "Hola", "That pair is not installed", 1},
        CauseCase{"TooLong", answerWith("x"), QString(9000, u'a'),
                  "A sentence of this text is too long for the translation service, which takes at "
                  "most 8000 bytes of encoded text a request. Please break it into shorter "
                  "sentences.",
                  0}),
    [](const testing::TestParamInfo<CauseCase>& info) { return info.param.name; });

} // namespace
