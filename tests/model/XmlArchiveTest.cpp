// The XML form of the archive, hostile or ordinary, reads as its binary form does.
#include "ModelTestSupport.h"
#include "model/Archive.h"
#include "storage/PropertyList.h"

namespace {

// XML property lists have no type for the references of a keyed archive, so they are written as a
// dictionary with the one key CF$UID. The index is a position in the $objects array.
QByteArray reference(int index) {
    return "<dict><key>CF$UID</key><integer>" + QByteArray::number(index) + "</integer></dict>";
}

// One job in the XML form of a keyed archive, its record holding `extraKeys` more keys, all with
// the same hash in libplist's dictionaries: "Xa" and "Y@" add the same to that hash.
QByteArray xmlArchive(int extraKeys) {
    QByteArray extra;
    // One key takes 52 bytes: 5 and 13 of markup around 34 characters. 64 is therefore enough for
    // each.
    extra.reserve(extraKeys * 64);
    for (int key = 0; key < extraKeys; ++key) {
        extra += "<key>";
        // 17 pairs give 131072 different keys, enough for 80000, all of the same length. Key 1 is
        // "Xa" followed by sixteen "Y@". In a hash that multiplies by 33 per character the pairs
        // agree: 88 * 33 + 97 and 89 * 33 + 64 are both 3001.
        for (int bit = 0; bit < 17; ++bit)
            extra += (key >> bit) & 1 ? "Xa" : "Y@";
        extra += "</key><true/>";
    }
    // The references count on the order of $objects: 0 is $null, 1 the array, 2 its class, 3 the
    // record, 4 the record's class and 5 the text. Adding an object in between shifts them. Status
    // stands twice in the record, first 2 and then 1.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>$archiver</key><string>NSKeyedArchiver</string>"
           "<key>$version</key><integer>100000</integer>"
           "<key>$top</key><dict><key>Memories</key>" +
           reference(1) +
           "</dict><key>$objects</key><array><string>$null</string>"
           "<dict><key>NS.objects</key><array>" +
           reference(3) + "</array><key>$class</key>" + reference(2) +
           "</dict><dict><key>$classes</key><array><string>NSMutableArray</string>"
           "<string>NSArray</string><string>NSObject</string></array><key>$classname</key>"
           "<string>NSMutableArray</string></dict><dict>" +
           extra + "<key>Status</key><integer>2</integer><key>OriginalText</key>" + reference(5) +
           "<key>Status</key><integer>1</integer><key>$class</key>" + reference(4) +
           "</dict><dict><key>$classes</key><array><string>TranslateJob</string>"
           "<string>NSObject</string></array><key>$classname</key><string>TranslateJob</string>"
           "</dict><string>Buenos d&#237;as &amp; adi&#243;s</string></array></dict></plist>\n";
}

class XmlArchiveTest : public DocumentsTest {};

TEST_F(XmlArchiveTest, ARecordOfManyKeysWithOneHashReadsInOnePass) {
    // None gives the plain case. With 80000, comparing each key with the ones before it would take
    // about 3.2 billion comparisons.
    for (const int extraKeys : {0, 80000}) {
        SCOPED_TRACE(extraKeys);
        QString error;
        const auto jobs = Archive::decodeJobs(xmlArchive(extraKeys), &error);
        ASSERT_TRUE(jobs) << error.toStdString();
        ASSERT_EQ(jobs->size(), 1u);
        EXPECT_EQ(jobs->front()->originalText(), QStringLiteral("Buenos d\u00edas & adi\u00f3s"));
        EXPECT_EQ(jobs->front()->status(), 1) << "a key given twice keeps its last value";
    }
}

TEST_F(XmlArchiveTest, OurArchiveInTheXmlFormReadsAsTheBinaryForm) {
    Archive::Jobs jobs;
    for (int index = 0; index < 3; ++index) {
        // The text holds characters that XML must escape, so a slip in writing or reading them
        // would show.
        auto job = TranslateJob::create(QStringLiteral("texto %1 <&>").arg(index), {"es", "en"});
        job->setStatus(index == 1 ? 1 : 2);
        // The middle job gets no translation, so that a null text is compared as well.
        if (index != 1)
            job->setTranslatedText(QStringLiteral("text %1").arg(index));
        jobs.push_back(job);
    }
    const QByteArray binary = Archive::encodeJobs(jobs);
    PropertyList::Node root = PropertyList::parse(binary);
    ASSERT_TRUE(root);
    // Writes the tree parsed from the binary archive as XML, so both forms hold the same data.
    const QByteArray xml = PropertyList::serialize(root.get(), PropertyList::Format::Xml);
    ASSERT_TRUE(xml.startsWith("<?xml"));
    const auto fromXml = Archive::decodeJobs(xml);
    const auto fromBinary = Archive::decodeJobs(binary);
    ASSERT_TRUE(fromXml && fromBinary);
    ASSERT_EQ(fromXml->size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto& a = (*fromXml)[index];
        const auto& b = (*fromBinary)[index];
        EXPECT_EQ(a->originalText(), b->originalText());
        EXPECT_EQ(a->translatedText(), b->translatedText());
        // Needed beside the comparison above, since a null QString equals an empty one.
        EXPECT_EQ(a->translatedText().isNull(), b->translatedText().isNull());
        EXPECT_EQ(a->status(), b->status());
        EXPECT_EQ(a->date(), b->date());
        EXPECT_EQ(a->sourceLanguageId(), b->sourceLanguageId());
    }
}

} // namespace
