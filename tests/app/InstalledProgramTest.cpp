// The installed program on its own: `cmake --install` into a temporary prefix, the build tree's
// resources hidden, and a generated page recognized by the installed program.

#include "../support/ProgramRun.h"
#include "TestPages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Outcome = ProgramRun;

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& environment) {
    return runProgram(program, arguments, {}, environment, 300000);
}
// Renames the build tree's resource folder for the scope's duration.
class HiddenFolder {
public:
    explicit HiddenFolder(const QString& path)
        : m_path(path), m_hidden(path + QStringLiteral(".hidden-by-install-test")) {
        // A failed rename is only recorded, so the caller has to check moved() before relying on
        // the folder being hidden.
        m_moved = QDir().rename(m_path, m_hidden);
    }
    // Also runs when an assertion returns early from the test, so the build tree gets its folder
    // back. Without a rename there is nothing to undo.
    ~HiddenFolder() {
        if (m_moved)
            QDir().rename(m_hidden, m_path);
    }
    bool moved() const { return m_moved; }

private:
    QString m_path;
    QString m_hidden;
    bool m_moved = false;
};

TEST(InstalledProgram, FindsItsOwnResourcesWithoutTheBuildTree) {
    TestPages::ensureGuiApplication();
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value inherited from the caller's shell would otherwise reach the installed program
    // through this environment.
    environment.remove(QStringLiteral("TRALUCENT_RESOURCES"));
    const Outcome install =
        run(QStringLiteral(CMAKE_COMMAND),
            {"--install", QStringLiteral(BUILD_DIR), "--prefix", prefix.path()}, environment);
    // Fatal, because the steps below need the installed files.
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();

    const QString program = prefix.filePath(QStringLiteral("bin/tralucent"));
    ASSERT_TRUE(QFileInfo(program).isExecutable());
    for (const char* script : {"translation-service", "apy-loopback"}) {
        EXPECT_TRUE(
            QFileInfo(prefix.filePath(QStringLiteral("libexec/tralucent/") + QLatin1String(script)))
                .isExecutable())
            << script;
    }

    const TestPages::Page page = TestPages::pages().front();
    const QString photo = prefix.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(TestPages::render(page).save(photo));
    const QRect frame = TestPages::framedRect(page);
    const QString rect = QStringLiteral("%1,%2,%3,%4")
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height());

    QTemporaryDir documents;
    // Set after the install step, so only the recognizing run gets this empty folder.
    environment.insert(QStringLiteral("TRALUCENT_DOCUMENTS"), documents.path());
    // Hidden once the install has run and before the program starts, so the program cannot read
    // resources from the build tree.
    HiddenFolder hidden(QStringLiteral(BUILD_DIR "/resources"));
    ASSERT_TRUE(hidden.moved());
    const Outcome recognized =
        run(program, {"recognize", photo, "--ocr", page.ocrCode, "--rect", rect}, environment);
    ASSERT_EQ(recognized.exitCode, 0) << recognized.err.toStdString();
    // Recognition need not be perfect: a rate of 0.15 passes, which is 15 wrong characters in a
    // text of 100.
    EXPECT_LE(TestPages::characterErrorRate(page.text, recognized.out), 0.15)
        << recognized.out.toStdString();
}

} // namespace
