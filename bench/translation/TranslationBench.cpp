// The engine's round trip against a plain blocking HTTP GET of the same URL from the same local
// server, and the reading of a large answer.
#include "platform/BuildSettings.h"
#include "translation/TranslationClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <future>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Compares three ways of fetching one answer from a server in this process: the TranslationClient,
// Qt's network stack alone and a blocking socket. A further benchmark times the decoding of large
// answers without a network. FixedAnswerServer has its own thread, so it can answer while the
// benchmark's thread is blocked or waiting. The three round trips share one server and put its
// port into TRALUCENT_SERVICE_HOST before a client or URL is made. RatioReporter collects the real
// times and prints engine against blocking GET at the end.
QByteArray answerBody(qsizetype textSize, const QByteArray& piece) {
    QByteArray text;
    // Adds whole pieces, so the text may run past textSize by less than one piece. The piece must
    // not be empty, or the loop would not end, and it goes into the JSON unescaped, so it must
    // hold no quote or backslash.
    while (text.size() < textSize)
        text += piece;
    return R"({"responseData": {"translatedText": ")" + text +
           R"("}, "responseDetails": null, "responseStatus": 200})";
}

// Answers every request with one fixed HTTP answer, on its own thread; like the service's front
// end it keeps connections open unless the client asks to close them.
class FixedAnswerServer : public QThread {
public:
    // get() blocks until run() has set the port, so a constructed server already listens and port_
    // is not written again.
    explicit FixedAnswerServer(QByteArray body) : body_(std::move(body)) {
        start();
        port_ = portPromise_.get_future().get();
    }
    // Ends exec() and waits for run() to return: a QThread must not be destroyed while it runs,
    // and run() uses members of this object.
    ~FixedAnswerServer() override {
        quit();
        wait();
    }
    quint16 port() const { return port_; }

protected:
    void run() override {
        // Created inside run() so that the server and its sockets belong to this thread and its
        // event loop serves them.
        QTcpServer server;
        // Port 0 lets the system pick a free one.
        server.listen(QHostAddress::LocalHost, 0);
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: " +
                                  QByteArray::number(body_.size()) + "\r\n\r\n" + body_;
        QObject::connect(&server, &QTcpServer::newConnection, [&server, answer] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // Each connection has its own buffer, kept alive by the lambda that holds it.
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(
                    socket, &QTcpSocket::readyRead, socket, [socket, received, answer] {
                        received->append(socket->readAll());
                        qsizetype end;
                        // A request ends at its empty line. A read may bring half a request or
                        // several, so each complete one is answered and the rest stays in the
                        // buffer for the next read. This holds only for requests without a body,
                        // such as GET.
                        while ((end = received->indexOf("\r\n\r\n")) >= 0) {
                            const bool close =
                                received->left(end).toLower().contains("connection: close");
                            received->remove(0, end + 4);
                            socket->write(answer);
                            // Closes only after the written answer has been sent. The blocking GET
                            // depends on this close to know where its answer ends.
                            if (close)
                                socket->disconnectFromHost();
                        }
                    });
            }
        });
        // Set only after listening has begun; clients that connect before exec() runs wait in the
        // system's queue.
        portPromise_.set_value(server.serverPort());
        exec();
    }

private:
    QByteArray body_;
    std::promise<quint16> portPromise_;
    quint16 port_ = 0;
};

const QString& twoKilobyteText() {
    static const QString text = [] {
        QString t;
        // 49 pieces of 42 characters make 2058, cut to 2048 below.
        while (t.size() < 2048)
            t += QStringLiteral("The house is red and the garden is green. ");
        return t.left(2048);
    }();
    return text;
}

struct Waiter : QObject {
    void listenTo(TranslationClient& client) {
        connect(&client, &TranslationClient::finished, this,
                [this](const std::optional<QString>& text) {
                    result = text;
                    loop.quit();
                });
        connect(&client, &TranslationClient::failed, this, [this] {
            failed = true;
            loop.quit();
        });
    }
    QEventLoop loop;
    std::optional<QString> result;
    bool failed = false;
};

FixedAnswerServer& roundTripServer() {
    static FixedAnswerServer server(answerBody(2300, "La casa es roja y el jard&iacute;n "));
    return server;
}

void RoundTrip_Engine(benchmark::State& state) {
    qputenv("TRALUCENT_SERVICE_HOST", "127.0.0.1:" + QByteArray::number(roundTripServer().port()));
    Waiter waiter;
    for (auto _ : state) {
        // A new client each round, so its construction counts in the engine's time.
        TranslationClient client(QStringLiteral("en"), QStringLiteral("es"));
        waiter.listenTo(client);
        // Cleared so that the text of an earlier round cannot pass for this one's.
        waiter.result.reset();
        client.startTranslatingText(twoKilobyteText());
        // Either signal quits the loop. It must be running by then, as quit() does nothing on a
        // loop that has not started.
        waiter.loop.exec();
        if (waiter.failed || !waiter.result) {
            state.SkipWithError("no translation");
            break;
        }
    }
}

// The HTTP stack alone, without the engine: what the engine's own share is measured against.
void RoundTrip_QNetworkAccessManager(benchmark::State& state) {
    qputenv("TRALUCENT_SERVICE_HOST", "127.0.0.1:" + QByteArray::number(roundTripServer().port()));
    const QUrl url(*TranslationClient::urlForText(twoKilobyteText(), "en", "es"));
    // One manager for all rounds, so it can reuse the connection that the server keeps open; the
    // blocking GET connects anew each time.
    QNetworkAccessManager manager;
    for (auto _ : state) {
        QNetworkRequest request(url);
        // The local server speaks only HTTP/1.1.
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setRawHeader("Referer", BuildSettings::referer().toUtf8());
        QNetworkReply* reply = manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll().size());
        reply->deleteLater();
    }
}

// The floor: one blocking socket, the same request, read to the end.
void RoundTrip_BlockingGet(benchmark::State& state) {
    qputenv("TRALUCENT_SERVICE_HOST", "127.0.0.1:" + QByteArray::number(roundTripServer().port()));
    const QUrl url(*TranslationClient::urlForText(twoKilobyteText(), "en", "es"));
    // Without scheme and authority the URL is left with path and query, the form a request line
    // takes. The URL must name its port, because port() gives -1 otherwise. "Connection: close"
    // lets the reader take the end of the stream as the end of the answer.
    const QByteArray request =
        "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
        " HTTP/1.1\r\nHost: " + url.host().toUtf8() + ":" + QByteArray::number(url.port()) +
        "\r\nReferer: " + BuildSettings::referer().toUtf8() + "\r\nConnection: close\r\n\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char buffer[16384];
    for (auto _ : state) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // A send that takes only part of the request counts as a failure too.
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            send(fd, request.constData(), static_cast<size_t>(request.size()), 0) !=
                request.size()) {
            close(fd);
            state.SkipWithError("request failed");
            break;
        }
        size_t total = 0;
        // recv gives 0 when the server has closed and a negative number on an error; both end the
        // loop.
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            total += static_cast<size_t>(n);
        close(fd);
        benchmark::DoNotOptimize(total);
    }
}

// Reading an answer: UTF-8, JSON, entity decoding. Argument 0: 100 KB of well-formed text;
// 1: 100 KB that XML cannot read; 2: a million "&".
void ParseAndDecode(benchmark::State& state) {
    const char* const patterns[] = {"It&#39;s &quot;red&quot; &amp; gr&#252;n. ",
                                    "Tom & Jerry &nbsp;it&#39;s red. ", "&&&&&&&&"};
    // Built before the loop. The benchmark's argument picks the pattern and the size: argument 2
    // repeats eight characters 125,000 times.
    const QByteArray body =
        answerBody(state.range(0) == 2 ? 1000 * 1000 : 100 * 1024, patterns[state.range(0)]);
    for (auto _ : state) {
        const std::optional<QString> text = TranslationClient::translationOfAnswer(body);
        if (!text) {
            state.SkipWithError("no translation");
            break;
        }
        benchmark::DoNotOptimize(text->size());
    }
    state.SetBytesProcessed(state.iterations() * body.size());
}

// The round trips wait for another thread, so real time is what counts. UseRealTime also adds
// "/real_time" to the names, which RatioReporter looks for.
BENCHMARK(RoundTrip_Engine)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RoundTrip_QNetworkAccessManager)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RoundTrip_BlockingGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ParseAndDecode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// Prints the engine's round trip as a multiple of the blocking GET after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.iterations > 0)
                realTimes_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // The medians when the runs were repeated, otherwise the single runs.
        for (const char* suffix : {"/real_time_median", "/real_time"}) {
            const auto engine = realTimes_.find(std::string("RoundTrip_Engine") + suffix);
            const auto floor = realTimes_.find(std::string("RoundTrip_BlockingGet") + suffix);
            // Needs both benchmarks under the same suffix; if a filter left one out, nothing is
            // printed. 300 against 250 microseconds prints 1.20.
            if (engine != realTimes_.end() && floor != realTimes_.end() && floor->second > 0) {
                std::printf("Round trip, engine / blocking GET: %.2f (target <= 1.2)\n",
                            engine->second / floor->second);
                return;
            }
        }
    }

private:
    // Keyed by full run name, in each benchmark's own unit: the ratio is right only while both
    // round trips are registered with the same unit.
    std::map<std::string, double> realTimes_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
