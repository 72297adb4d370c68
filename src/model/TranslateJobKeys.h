#pragma once

// The keys of the archive: its list of jobs, and those of a job's record.
namespace TranslateJobKeys {
inline constexpr const char* memories = "Memories";
inline constexpr const char* uid = "UID";
inline constexpr const char* status = "Status";
inline constexpr const char* date = "Date";
inline constexpr const char* source = "SourceLanguageId";
inline constexpr const char* target = "TargetLanguageId";
inline constexpr const char* original = "OriginalText";
inline constexpr const char* translated = "TranslatedText";
} // namespace TranslateJobKeys
