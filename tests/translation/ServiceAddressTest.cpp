// Where translations go by default: the person's own service's socket, never whatever listens on
// a port; a socket is trusted with a text only in a folder of this user alone.
#include "translation/ServiceAddress.h"
#include "LocalHttpServer.h"
#include "platform/Log.h"
#include "translation/TranslationClient.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000; // every wait is bounded

const QByteArray kTranslation =
    R"({"responseData": {"translatedText": "The house"}, "responseStatus": 200})";

// Sets environment variables for one test and puts them back after it.
class Environment {
public:
    void set(const char* name, const QByteArray& value) {
        // Has to come before the change, since it saves the value the variable has now.
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            // A variable that was not set is removed again rather than set to empty, because the
            // two are different states.
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

private:
    void remember(const char* name) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                  : std::nullopt);
    }
    // Names are kept as bare pointers, so they must outlive this object; string literals do.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

struct Outcome {
    std::optional<QString> text;
    int failures = 0;
    int calls = 0;
};

// Translates one fixed text and returns how it ended. The client is told no address, so the
// environment decides where the text goes and must be set up before the call.
Outcome translate() {
    TranslationClient client(QStringLiteral("es"), QStringLiteral("en"));
    Outcome outcome;
    QObject::connect(&client, &TranslationClient::finished,
                     [&](const std::optional<QString>& text) {
                         outcome.text = text;
                         ++outcome.calls;
                     });
    // A failure also counts as a call, so the wait below ends either way.
    QObject::connect(&client, &TranslationClient::failed, [&] {
        ++outcome.failures;
        ++outcome.calls;
    });
    client.startTranslatingText(QStringLiteral("mi contraseña"));
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // after a timeout the outcome comes back with zero calls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.calls > 0; }, kWaitMs));
    return outcome;
}

// The service's own runtime variable comes first, then a folder below XDG_RUNTIME_DIR, and last a
// folder in /tmp.
TEST(ServiceAddress, TheDefaultIsTheOwnServicesSocketInTheRuntimeFolder) {
    QTemporaryDir runtime;
    // The user id is part of the folder name in /tmp, which keeps the folders of different users
    // apart there.
    const QByteArray uid = QByteArray::number(::getuid());
    struct Case {
        const char* name;
        std::optional<QByteArray> serviceRuntime;
        std::optional<QByteArray> xdgRuntime;
        QString socket;
    };
    // Never created: a runtime folder that is named but does not exist must lead to /tmp, just
    // like an unset one.
    const QString missing = runtime.filePath(QStringLiteral("missing"));
    for (const Case& c : {
             // Both variables are set here to show which one wins, and the slash at the end of
             // "/srv/x/" must not be doubled in the result.
             Case{"ServiceRuntime", QByteArray("/srv/x/"), QFile::encodeName(runtime.path()),
                  QStringLiteral("/srv/x/service.sock")},
             Case{"XdgRuntime", std::nullopt, QFile::encodeName(runtime.path()),
                  runtime.filePath(QStringLiteral("tralucent-translation/service.sock"))},
             Case{"NoXdgRuntime", std::nullopt, std::nullopt,
                  QStringLiteral("/tmp/tralucent-translation-%1/service.sock").arg(uid)},
             Case{"XdgRuntimeMissing", std::nullopt, QFile::encodeName(missing),
                  QStringLiteral("/tmp/tralucent-translation-%1/service.sock").arg(uid)},
         }) {
        SCOPED_TRACE(c.name);
        // Made anew in each round, so every case starts from the test's original environment and
        // not from the previous case's.
        Environment environment;
        environment.unset("TRALUCENT_SERVICE_HOST");
        if (c.serviceRuntime)
            environment.set("TRALUCENT_TRANSLATION_RUNTIME", *c.serviceRuntime);
        else
            environment.unset("TRALUCENT_TRANSLATION_RUNTIME");
        if (c.xdgRuntime)
            environment.set("XDG_RUNTIME_DIR", *c.xdgRuntime);
        else
            environment.unset("XDG_RUNTIME_DIR");
        EXPECT_TRUE(ServiceAddress::isOwnService());
        EXPECT_EQ(ServiceAddress::current(), c.socket);
    }
}

TEST(ServiceAddress, AHostSetByThePersonIsUsedAsGiven) {
    // A port, a plain host name and a socket path: each comes back unchanged, and none counts as
    // the own service, not even the socket.
    for (const char* host : {"127.0.0.1:8720", "translate.example.org", "/srv/shared.sock"}) {
        Environment environment;
        environment.set("TRALUCENT_SERVICE_HOST", host);
        EXPECT_FALSE(ServiceAddress::isOwnService());
        EXPECT_EQ(ServiceAddress::current(), QString::fromLatin1(host));
    }
    EXPECT_EQ(ServiceAddress::urlBase(QStringLiteral("127.0.0.1:8720")), "http://127.0.0.1:8720");
    // The socket path stands where a URL has its host, so its slashes become %2F and its space
    // %20; a bare slash would end the host part.
    EXPECT_EQ(ServiceAddress::urlBase(QStringLiteral("/run/a b/service.sock")),
              "http+unix://%2Frun%2Fa%20b%2Fservice.sock");
}

// Another user listening on the port the service once used receives nothing; the text goes to
// the person's own service.
TEST(ServiceAddress, AListenerOnTheOldPortGetsNoText) {
    QTemporaryDir runtime;
    Environment environment;
    environment.unset("TRALUCENT_SERVICE_HOST");
    // The temporary folder is open to its owner only, so the socket in it passes the check that
    // FolderCases tests.
    environment.set("TRALUCENT_TRANSLATION_RUNTIME", QFile::encodeName(runtime.path()));
    LocalHttpServer own(runtime.filePath(QStringLiteral("service.sock")));
    own.setAnswer(LocalHttpServer::Answer::http(200, kTranslation));
    // The old default host, 127.0.0.1:8720, as another user's listener.
    QTcpServer oldPort;
    // The test needs exactly this port, so when another program holds it the test is skipped
    // instead of failed.
    if (!oldPort.listen(QHostAddress::LocalHost, 8720))
        GTEST_SKIP() << "port 8720 is in use here";
    QList<QByteArray> heard;
    // Accepts connections and keeps whatever they send, without answering. It runs while
    // translate() waits, on the same event loop.
    QObject::connect(&oldPort, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = oldPort.nextPendingConnection())
            QObject::connect(socket, &QTcpSocket::readyRead,
                             [&heard, socket] { heard.append(socket->readAll()); });
    });
    const Outcome outcome = translate();
    EXPECT_EQ(outcome.text, QStringLiteral("The house"));
    EXPECT_EQ(own.requests().size(), 1);
    // If anything arrived, the message shows the bytes that were sent to the wrong listener.
    EXPECT_TRUE(heard.isEmpty()) << heard.join().toStdString();
}

struct FolderCase {
    const char* name;
    mode_t folderMode;
    bool throughLink;
    bool trusted;
};

class FolderCases : public testing::TestWithParam<FolderCase> {};

// A socket of someone who may enter the folder, or a folder reached through a link, is not the
// person's own: nothing is sent there.
TEST_P(FolderCases, ATextGoesOnlyToASocketInAFolderOfThisUserAlone) {
    const FolderCase& c = GetParam();
    QTemporaryDir base;
    const QString folder = base.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Set with chmod because the mode a new folder gets depends on the process's umask, while
    // chmod applies the bits exactly.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
    // Listens in the real folder even when the link is used, so a text sent through the link would
    // arrive here and be counted.
    LocalHttpServer server(folder + QStringLiteral("/service.sock"));
    server.setAnswer(LocalHttpServer::Answer::http(200, kTranslation));
    QString used = folder;
    if (c.throughLink) {
        used = base.filePath(QStringLiteral("link"));
        ASSERT_TRUE(QFile::link(folder, used));
    }
    Environment environment;
    environment.unset("TRALUCENT_SERVICE_HOST");
    environment.set("TRALUCENT_TRANSLATION_RUNTIME", QFile::encodeName(used));
    std::string log;
    Log::setHandler([&](std::string_view text) { log += text; });
    const Outcome outcome = translate();
    Log::setHandler({});
    // Looks at the receiving end: a refusal has to come before anything is sent, not after the
    // request.
    EXPECT_EQ(server.requests().size(), c.trusted ? 1 : 0);
    // A refused socket ends the translation with the failed signal, so the caller is not left
    // waiting.
    EXPECT_EQ(outcome.failures, c.trusted ? 0 : 1);
    // Checks both directions: the message must be logged when the folder is refused and must be
    // absent when it is accepted.
    EXPECT_EQ(log.find("not using the translation service") != std::string::npos, !c.trusted)
        << log;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// The last digit is for others and the one before it for the group, where 1 allows entering and 2
// writing: 0710 lets the group enter, 0703 lets others enter and write. The link case keeps 0700,
// so the link alone causes its refusal.
INSTANTIATE_TEST_SUITE_P(Folders, FolderCases,
                         testing::Values(FolderCase{"OwnerOnly", 0700, false, true},
                                         FolderCase{"GroupMayEnter", 0710, false, false},
                                         FolderCase{"OthersMayEnter", 0701, false, false},
                                         FolderCase{"OthersMayWrite", 0703, false, false},
                                         FolderCase{"ThroughALink", 0700, true, false}),
                         [](const testing::TestParamInfo<FolderCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ServiceAddress, OnlyASocketOfThisUserIsTrusted) {
    QTemporaryDir runtime;
    const QString path = runtime.filePath(QStringLiteral("service.sock"));
    // An empty result means no objection. A missing socket is not refused, since there is nothing
    // at the path yet to distrust.
    EXPECT_EQ(ServiceAddress::refusalForSocket(path), std::nullopt) << "nothing there yet";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The file belongs to this user and lies in an owner-only folder, so it is refused for not
    // being a socket.
    EXPECT_NE(ServiceAddress::refusalForSocket(path), std::nullopt) << "a plain file";
}

} // namespace
