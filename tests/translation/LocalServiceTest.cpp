// The local service started on demand, with stand-in scripts in place of the installed
// translation-service (the package's end-to-end test runs the real one).
#include "translation/LocalService.h"
#include "LocalHttpServer.h"
#include "platform/BuildDefaults.h"
#include "platform/Log.h"
#include "translation/TranslationClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kWaitMs = 10000; // every wait is bounded

// A program folder with an installed script beside it, as the package lays them out.
class Installation {
public:
    explicit Installation(const QByteArray& scriptBody) {
        // cleanPath resolves any ".." in the joined path, so that tests can compare it as a string
        // with the script that setupFor finds.
        script = QDir::cleanPath(bin() + QLatin1Char('/') +
                                 QLatin1String(TRALUCENT_SERVICE_FROM_BINARY));
        QDir().mkpath(bin());
        QDir().mkpath(QFileInfo(script).path());
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        // The arguments are logged before the body runs, one line for each start, so a start is
        // counted even when the body fails.
        file.write("#!/bin/sh\necho \"$@\" >> \"$0.calls\"\n" + scriptBody);
        file.close();
        // The script is started as a program, so it needs the execute bit that a newly written
        // file lacks.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString bin() const { return root.filePath(QStringLiteral("usr/bin")); }
    QStringList calls() const {
        QFile file(script + QStringLiteral(".calls"));
        // The file appears with the first start, so failing to open it means that there were no
        // calls yet.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    LocalService::Setup setup(const QString& host) const {
        // The 90 seconds come back in the script's arguments as "--idle-stop 90".
        return {script, host, std::chrono::seconds(90)};
    }

    QTemporaryDir root;
    QString script;
};

// Returns nothing if no outcome came within kWaitMs; that equals neither true nor false, so a
// caller's comparison fails too.
std::optional<bool> waitForOutcome(LocalService& service) {
    std::optional<bool> outcome;
    service.whenAvailable([&](bool available) { outcome = available; });
    // The callback has to come later from the event loop, so that a caller can finish its own work
    // before it is called back.
    EXPECT_FALSE(outcome.has_value()) << "answered inside whenAvailable";
    QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs);
    return outcome;
}

struct SetupCase {
    const char* name;
    bool installed;
    bool executable;
    bool hostSetByPerson;
    const char* host;
    bool starts;
};

class SetupCases : public testing::TestWithParam<SetupCase> {};

// A setup is given only when the script is there and executable, the host was not set by the
// person, and the host is a socket path.
TEST_P(SetupCases, OnlyAnInstalledProgramStartsItsOwnSocketsService) {
    const SetupCase& c = GetParam();
    Installation installation("exit 0\n");
    if (!c.executable)
        QFile::setPermissions(installation.script, QFile::ReadOwner | QFile::WriteOwner);
    QTemporaryDir elsewhere;
    // The script exists in both cases; without an installation, the search begins at an unrelated
    // empty folder and must not find it.
    const QString folder = c.installed ? installation.bin() : elsewhere.path();
    const auto setup =
        LocalService::setupFor(folder, c.hostSetByPerson, QString::fromLatin1(c.host));
    ASSERT_EQ(setup.has_value(), c.starts);
    if (setup) {
        EXPECT_EQ(setup->script, installation.script);
        EXPECT_EQ(setup->host, QString::fromLatin1(c.host));
        EXPECT_EQ(setup->idleStop, LocalService::standardIdleStop);
    }
}

constexpr const char* kOwnSocket = "/run/user/1000/tralucent-translation/service.sock";

// Each case after the first changes one input of the first, so a failing case points at the
// condition that was not kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCases,
    testing::Values(SetupCase{"OwnSocket", true, true, false, kOwnSocket, true},
                    SetupCase{"HostSetByThePerson", true, true, true, kOwnSocket, false},
                    // Whoever listens on a port is not the person's own service.
                    SetupCase{"TcpPort", true, true, false, "127.0.0.1:8720", false},
                    SetupCase{"Localhost", true, true, false, "localhost:8720", false},
                    SetupCase{"ScriptNotExecutable", true, false, false, kOwnSocket, false},
                    SetupCase{"BuildTreeProgram", false, true, false, kOwnSocket, false}),
    [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

// A runtime folder of this user alone, as the service script makes it.
struct RuntimeFolder {
    // QTemporaryDir makes its folder with access for the owner only.
    QTemporaryDir folder;
    QString socket() const { return folder.filePath(QStringLiteral("service.sock")); }
};

// The script would fail if it were started, so a needless start would show in the recorded calls.
TEST(LocalService, AnsweringServiceIsUsedWithoutStartingAnything) {
    RuntimeFolder runtime;
    LocalHttpServer server(runtime.socket());
    Installation installation("exit 1\n");
    LocalService service(installation.setup(runtime.socket()));
    EXPECT_EQ(waitForOutcome(service), true);
    EXPECT_TRUE(installation.calls().isEmpty());
    EXPECT_EQ(service.host(), runtime.socket());
}

TEST(LocalService, StartsTheServiceWhenNothingAnswers) {
    RuntimeFolder runtime;
    // The half second gives the test time to bring up its server before the script prints the
    // path. The word on stderr must not be taken for the address, which is read from stdout.
    Installation installation("sleep 0.5\necho starting >&2\necho " +
                              QFile::encodeName(runtime.socket()) + "\n");
    LocalService service(installation.setup(runtime.socket()));
    std::optional<bool> outcome;
    service.whenAvailable([&](bool available) { outcome = available; });
    // The script runs: the service comes up where it was looked for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installation.calls().isEmpty(); }, kWaitMs));
    // Created only now, so that the first look at the socket finds nothing and a start is needed.
    LocalHttpServer server(runtime.socket());
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs));
    EXPECT_EQ(outcome, true);
    // One entry means one start, and its text is the whole argument line.
    EXPECT_EQ(installation.calls(), QStringList{QStringLiteral("start --idle-stop 90")});
    // Running now: the next translation finds it without another start.
    EXPECT_EQ(waitForOutcome(service), true);
    EXPECT_EQ(installation.calls().size(), 1);
}

TEST(LocalService, AStartedScriptNamingAnotherPlaceIsNotUsed) {
    std::string log;
    Log::setHandler([&](std::string_view text) { log += text; });
    RuntimeFolder runtime;
    // A TCP address, the right path with one letter too many, and a socket in another folder: the
    // second shows that a matching beginning is not enough.
    for (const QByteArray& printed :
         {QByteArray("127.0.0.1:8720"), QFile::encodeName(runtime.socket()) + "x",
          QByteArray("/tmp/elsewhere/service.sock")}) {
        SCOPED_TRACE(printed.toStdString());
        Installation installation("echo " + printed + "\n");
        LocalService service(installation.setup(runtime.socket()));
        EXPECT_EQ(waitForOutcome(service), false);
        // What the script prints never replaces the host from the setup.
        EXPECT_EQ(service.host(), runtime.socket());
    }
    // The handler refers to the local `log`, so it is taken away before that string goes out of
    // scope.
    Log::setHandler({});
    EXPECT_NE(log.find("not using it"), std::string::npos) << log;
}

TEST(LocalService, EscapeCodesOfTheScriptAreNotRelayedRaw) {
    std::string log;
    Log::setHandler([&](std::string_view text) { log += text; });
    RuntimeFolder runtime;
    // The doubled backslashes reach the shell as "\033" and "\007", and its printf turns them into
    // real escape and bell bytes on stderr.
    Installation installation("printf 'nginx \\033[2J\\033]0;owned\\007failed\\nsecond line\\n' "
                              ">&2\nexit 1\n");
    LocalService service(installation.setup(runtime.socket()));
    EXPECT_EQ(waitForOutcome(service), false);
    Log::setHandler({});
    EXPECT_EQ(log.find('\033'), std::string::npos) << log;
    EXPECT_EQ(log.find('\007'), std::string::npos) << log;
    // Control bytes are logged as readable text, escape as "\x1b" and bell as "\x07", while the
    // line break between the two lines stays a line break.
    EXPECT_NE(log.find("nginx \\x1b[2J\\x1b]0;owned\\x07failed\nsecond line"), std::string::npos)
        << log;
}

TEST(LocalService, EveryoneWaitingGetsTheOneStartsOutcome) {
    RuntimeFolder runtime;
    Installation installation("sleep 1\nexit 1\n");
    LocalService service(installation.setup(runtime.socket()));
    std::vector<bool> outcomes;
    // No event is handled between the three calls, so all of them are waiting before the start can
    // have an outcome.
    for (int i = 0; i < 3; ++i)
        service.whenAvailable([&](bool available) { outcomes.push_back(available); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, kWaitMs));
    EXPECT_EQ(outcomes, std::vector<bool>(3, false));
    // Three callers, but a single line in the script's record: they shared one start.
    EXPECT_EQ(installation.calls().size(), 1);
}

// What a client signalled.
struct Recorder : QObject {
    void listenTo(TranslationClient& client) {
        // With `this` as context, the connections end with the recorder, and no signal reaches a
        // destroyed one.
        connect(&client, &TranslationClient::finished, this,
                [this](const std::optional<QString>& result) {
                    text = result;
                    // Both signals count here, so a translation that ends twice, or both finishes
                    // and fails, shows as more than one call.
                    ++calls;
                });
        connect(&client, &TranslationClient::failed, this, [this] {
            ++errors;
            ++calls;
        });
    }
    std::optional<QString> text;
    int errors = 0;
    int calls = 0;
};

TEST(LocalService, ATranslationWaitsForTheStartAndFailsAsALostConnectionWhenItCannot) {
    std::string log;
    Log::setHandler([&](std::string_view text) { log += text; });
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "starts" : "cannot start");
        RuntimeFolder runtime;
        // The script's stand-in prints the socket; the server comes up there once it ran.
        Installation installation(starts ? "echo " + QFile::encodeName(runtime.socket()) + "\n"
                                         : "echo 'nginx is not installed' >&2\nexit 1\n");
        std::unique_ptr<LocalHttpServer> server;
        LocalService service(installation.setup(runtime.socket()));
        Recorder recorder;
        // Made after the service it is given a pointer to, so it is destroyed before that service.
        auto engine =
            std::make_unique<TranslationClient>(QStringLiteral("es"), QStringLiteral("en"));
        engine->setLocalService(&service);
        recorder.listenTo(*engine);
        engine->startTranslatingText(QStringLiteral("La casa"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !installation.calls().isEmpty(); }, kWaitMs));
        // The server comes up in the failing round as well; otherwise a request sent in spite of
        // the failed start would go unnoticed.
        server = std::make_unique<LocalHttpServer>(runtime.socket());
        server->setAnswer(LocalHttpServer::Answer::http(
            200, R"({"responseData": {"translatedText": "The house"}, "responseStatus": 200})"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls > 0; }, kWaitMs));
        // The wait above ends at the first signal; this pause leaves time for a wrong second one
        // to arrive before the count is checked.
        QTest::qWait(100);
        EXPECT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.errors, starts ? 0 : 1);
        EXPECT_EQ(recorder.text,
                  starts ? std::optional<QString>(QStringLiteral("The house")) : std::nullopt);
        // After a failed start the text must not be sent, even though a server is listening at the
        // socket by now.
        EXPECT_EQ(server->requests().size(), starts ? 1 : 0);
    }
    Log::setHandler({});
    EXPECT_NE(log.find("nginx is not installed"), std::string::npos) << log;
}

TEST(LocalService, AnAbortedTranslationIsNotAnsweredAfterTheStart) {
    RuntimeFolder runtime;
    LocalHttpServer server(runtime.socket());
    // Answering already: the start is not needed, and the abort comes before the request.
    Installation installation("exit 1\n");
    LocalService service(installation.setup(runtime.socket()));
    Recorder recorder;
    auto engine = std::make_unique<TranslationClient>(QStringLiteral("es"), QStringLiteral("en"));
    engine->setLocalService(&service);
    recorder.listenTo(*engine);
    engine->startTranslatingText(QStringLiteral("La casa"));
    // No event is handled between the start and the abort, so the service's outcome can only
    // arrive after the abort.
    engine->abort();
    // This asks after the engine did, so its outcome shows that the service's check is over; the
    // pause that follows gives a stray request time to reach the server.
    EXPECT_EQ(waitForOutcome(service), true);
    QTest::qWait(200);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The whole translation's time limit counts the wait for the start: a start slower than the
// limit ends the translation at the limit, not after the start.
TEST(LocalService, TheTranslationsDeadlineCountsTheWaitForTheStart) {
    RuntimeFolder runtime;
    // Four seconds is longer than both the 300 ms limit and the 2500 ms wait below, so only the
    // limit can end the translation in time.
    Installation installation("sleep 4\necho " + QFile::encodeName(runtime.socket()) + "\n");
    LocalService service(installation.setup(runtime.socket()));
    Recorder recorder;
    TranslationClient engine(QStringLiteral("es"), QStringLiteral("en"));
    engine.setTotalTimeout(std::chrono::milliseconds(300));
    engine.setLocalService(&service);
    recorder.listenTo(engine);
    engine.startTranslatingText(QStringLiteral("La casa"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls > 0; }, 2500))
        << "still waiting for the start";
    // Reaching the limit is reported as a failure, the same way as a lost connection.
    EXPECT_EQ(recorder.errors, 1);
}

} // namespace
