#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class Image;

// Where a photo comes from: a file, or the bytes of a picture (from the clipboard).
struct PhotoSource {
    QString path;
    QByteArray data;
};

// Reads a photo off the GUI thread, reduced for the screen it is framed on, and says on the GUI
// thread how it went. One read at a time: a new one, or cancel(), drops the one under way, whose
// result is never said (a decode cannot be stopped midway; it ends on its own thread).
class PhotoReader : public QObject {
    Q_OBJECT
public:
    // How a photo is read: Image::previewFromFile or previewFromData unless set otherwise.
    using Reading = std::function<std::shared_ptr<Image>(const PhotoSource& source,
                                                         const QSize& screen, QString* error)>;

    explicit PhotoReader(QObject* parent = nullptr);
    ~PhotoReader() override;

    void setReading(Reading reading) { m_reading = std::move(reading); }

    void read(const PhotoSource& source, const QSize& screen);
    void cancel();
    bool isReading() const { return m_watcher != nullptr; }

    // Image::previewFromFile or previewFromData, by where the photo comes from.
    static std::shared_ptr<Image> readPreview(const PhotoSource& source, const QSize& screen,
                                              QString* error);

    struct Outcome {
        std::shared_ptr<Image> image;
        QString error;
    };

signals:
    void photoRead(std::shared_ptr<Image> image);
    // `error` says why, in words for a person.
    void readFailed(const QString& error);

private:
    Reading m_reading;
    QPointer<QFutureWatcher<Outcome>> m_watcher;
};
