/*
 * Finds receipt photos on disk and scores recognised text against their ground truth. The folder
 * is settled first, then each complete trio of metadata, image and text in it becomes a case.
 * Scoring normalises both texts before measuring how far apart they are. A missing folder travels
 * through as an empty path and ends as an empty list, so a caller needs no separate check.
 */
#include "SharedPhotos.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace SharedPhotos {

namespace {

QString normalised(const QString& text, bool caseInsensitive) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    const QString joined = lines.join(QLatin1Char('\n'));
    return caseInsensitive ? joined.toCaseFolded() : joined;
}

// Levenshtein distance with two rows instead of a full table: previous[j] is the cost of turning
// the first i - 1 elements of a into the first j of b. It serves a QString by character and a
// QStringList by word.
template <typename Sequence> int editDistance(const Sequence& a, const Sequence& b) {
    std::vector<int> previous(size_t(b.size()) + 1);
    std::vector<int> current(previous.size());
    for (size_t j = 0; j < previous.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        // The finished row moves into previous, so the answer is its last entry. With an empty a
        // the loop never runs and that entry is the length of b.
        std::swap(previous, current);
    }
    return previous.back();
}

QString readText(const QString& path) {
    QFile file(path);
    // An unreadable file counts as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString folder(const QString& given, const QString& sourceDir) {
    QString path = given;
    if (path.isEmpty())
        path = qEnvironmentVariable("TRALUCENT_PHOTOS");
    if (path.isEmpty())
        path = QDir(sourceDir).filePath(QStringLiteral("../shared/photos"));
    path = QDir::cleanPath(path);
    return QDir(path).exists(QStringLiteral("receipts")) ? path : QString();
}

std::vector<Case> receipts(const QString& folder) {
    std::vector<Case> cases;
    if (folder.isEmpty())
        return cases;
    const QDir dir(QDir(folder).filePath(QStringLiteral("receipts")));
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        Case c;
        // Takes off ".json", so r011.json gives the id r011.
        c.id = name.chopped(5);
        c.imagePath = dir.filePath(c.id + QStringLiteral(".jpg"));
        if (!QFile::exists(c.imagePath) || !QFile::exists(dir.filePath(c.id + ".txt")))
            continue;
        const QJsonObject meta =
            QJsonDocument::fromJson(readText(dir.filePath(name)).toUtf8()).object();
        const QJsonArray rect = meta.value(QStringLiteral("rect")).toArray();
        // Broken JSON gives an empty object and so an empty array, which drops the case here too.
        if (rect.size() != 4)
            continue;
        c.rect = QRect(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
        c.ocrCode = meta.value(QStringLiteral("ocr")).toString(QStringLiteral("eng"));
        c.caseInsensitive = meta.value(QStringLiteral("case_insensitive")).toBool();
        c.truth = readText(dir.filePath(c.id + ".txt"));
        cases.push_back(c);
    }
    return cases;
}

std::vector<Case> receipts() {
    return receipts(folder(QString(), QStringLiteral(TRALUCENT_SOURCE_DIR)));
}

Rates rates(const QString& truth, const QString& output, bool caseInsensitive) {
    const QString t = normalised(truth, caseInsensitive);
    const QString o = normalised(output, caseInsensitive);
    const QStringList tw = t.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QStringList ow = o.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    Rates r;
    // The floor of 1 avoids dividing by zero: an empty truth against "abc" gives 3, so rates can
    // exceed 1. For "a b" read as "a c" the character rate is 1/3 and the word rate 1/2.
    r.cer = double(editDistance(t, o)) / double(std::max<qsizetype>(1, t.size()));
    r.wer = double(editDistance(tw, ow)) / double(std::max<qsizetype>(1, tw.size()));
    return r;
}

} // namespace SharedPhotos
