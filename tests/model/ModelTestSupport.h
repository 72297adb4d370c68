#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../support/HeldInstance.h"
#include "platform/Log.h"
#include "storage/BinaryPropertyListWriter.h"

#include <string>
#include <vector>

// A Documents folder of the test's own, and the log lines written meanwhile.
class DocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        qputenv("TRALUCENT_DOCUMENTS", documents.path().toUtf8());
        Log::setHandler([this](std::string_view text) { logged += text; });
    }
    void TearDown() override {
        Log::setHandler({});
        qunsetenv("TRALUCENT_DOCUMENTS");
    }

    QString documentPath(const QString& name) const { return documents.filePath(name); }

    void writeDocument(const QString& name, const QByteArray& contents) {
        QFile file(documentPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QByteArray readDocument(const QString& name) const {
        QFile file(documentPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir documents;
    std::string logged;
};

// An XML property list nested `levels` deep (200,000 levels are about 3 MB), with its root a
// dictionary so that it reaches the dictionary readers.
inline QByteArray deeplyNestedPlist(int levels = 200000) {
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>k</key>";
    xml.reserve(levels * 16 + 100);
    for (int level = 0; level < levels; ++level)
        xml += "<array>";
    for (int level = 0; level < levels; ++level)
        xml += "</array>";
    xml += "</dict></plist>\n";
    return xml;
}

// A binary property list of about 200 bytes whose root dictionary holds under `key` an array of
// 16 references to one array, and so on `levels` deep: built as a tree, six levels are about
// 17.9 million values.
inline QByteArray sharedReferencePlist(const QString& key, int levels = 6) {
    using Ref = BinaryPropertyListWriter::Ref;
    BinaryPropertyListWriter writer;
    Ref inner = writer.addString(QStringLiteral("x"));
    for (int level = 0; level < levels; ++level)
        inner = writer.addArray(std::vector<Ref>(16, inner));
    const Ref root = writer.addDictionary();
    writer.addEntry(root, writer.addKey(key), inner);
    return writer.finish(root);
}

// A well-formed XML dictionary with the given entries and a text of `padding` characters under
// the key "Padding".
inline QByteArray paddedPlist(const QByteArray& entries, int padding) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "<key>Padding</key><string>" + QByteArray(padding, 'p') + "</string></dict></plist>\n";
}

// Files in the Documents folder that were kept aside as unreadable, for a stem ("settings").
inline QStringList keptAside(const QString& folder, const QString& stem) {
    return QDir(folder).entryList({stem + QStringLiteral("-unreadable-*.plist")}, QDir::Files);
}

// Runs a Python 3 script with arguments; its standard output, or a failed test.
inline QByteArray runPython(const QString& script, const QStringList& arguments = {}) {
    QProcess python;
    python.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished();
        ADD_FAILURE() << "python3 did not finish";
        return {};
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// A QCoreApplication for tests that turn the event loop.
inline QCoreApplication& testApplication() {
    static int argc = 1;
    static char name[] = "model_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
