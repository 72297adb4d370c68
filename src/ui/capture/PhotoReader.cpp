/*
 * Runs each read on a thread-pool thread through QtConcurrent and brings the outcome back through
 * a QFutureWatcher as photoRead or readFailed. m_watcher names the read that still counts, so
 * replacing or clearing it is what drops an older one.
 */
#include "ui/capture/PhotoReader.h"

#include "image/Image.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

PhotoReader::PhotoReader(QObject* parent) : QObject(parent), m_reading(&readPreview) {}

PhotoReader::~PhotoReader() {
    cancel();
}

std::shared_ptr<Image> PhotoReader::readPreview(const PhotoSource& source, const QSize& screen,
                                                QString* error) {
    return source.path.isEmpty() ? Image::previewFromData(source.data, screen, error)
                                 : Image::previewFromFile(source.path, screen, error);
}

void PhotoReader::read(const PhotoSource& source, const QSize& screen) {
    cancel();
    auto* watcher = new QFutureWatcher<Outcome>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A watcher that is no longer the current one belongs to a dropped read, so its result
        // goes unsaid.
        if (watcher != m_watcher)
            return;
        // Cleared before the signals, so a slot finds isReading() false and may start another
        // read.
        m_watcher = nullptr;
        const Outcome outcome = watcher->result();
        if (outcome.image)
            emit photoRead(outcome.image);
        else
            emit readFailed(outcome.error);
    });
    // Everything is captured by value, m_reading too, so the task does not depend on the reader's
    // lifetime. The future is set after connecting, so a quick finish is not missed.
    watcher->setFuture(QtConcurrent::run([reading = m_reading, source, screen] {
        Outcome outcome;
        outcome.image = reading(source, screen, &outcome.error);
        return outcome;
    }));
}

void PhotoReader::cancel() {
    if (!m_watcher)
        return;
    QFutureWatcher<Outcome>* watcher = m_watcher;
    m_watcher = nullptr;
    // The read goes on to its end on its thread; nothing hears of it.
    watcher->disconnect(this);
    watcher->deleteLater();
}
