/*
 * Builds and owns the application's long-lived objects and gathers the files they could not read.
 * The settings and the reminder are made at once, the archive only when first asked for.
 * Unreadable files wait in m_untoldFiles until takeUnreadableFiles collects them.
 */
#include "session/Session.h"

#include "model/Archive.h"
#include "model/RateReminder.h"
#include "model/Settings.h"
#include "ocr/Recognizer.h"
#include "translation/LocalService.h"
#include "translation/ServicePairs.h"

#include <utility>

Session::Session(QObject* parent)
    : QObject(parent), m_settings(new Settings(this)), m_reminder(new RateReminder({}, this)),
      m_recognizer(new Recognizer(this)), m_localService(LocalService::makeForThisProgram(this)),
      m_servicePairs(new ServicePairs(m_localService, this)) {
    // No signal is sent for these: nothing can be connected to the session while it is being
    // constructed.
    for (const auto& file : {m_settings->unreadableFile(), m_reminder->unreadableFile()})
        if (file)
            m_untoldFiles.append(*file);
}

Session::~Session() {
    // In this order, as the application always let go: the engine, the archive, the settings, the
    // reminder.
    delete m_recognizer;
    // Still null if archive() was never called, and deleting null does nothing.
    delete m_archive;
    delete m_settings;
    delete m_reminder;
}

Archive& Session::archive() {
    if (!m_archive) {
        m_archive = new Archive(this);
        connect(m_archive, &Archive::saveFailed, this, &Session::archiveSaveFailed);
        if (const auto& file = m_archive->unreadableFile()) {
            // Added before the signal, so a slot that calls takeUnreadableFiles at once finds the
            // file.
            m_untoldFiles.append(*file);
            emit unreadableFileFound();
        }
    }
    return *m_archive;
}

QList<UnreadableFile> Session::takeUnreadableFiles() {
    // Empties the list as it returns it, so each entry is handed out once.
    return std::exchange(m_untoldFiles, {});
}
