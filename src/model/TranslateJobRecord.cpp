/*
 * Carries a job's record into a keyed archive and back. Both directions share the keys of
 * TranslateJobKeys, so a field added to one must be added to the other under the same key and
 * type, or it is lost between a save and the next load.
 */
#include "model/TranslateJobRecord.h"

#include "model/TranslateJobKeys.h"
#include "platform/Uuid.h"

// The class comes first, then its superclass; the record is filed under the job's name, not its
// own.
QStringList TranslateJobRecord::archiveClassNames() const {
    return {QStringLiteral("TranslateJob"), QStringLiteral("NSObject")};
}

TranslateJobRecord TranslateJobRecord::decode(KeyedUnarchiver& coder) {
    TranslateJobRecord record;
    const QString uidText = coder.decodeString(TranslateJobKeys::uid);
    // Null text leaves `uid` unset, matching `encodeWithCoder`, which writes no UID key without
    // one.
    if (!uidText.isNull())
        record.uid = Uuid::fromText(uidText);
    record.status = coder.decodeInt32(TranslateJobKeys::status);
    record.date = coder.decodeDate(TranslateJobKeys::date);
    record.sourceLanguageId = coder.decodeString(TranslateJobKeys::source);
    record.targetLanguageId = coder.decodeString(TranslateJobKeys::target);
    record.originalText = coder.decodeString(TranslateJobKeys::original);
    record.translatedText = coder.decodeString(TranslateJobKeys::translated);
    return record;
}

void TranslateJobRecord::encodeWithCoder(KeyedArchiver& coder) const {
    if (uid)
        coder.encodeString(TranslateJobKeys::uid, Uuid::toText(*uid));
    coder.encodeInt32(TranslateJobKeys::status, status);
    coder.encodeDate(TranslateJobKeys::date, date);
    coder.encodeString(TranslateJobKeys::source, sourceLanguageId);
    coder.encodeString(TranslateJobKeys::target, targetLanguageId);
    coder.encodeString(TranslateJobKeys::original, originalText);
    coder.encodeString(TranslateJobKeys::translated, translatedText);
}
