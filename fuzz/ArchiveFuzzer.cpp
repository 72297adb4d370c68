// Feeds arbitrary bytes to every reader of stored files: property lists in both forms, the
// binary form read in place, and the archive of translation jobs (read, written, read again).
#include "image/Thumbnail.h"
#include "model/Archive.h"
#include "storage/BinaryPropertyList.h"
#include "storage/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Reading never makes thumbnails; this keeps the image utilities out of the fuzz build.
std::shared_ptr<Image> makeJobThumbnail(const Image&, unsigned) {
    return nullptr;
}

namespace {

void walk(const BinaryPropertyList& plist) {
    for (std::uint64_t reference = 0; reference < plist.objectCount() && reference < 4096;
         ++reference) {
        const auto object = plist.object(reference);
        for (std::uint64_t i = 0; i < object.count && i < 256; ++i) {
            plist.object(plist.element(object, i));
            plist.object(plist.key(object, i));
            plist.object(plist.value(object, i));
        }
        plist.valueForKey(object, "$class");
        plist.stringValue(object);
        plist.integerValue(object);
        plist.realValue(object);
        plist.uidValue(object);
    }
}

// Texts come back whole but for NUL characters, which the writer drops.
bool sameText(const QString& before, const QString& after) {
    if (before.isNull() != after.isNull())
        return false;
    return QString(before).remove(QChar(0)) == after;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (PropertyList::Node node = PropertyList::parse(bytes))
        PropertyList::toVariant(node.get());

    BinaryPropertyList plist;
    if (plist.open(bytes))
        walk(plist);

    QString error;
    const auto jobs = Archive::decodeJobs(bytes, &error);
    if (jobs) {
        // What was read must write and read back whole.
        const auto again = Archive::decodeJobs(Archive::encodeJobs(*jobs), &error);
        if (!again || again->size() != jobs->size()) {
            std::fprintf(stderr, "archive did not read back: %s\n", qPrintable(error));
            std::abort();
        }
        for (size_t i = 0; i < jobs->size(); ++i) {
            const TranslateJob& a = *(*jobs)[i];
            const TranslateJob& b = *(*again)[i];
            if (a.uid() != b.uid() || a.status() != b.status() || a.date() != b.date() ||
                !sameText(a.sourceLanguageId(), b.sourceLanguageId()) ||
                !sameText(a.targetLanguageId(), b.targetLanguageId()) ||
                !sameText(a.originalText(), b.originalText()) ||
                !sameText(a.translatedText(), b.translatedText())) {
                std::fprintf(stderr, "job %zu changed on the way back\n", i);
                std::abort();
            }
        }
    }
    return 0;
}
