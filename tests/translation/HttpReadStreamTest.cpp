/*
 * Plays prepared HTTP answers to an HttpReadStream and checks how each one finishes: with the end
 * signal and the expected body, or with the error signal. The size limit and framing tests go
 * through fetch, which sets the answer before opening the stream and then waits in the event loop,
 * since the signals arrive there. The last two tests open a stream directly, for requests that are
 * refused at once and for a connection that fails later.
 */
#include "translation/HttpReadStream.h"
#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Answer = LocalHttpServer::Answer;

// Counts rather than flags, so that a signal sent twice, or an end followed by an error, fails the
// callers' comparisons.
struct Outcome {
    QByteArray body;
    int ends = 0;
    int errors = 0;
};

// Reads one answer from the server to its end or its error, within a bounded time.
Outcome fetch(LocalHttpServer& server, const Answer& answer, qint64 maximumAnswerSize = -1) {
    server.setAnswer(answer);
    Outcome outcome;
    HttpReadStream stream;
    stream.setMaximumAnswerSize(maximumAnswerSize);
    const auto drain = [&] {
        char buffer[1024];
        while (stream.bytesAvailable() > 0)
            outcome.body.append(buffer, stream.read(buffer, sizeof buffer));
    };
    QObject::connect(&stream, &HttpReadStream::hasBytesAvailable, drain);
    // Drains once more, so bytes still buffered when the end is signalled count towards the body.
    QObject::connect(&stream, &HttpReadStream::endEncountered, [&] {
        drain();
        ++outcome.ends;
    });
    QObject::connect(&stream, &HttpReadStream::errorOccurred, [&] { ++outcome.errors; });
    EXPECT_TRUE(stream.open("http://" + server.host() + "/path?q=a%20b", {{"Referer", "r"}}));
    // A timeout does not stop the function: both counts stay 0 and the caller's check fails too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.ends + outcome.errors > 0; }, 5000));
    QTest::qWait(50); // nothing more may follow
    return outcome;
}

// The size limit counts everything the server sends, head included, so that neither an endless
// body nor an endless head can grow without bound.
TEST(HttpReadStreamLimits, MoreThanTheMaximumFromTheServerFails) {
    LocalHttpServer server;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";
    const QByteArray body(1000, 'x');
    // 41 bytes of head and 1000 of body make 1041, so a limit of 1041 must pass and 1040 must
    // fail.
    const qint64 total = head.size() + body.size();
    Answer answer = Answer{head + body};
    answer.chunkSize = 100;
    EXPECT_EQ(fetch(server, answer, total).ends, 1) << "exactly the maximum";
    EXPECT_EQ(fetch(server, answer, total - 1).errors, 1) << "one byte more";
    Answer endlessHead{"HTTP/1.1 200 OK\r\nX-Padding: " + QByteArray(5000, 'p')};
    // The connection stays open because a close inside the head is an error by itself (see
    // CutInHead); here only the limit can cause it.
    endlessHead.closeAtEnd = false;
    EXPECT_EQ(fetch(server, endlessHead, 4096).errors, 1) << "a head that never ends";
}

struct FramingCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    QByteArray answer;
    QByteArray body; // expected; empty with `failed`
    bool failed;
};

class Framing : public testing::TestWithParam<FramingCase> {};

TEST_P(Framing, DeliversTheBodyOrAnError) {
    LocalHttpServer server;
    Answer answer;
    answer.bytes = GetParam().answer;
    // Small pieces can split status line, headers and chunk sizes anywhere, so parsing must carry
    // over between arrivals.
    answer.chunkSize = 3;
    const Outcome outcome = fetch(server, answer);
    EXPECT_EQ(outcome.errors, GetParam().failed ? 1 : 0);
    EXPECT_EQ(outcome.ends, GetParam().failed ? 0 : 1);
    // A failed answer may have delivered bytes before its error, as ShortBody can with 5 of its
    // promised 9, so its body is not compared.
    if (!GetParam().failed)
        EXPECT_EQ(outcome.body, GetParam().body);
    EXPECT_EQ(server.lastTarget(), "/path?q=a%20b");
    EXPECT_EQ(server.lastHeader("Referer"), "r");
}

// In Chunked, "3;x=y" announces 3 bytes with the extension ignored, "A" is hexadecimal for 10, and
// the trailer after the 0 chunk stays out of the body.
INSTANTIATE_TEST_SUITE_P(
    Answers, Framing,
    testing::Values(
        FramingCase{"Length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "hello", false},
        FramingCase{"UntilClose", "HTTP/1.0 404 Not Found\r\n\r\nmissing", "missing", false},
        FramingCase{"Chunked",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n",
                    "abc0123456789", false},
        FramingCase{"InterimAnswerFirst",
                    "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                    "ok", false},
        FramingCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", "", false},
        FramingCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", "", true},
        FramingCase{"CutInHead", "HTTP/1.1 200 OK\r\nContent-Le", "", true},
        FramingCase{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", "", true},
        FramingCase{"BadChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                    "", true}),
    [](const testing::TestParamInfo<FramingCase>& info) { return std::string(info.param.name); });

TEST(HttpReadStream, RefusesAddressesThatCouldChangeTheRequest) {
    HttpReadStream stream;
    for (const QByteArray url :
         {QByteArray("https://127.0.0.1/"), QByteArray("http:///path"),
          QByteArray("http://127.0.0.1/a b"), QByteArray("http://127.0.0.1/a\r\nX: y"),
          QByteArray("http://user@127.0.0.1/"), QByteArray("http://127.0.0.1:99999/")}) {
        EXPECT_FALSE(stream.open(url, {})) << url.constData();
    }
    // The address is acceptable here, so the refusal must come from the line break in the header
    // value.
    EXPECT_FALSE(stream.open("http://127.0.0.1/", {{"Referer", "a\r\nX: y"}}));
}

TEST(HttpReadStream, RefusedConnectionIsAnError) {
    HttpReadStream stream;
    int errors = 0;
    QObject::connect(&stream, &HttpReadStream::errorOccurred, [&] { ++errors; });
    // Opening succeeds even though the connection will be refused; the failure is reported only
    // through errorOccurred.
    ASSERT_TRUE(stream.open(
        "http://127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort()) + "/", {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return errors > 0; }, 5000));
}

} // namespace
