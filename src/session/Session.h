#pragma once

#include "platform/KeptAside.h"

#include <QList>
#include <QObject>

class Archive;
class LocalService;
class RateReminder;
class Recognizer;
class ServicePairs;
class Settings;

// Everything kept for one Documents folder: the language settings, the archive and the rate
// reminder, and the recognizer that reads photos for it. The window's start makes one, after
// taking the folder's lock, as does a command that changes the folder (archive import); commands
// that only read files make none, so that they never move or rewrite anything. Tests make their
// own.
class Session : public QObject {
    Q_OBJECT
public:
    // Loads the settings and the reminder; the archive is read when first needed, so that a large
    // one does not hold the window's start.
    explicit Session(QObject* parent = nullptr);
    // Waits for the recognizer's work and the archive's saves, then saves the reminder's count.
    ~Session() override;

    Settings& settings() const { return *m_settings; }
    Archive& archive();
    RateReminder& reminder() const { return *m_reminder; }
    Recognizer& recognizer() const { return *m_recognizer; }
    // The local translation service an installed program starts when a translation needs it;
    // none where this program may not start one.
    LocalService* localService() const { return m_localService; }
    // Which pairs the translation service can translate, fetched once when first asked for.
    ServicePairs& servicePairs() const { return *m_servicePairs; }

    // The stored files found unreadable so far and kept aside (settings, reminder, archive once
    // read), each told once: later calls give only those found since.
    QList<UnreadableFile> takeUnreadableFiles();

signals:
    // The archive could not be saved in `folder`, for `reason`.
    void archiveSaveFailed(const QString& folder, const QString& reason);
    // A stored file was found unreadable after the start (the archive, read when first needed):
    // takeUnreadableFiles() has it.
    void unreadableFileFound();

private:
    Settings* m_settings;
    Archive* m_archive = nullptr;
    RateReminder* m_reminder;
    Recognizer* m_recognizer;
    LocalService* m_localService;
    ServicePairs* m_servicePairs;
    QList<UnreadableFile> m_untoldFiles;
};
