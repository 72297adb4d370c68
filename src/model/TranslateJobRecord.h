#pragma once

#include "storage/KeyedArchive.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

// What the archive keeps of a job, as a plain value: a copy that another thread can encode while
// the job itself goes on changing on the main thread, or the fields of a record as read, with
// nothing made from them (a listing reads these without making jobs).
struct TranslateJobRecord : KeyedArchivable {
    std::optional<QUuid> uid;
    std::int32_t status = 0; // TranslateJobStatus
    QDateTime date;
    QString sourceLanguageId;
    QString targetLanguageId;
    QString originalText;
    QString translatedText; // null: none

    static TranslateJobRecord decode(KeyedUnarchiver& coder);

    QStringList archiveClassNames() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
};
