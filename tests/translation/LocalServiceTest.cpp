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
        script = QDir::cleanPath(bin() + QLatin1Char('/') +
                                 QLatin1String(TRALUCENT_SERVICE_FROM_BINARY));
        QDir().mkpath(bin());
        QDir().mkpath(QFileInfo(script).path());
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\necho \"$@\" >> \"$0.calls\"\n" + scriptBody);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString bin() const { return root.filePath(QStringLiteral("usr/bin")); }
    QStringList calls() const {
        QFile file(script + QStringLiteral(".calls"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    LocalService::Setup setup(const QString& host) const {
        return {script, host, std::chrono::seconds(90)};
    }

    QTemporaryDir root;
    QString script;
};

std::optional<bool> waitForOutcome(LocalService& service) {
    std::optional<bool> outcome;
    service.whenAvailable([&](bool available) { outcome = available; });
    EXPECT_FALSE(outcome.has_value()) << "answered inside whenAvailable";
    QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs);
    return outcome;
}

QString unusedHost() {
    return QStringLiteral("127.0.0.1:%1").arg(LocalHttpServer::unusedPort());
}

struct SetupCase {
    const char* name;
    bool installed;
    bool hostSetByPerson;
    const char* host;
    bool starts;
};

class SetupCases : public testing::TestWithParam<SetupCase> {};

TEST_P(SetupCases, OnlyAnInstalledProgramStartsItsOwnLocalHost) {
    const SetupCase& c = GetParam();
    Installation installation("exit 0\n");
    QTemporaryDir elsewhere;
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

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupCases,
    testing::Values(SetupCase{"BuiltInLocalHost", true, false, "127.0.0.1:8720", true},
                    SetupCase{"Localhost", true, false, "localhost:8720", true},
                    SetupCase{"HostSetByThePerson", true, true, "127.0.0.1:8720", false},
                    SetupCase{"AnotherMachine", true, false, "translate.example.org:80", false},
                    SetupCase{"NoPort", true, false, "127.0.0.1", false},
                    SetupCase{"BuildTreeProgram", false, false, "127.0.0.1:8720", false}),
    [](const testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST(LocalService, AnsweringHostIsUsedWithoutStartingAnything) {
    LocalHttpServer server;
    Installation installation("exit 1\n");
    LocalService service(installation.setup(QString::fromLatin1(server.host())));
    EXPECT_EQ(waitForOutcome(service), true);
    EXPECT_TRUE(installation.calls().isEmpty());
    EXPECT_EQ(service.host(), QString::fromLatin1(server.host()));
}

TEST(LocalService, StartsTheServiceWhenNothingAnswersAndUsesTheHostItPrints) {
    LocalHttpServer server;
    Installation installation("echo starting >&2\necho " + server.host() + "\n");
    LocalService service(installation.setup(unusedHost()));
    EXPECT_EQ(waitForOutcome(service), true);
    EXPECT_EQ(installation.calls(), QStringList{QStringLiteral("start --idle-stop 90")});
    EXPECT_EQ(service.host(), QString::fromLatin1(server.host()));
    // Running now: the next translation finds it without another start.
    EXPECT_EQ(waitForOutcome(service), true);
    EXPECT_EQ(installation.calls().size(), 1);
}

TEST(LocalService, EveryoneWaitingGetsTheOneStartsOutcome) {
    Installation installation("sleep 1\nexit 1\n");
    LocalService service(installation.setup(unusedHost()));
    std::vector<bool> outcomes;
    for (int i = 0; i < 3; ++i)
        service.whenAvailable([&](bool available) { outcomes.push_back(available); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 3; }, kWaitMs));
    EXPECT_EQ(outcomes, std::vector<bool>(3, false));
    EXPECT_EQ(installation.calls().size(), 1);
}

// What a client signalled.
struct Recorder : QObject {
    void listenTo(TranslationClient& client) {
        connect(&client, &TranslationClient::finished, this,
                [this](const std::optional<QString>& result) {
                    text = result;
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
        LocalHttpServer server;
        server.setAnswer(LocalHttpServer::Answer::http(
            200, R"({"responseData": {"translatedText": "The house"}, "responseStatus": 200})"));
        Installation installation(starts ? "echo " + server.host() + "\n"
                                         : "echo 'nginx is not installed' >&2\nexit 1\n");
        LocalService service(installation.setup(unusedHost()));
        Recorder recorder;
        auto engine =
            std::make_unique<TranslationClient>(QStringLiteral("es"), QStringLiteral("en"));
        engine->setLocalService(&service);
        recorder.listenTo(*engine);
        engine->startTranslatingText(QStringLiteral("La casa"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.calls > 0; }, kWaitMs));
        QTest::qWait(100);
        EXPECT_EQ(recorder.calls, 1);
        EXPECT_EQ(recorder.errors, starts ? 0 : 1);
        EXPECT_EQ(recorder.text,
                  starts ? std::optional<QString>(QStringLiteral("The house")) : std::nullopt);
        EXPECT_EQ(server.requests().size(), starts ? 1 : 0);
    }
    Log::setHandler({});
    EXPECT_NE(log.find("nginx is not installed"), std::string::npos) << log;
}

TEST(LocalService, AnAbortedTranslationIsNotAnsweredAfterTheStart) {
    LocalHttpServer server;
    Installation installation("sleep 0.3\necho " + server.host() + "\n");
    LocalService service(installation.setup(unusedHost()));
    Recorder recorder;
    auto engine = std::make_unique<TranslationClient>(QStringLiteral("es"), QStringLiteral("en"));
    engine->setLocalService(&service);
    recorder.listenTo(*engine);
    engine->startTranslatingText(QStringLiteral("La casa"));
    engine->abort();
    EXPECT_EQ(waitForOutcome(service), true);
    QTest::qWait(200);
    EXPECT_EQ(recorder.calls, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
