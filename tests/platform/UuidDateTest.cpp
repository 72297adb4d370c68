/*
 * Checks that UUIDs survive the trip to text and back, that near misses of the accepted text are
 * refused, and that dates come out in the locale's medium styles. The date test sets ICU's default
 * locale and time zone, which are shared by the whole process and decide the texts it expects.
 */
#include "platform/DateFormat.h"
#include "platform/Uuid.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace {

TEST(Uuid, TextIsUpperCaseAndThirtySixCharacters) {
    const QUuid uuid = Uuid::create();
    const QString text = Uuid::toText(uuid);
    EXPECT_EQ(text.size(), 36);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(Uuid::fromText(text), uuid);
    EXPECT_NE(Uuid::create(), uuid);
}

TEST(Uuid, OnlyAnExactUuidTextGivesAUuid) {
    const QString upper = QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF");
    ASSERT_TRUE(Uuid::fromText(upper));
    EXPECT_EQ(Uuid::toText(*Uuid::fromText(upper)), upper);
    // Lower case is accepted when reading, although toText writes upper case.
    EXPECT_EQ(Uuid::fromText(upper.toLower()), Uuid::fromText(upper));
    // QUuid calls the all-zero UUID null, yet it is well-formed text, so the result must still
    // hold a value.
    EXPECT_TRUE(Uuid::fromText(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    for (const char* bad :
         {"", "../../x", "{00112233-4455-6677-8899-AABBCCDDEEFF}",
          " 00112233-4455-6677-8899-AABBCCDDEEFF", "00112233-4455-6677-8899-AABBCCDDEEFF ",
          "00112233-4455-6677-8899-AABBCCDDEEF/", "001122334455667788990AABBCCDDEEFF",
          "00112233-4455-6677-8899_AABBCCDDEEFF", "0011223-44556-6677-8899-AABBCCDDEEFF",
          "00112233-4455-6677-8899-AABBCCDDEEFG", "../../../../../../etc/passwd00"})
        EXPECT_FALSE(Uuid::fromText(QString::fromUtf8(bad))) << bad;
}

TEST(DateFormat, MediumStylesOfTheLocale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en", "US"), status);
    // adoptDefault takes ownership of the zone, so nothing here frees it. With UTC as the default,
    // 13:05:09 appears unshifted in the texts below.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    const QDateTime date(QDate(2026, 12, 15), QTime(13, 5, 9), QTimeZone::utc());
    EXPECT_EQ(DateFormat::mediumDate(date), QStringLiteral("Dec 15, 2026"));
    // ICU puts a narrow no-break space before "PM".
    EXPECT_EQ(DateFormat::mediumTime(date), QStringLiteral("1:05:09\u202FPM"));
    EXPECT_EQ(DateFormat::mediumDateTime(date), QStringLiteral("Dec 15, 2026 1:05:09\u202FPM"));
    icu::Locale::setDefault(icu::Locale("de", "DE"), status);
    EXPECT_EQ(DateFormat::mediumDate(date), QStringLiteral("15.12.2026"));
    EXPECT_EQ(DateFormat::mediumTime(date), QStringLiteral("13:05:09"));
    // An invalid date gives an empty text.
    EXPECT_TRUE(DateFormat::mediumDate(QDateTime()).isEmpty());
}

} // namespace
