// What a translation service says it can translate: the list, the answer that carries it, and the
// one bounded fetch that never holds the main thread, against a server inside the test on
// 127.0.0.1.
#include "translation/ServicePairs.h"
#include "LocalHttpServer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Reach = ServicePairs::Reach;

// A list of `size` bytes: one pair and blank lines.
QByteArray listOfSize(qsizetype size) {
    return "es en\n" + QByteArray(size - 6, '\n');
}

TEST(ServicePairs, ReadsTheListOrNothing) {
    struct Case {
        QByteArray list;
        bool read;
    };
    for (const Case& c :
         {Case{"it es\nit en via es\n", true}, Case{"", true}, Case{"zh-TW en\r\n\nen es", true},
          Case{"it es\n<html>", false}, Case{"it en through es\n", false}, Case{"it\n", false},
          Case{"it es via\n", false}, Case{"it es\x01\n", false},
          // At the size limit, a list is read; a byte more is no list.
          Case{listOfSize(ServicePairs::maximumListSize - 1), true},
          Case{listOfSize(ServicePairs::maximumListSize), true},
          Case{listOfSize(ServicePairs::maximumListSize + 1), false}}) {
        EXPECT_EQ(ServicePairs::parse(c.list).has_value(), c.read) << c.list.left(40).data();
    }
    const auto table = ServicePairs::parse("it es\nit en via es\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->value("it en"), "es");
}

TEST(ServicePairs, TakesOnlyAWholePlainTextAnswer) {
    struct Case {
        QByteArray answer;
        bool listed; // with "es en" among its pairs
    };
    LocalHttpServer server;
    qputenv("TRALUCENT_SERVICE_HOST", server.host());
    for (const Case& c : {
             Case{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nes en\n", true},
             Case{"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nes en\nextra", true},
             Case{"HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nes en\n", false},
             Case{"HTTP/1.1 404 Not Found\r\n\r\n<html>", false},
             // Only a 200 answer is the list, whatever its body.
             Case{"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\nes en\n", false},
             Case{"HTTP/1.1 302 Found\r\nContent-Type: text/plain\r\n\r\nes en\n", false},
             Case{"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" +
                      listOfSize(ServicePairs::maximumListSize),
                  true},
             Case{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nes en\n", false},
             Case{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nes en\n", false},
             Case{"HTTP/1.1 200 OK\r\nContent-Type: text/plain", false},
         }) {
        LocalHttpServer::Answer answer;
        answer.bytes = c.answer;
        server.setAnswer(answer);
        ServicePairs pairs;
        pairs.fetch();
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairs.hasEnded(); }, 10000)) << c.answer.data();
        EXPECT_EQ(pairs.isKnown(), c.listed) << c.answer.data();
        EXPECT_EQ(pairs.reach("es", "en"), c.listed ? Reach::Direct : Reach::Unknown)
            << c.answer.data();
    }
}

TEST(ServicePairs, AListingServiceIsAskedOnceAndTellsEachPairsReach) {
    LocalHttpServer server;
    server.setAnswer(
        LocalHttpServer::Answer::http(200, "es en\nes fr via ca\n", "text/plain; charset=utf-8"));
    qputenv("TRALUCENT_SERVICE_HOST", server.host());
    ServicePairs pairs;
    EXPECT_EQ(pairs.reach("es", "en"), Reach::Unknown) << "nothing is known before the list";
    int listed = 0;
    QObject::connect(&pairs, &ServicePairs::listed, [&] { ++listed; });
    pairs.fetch();
    pairs.fetch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pairs.hasEnded(); }, 10000));
    pairs.fetch();
    QTest::qWait(100);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.lastTarget(), "/translation-pairs");
    EXPECT_EQ(pairs.reach("es", "en"), Reach::Direct);
    EXPECT_EQ(pairs.reach("es", "fr"), Reach::Through);
    EXPECT_EQ(pairs.intermediateLanguage("es", "fr"), "ca");
    EXPECT_EQ(pairs.reach("es", "de"), Reach::Unreachable);
    EXPECT_EQ(pairs.reach("en", "es"), Reach::Unreachable) << "pairs have a direction";
}

// A silent service, or none at all, cannot tell: the fetch ends at its limit, and meanwhile the
// main thread goes on (the server inside this test answers from it).
TEST(ServicePairs, ASilentOrMissingServiceCannotTell) {
    LocalHttpServer silent;
    LocalHttpServer::Answer never;
    never.neverAnswer = true;
    silent.setAnswer(never);
    for (const QByteArray& host :
         {silent.host(), "127.0.0.1:" + QByteArray::number(LocalHttpServer::unusedPort())}) {
        qputenv("TRALUCENT_SERVICE_HOST", host);
        ServicePairs pairs;
        pairs.setTimeLimit(std::chrono::milliseconds(300));
        pairs.fetch();
        EXPECT_FALSE(pairs.hasEnded()) << "fetch does not wait for the answer";
        ASSERT_TRUE(QTest::qWaitFor([&] { return pairs.hasEnded(); }, 10000)) << host.data();
        EXPECT_FALSE(pairs.isKnown());
        EXPECT_EQ(pairs.reach("es", "en"), Reach::Unknown);
    }
    EXPECT_EQ(silent.requests().size(), 1) << "the request reached the silent service";
}

} // namespace
