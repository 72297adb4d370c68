// Pictures as files arrive: big phone photos, files cut short, files that claim to be huge.

#include "ProgressiveJpeg.h"
#include "image/Image.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = 90) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return data;
}

// Noise compresses badly, so that a cut lands inside the picture data.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = random.generate() | 0xff000000u;
    }
    return image;
}

quint32 crc32(const char* data, int size) {
    quint32 crc = 0xffffffffu;
    for (int i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG whose header claims the given size over one tiny row: a decompression bomb.
QByteArray pngClaiming(quint32 width, quint32 height) {
    QByteArray png = encoded(QImage(1, 1, QImage::Format_RGB32), "PNG");
    const auto put = [&png](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char(value >> (24 - 8 * i));
    };
    // IHDR: length at 8, type at 12, width at 16, height at 20, its CRC at 29.
    put(16, width);
    put(20, height);
    put(29, crc32(png.constData() + 12, 17));
    return png;
}

class ImageFile : public testing::Test {
protected:
    QString write(const QString& name, const QByteArray& data) {
        QFile file(m_folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }
    QTemporaryDir m_folder;
};

TEST_F(ImageFile, AFortyEightMegapixelPhotoIsRead) {
    QImage photo(8000, 6000, QImage::Format_RGB32);
    photo.fill(Qt::white);
    {
        QPainter painter(&photo);
        painter.fillRect(1000, 1000, 3000, 2000, Qt::black);
    }
    QString error;
    const auto image = Image::fromFile(write("48mp.jpg", encoded(photo, "JPEG", 80)), &error);
    ASSERT_NE(image, nullptr) << error.toStdString();
    EXPECT_EQ(image->size(), QSize(8000, 6000));
    EXPECT_LT(qGray(image->pixels().pixel(2000, 2000)), 30);
    EXPECT_GT(qGray(image->pixels().pixel(7000, 5000)), 225);
}

TEST_F(ImageFile, BrokenAndOversizedFilesAreRefusedAndSaySo) {
    const QByteArray jpeg = encoded(noise(300, 200), "JPEG");
    const QByteArray png = encoded(noise(300, 200), "PNG");
    // A segment that holds an end-of-image marker, as an embedded thumbnail does.
    const QByteArray thumbnailLike = QByteArray("\xff\xef\x00\x06\xff\xd8\xff\xd9", 8);
    struct Case {
        const char* name;
        QByteArray data;
        const char* error; // none: the picture is read
    };
    const Case cases[] = {
        {"whole JPEG", jpeg, nullptr},
        {"whole PNG", png, nullptr},
        {"JPEG with bytes after its end", jpeg + QByteArray(100, '\0'), nullptr},
        {"JPEG with an end marker inside a segment", jpeg.left(2) + thumbnailLike + jpeg.mid(2),
         nullptr},
        {"truncated JPEG", jpeg.left(jpeg.size() * 6 / 10), "cut short"},
        {"JPEG without its end marker", jpeg.left(jpeg.size() - 2), "cut short"},
        {"truncated JPEG with an end marker inside a segment",
         jpeg.left(2) + thumbnailLike + jpeg.mid(2, jpeg.size() / 2), "cut short"},
        {"truncated PNG", png.left(png.size() * 6 / 10), "cut short"},
        {"PNG without its end chunk", png.left(png.size() - 12), "cut short"},
        {"PNG claiming 100,000 x 100,000 pixels", pngClaiming(100000, 100000), "too large"},
        {"PNG claiming 12,000 x 9,000 pixels", pngClaiming(12000, 9000), "too large"},
        {"text", QByteArray("not a picture"), "not a readable"},
        {"empty", QByteArray(), "not a readable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto image = Image::fromFile(write("picture", c.data), &error);
        if (!c.error) {
            ASSERT_NE(image, nullptr) << error.toStdString();
            EXPECT_EQ(image->size(), QSize(300, 200));
            continue;
        }
        EXPECT_EQ(image, nullptr);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_EQ(Image::fromData(c.data), nullptr);
    }
    QString error;
    EXPECT_EQ(Image::fromFile(m_folder.filePath("missing.png"), &error), nullptr);
    EXPECT_EQ(error, "no such file");
}

// A progressive JPEG's scans each cost a pass over the picture: past the limit the photo is
// refused as damaged, whether its markers can be counted beforehand or only while decoding, and
// Qt's reader (which has no limit) never gets it.
TEST_F(ImageFile, AJpegOfTooManyScansIsRefusedAsDamaged) {
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(200, 190, 170));
    constexpr int limit = 500;
    for (const int scans : {limit, limit + 1}) {
        const QByteArray plain = ProgressiveJpeg::ofScans(picture, scans);
        // A stray byte after the first segment: decoders skip it, the marker walk cannot count on.
        ASSERT_EQ(quint8(plain[20]), 0xff);
        const QByteArray stray = plain.left(20) + QByteArray(1, '\0') + plain.mid(20);
        for (const bool strayByte : {false, true}) {
            SCOPED_TRACE(testing::Message() << scans << " scans, stray byte: " << strayByte);
            const QByteArray& data = strayByte ? stray : plain;
            struct Read {
                const char* how;
                std::function<std::shared_ptr<Image>(QString*)> read;
            };
            const Read reads[] = {
                {"whole", [&](QString* error) { return Image::fromData(data, error); }},
                {"file",
                 [&](QString* error) { return Image::fromFile(write("p.jpg", data), error); }},
                {"preview",
                 [&](QString* error) {
                     return Image::previewFromData(data, QSize(100, 100), error);
                 }},
            };
            for (const Read& read : reads) {
                SCOPED_TRACE(read.how);
                QString error;
                const auto image = read.read(&error);
                if (scans <= limit) {
                    ASSERT_NE(image, nullptr) << error.toStdString();
                    EXPECT_EQ(image->size(), picture.size());
                } else {
                    EXPECT_EQ(image, nullptr);
                    EXPECT_EQ(error, "the picture is damaged: a progressive JPEG of more than 500 "
                                     "scans");
                }
            }
        }
    }
}

} // namespace
