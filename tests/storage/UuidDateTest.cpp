#include "platform/Uuid.h"
#include "storage/DateFormat.h"
#include "storage/IsoDate.h"
#include "storage/PropertyList.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <memory>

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
    EXPECT_EQ(Uuid::fromText(upper.toLower()), Uuid::fromText(upper));
    EXPECT_TRUE(Uuid::fromText(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    for (const char* bad :
         {"", "../../x", "{00112233-4455-6677-8899-AABBCCDDEEFF}",
          " 00112233-4455-6677-8899-AABBCCDDEEFF", "00112233-4455-6677-8899-AABBCCDDEEFF ",
          "00112233-4455-6677-8899-AABBCCDDEEF/", "001122334455667788990AABBCCDDEEFF",
          "00112233-4455-6677-8899_AABBCCDDEEFF", "0011223-44556-6677-8899-AABBCCDDEEFF",
          "00112233-4455-6677-8899-AABBCCDDEEFG", "../../../../../../etc/passwd00"})
        EXPECT_FALSE(Uuid::fromText(QString::fromUtf8(bad))) << bad;
}

// Every date the archive can hold has a listing text that reads back as itself: the years
// 0000-9999 in four digits, the others with a sign and six (year 0 is 1 BC, as ISO 8601 counts).
TEST(IsoDate, EveryDateTheArchiveHoldsReadsBackAsItself) {
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        QDateTime date;
        const char* text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2010, 7, 5), QTime(5, 20, 0, 250), utc), "2010-07-05T05:20:00.250Z"},
        {QDateTime(QDate(1, 1, 1), QTime(0, 0), utc), "0001-01-01T00:00:00.000Z"},
        {QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59, 999), utc), "0000-12-31T23:59:59.999Z"},
        {QDateTime(QDate(-2, 1, 1), QTime(0, 0), utc), "-000001-01-01T00:00:00.000Z"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), utc), "9999-12-31T23:59:59.999Z"},
        {QDateTime(QDate(10000, 1, 1), QTime(0, 0), utc), "+010000-01-01T00:00:00.000Z"},
        {PropertyList::dateFromReferenceSeconds(3.0e12), nullptr},
        {PropertyList::dateFromReferenceSeconds(-3.0e12), nullptr},
        {QDateTime(QDate(2010, 7, 5), QTime(7, 20), QTimeZone(7200)), "2010-07-05T05:20:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString().toStdString());
        ASSERT_TRUE(c.date.isValid());
        const QString text = IsoDate::text(c.date);
        if (c.text) {
            EXPECT_EQ(text, QString::fromLatin1(c.text));
        }
        EXPECT_EQ(IsoDate::fromText(text), c.date) << text.toStdString();
    }
    EXPECT_EQ(IsoDate::text(QDateTime()), QString());
    for (const char* text : {"-000000-01-01T00:00:00.000Z", "+010000-02-30T00:00:00.000Z",
                             "+10000-01-01T00:00:00.000Z", "0000-01-01T24:00:00.000Z", "", "x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsoDate::fromText(QString::fromLatin1(text)).isValid());
    }
}

TEST(DateFormat, MediumStylesOfTheLocale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en", "US"), status);
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
    const QDateTime date(QDate(2026, 12, 15), QTime(13, 5, 9), QTimeZone::utc());
    EXPECT_EQ(DateFormat::mediumDate(date), QStringLiteral("Dec 15, 2026"));
    // ICU puts a narrow no-break space before "PM".
    EXPECT_EQ(DateFormat::mediumTime(date), QStringLiteral("1:05:09\u202FPM"));
    EXPECT_EQ(DateFormat::mediumDateTime(date), QStringLiteral("Dec 15, 2026 1:05:09\u202FPM"));
    icu::Locale::setDefault(icu::Locale("de", "DE"), status);
    EXPECT_EQ(DateFormat::mediumDate(date), QStringLiteral("15.12.2026"));
    EXPECT_EQ(DateFormat::mediumTime(date), QStringLiteral("13:05:09"));
    EXPECT_TRUE(DateFormat::mediumDate(QDateTime()).isEmpty());
}

// A shared formatter reuses texts per local day and minute of the day, with each second's text
// put in; it must give what a fresh formatter gives, across DST changes, zones with half-hour DST
// or offsets in seconds, other digits, and before 1970.
TEST(DateFormat, SharedFormatterGivesWhatAFreshOneGives) {
    struct Case {
        const char* language;
        const char* country;
        const char* zone;
    };
    const Case cases[] = {{"en", "US", "America/New_York"},
                          {"de", "DE", "Europe/Berlin"},
                          {"ja", "JP", "Australia/Lord_Howe"},
                          {"en", "IN", "Asia/Kolkata"},
                          // Arabic-Indic digits; an offset of -0:44:30 until 1972.
                          {"ar", "EG", "Africa/Monrovia"},
                          // A flexible day period ("B") in the time.
                          {"zh", "TW", "Asia/Taipei"}};
    for (const Case& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.language, c.country), status);
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(c.zone));
        DateFormat::MediumFormatter shared;
        // Steps of about 29 hours over ten years from 1965, each instant again three days on:
        // the same local time, or an hour off across a DST change.
        const qint64 start =
            QDateTime(QDate(1965, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        for (qint64 step = 0; step < 3000; ++step) {
            for (const qint64 later : {qint64(0), qint64(3) * 86400000}) {
                const qint64 msecs = start + step * 104813250 + later;
                const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
                ASSERT_EQ(shared.date(date), DateFormat::mediumDate(date)) << c.zone << msecs;
                ASSERT_EQ(shared.time(date), DateFormat::mediumTime(date)) << c.zone << msecs;
            }
        }
        // Around local noon, second by second, twice: a day period that names noon does so at
        // 12:00:00 only.
        for (int round = 0; round < 2; ++round) {
            for (int second = -3; second <= 3; ++second) {
                const QDateTime date =
                    QDateTime(QDate(2024, 5, 6), QTime(12, 0), QTimeZone(c.zone)).addSecs(second);
                ASSERT_EQ(shared.time(date), DateFormat::mediumTime(date)) << c.zone << second;
            }
        }
        // Instants a fraction of a second apart, across the zone's next changes of offset.
        std::unique_ptr<icu::BasicTimeZone> zone(
            dynamic_cast<icu::BasicTimeZone*>(icu::TimeZone::createTimeZone(c.zone)));
        ASSERT_TRUE(zone);
        UDate after = 1.7e12;
        for (int change = 0; change < 4; ++change) {
            icu::TimeZoneTransition transition;
            if (!zone->getNextTransition(after, false, transition))
                break;
            after = transition.getTime();
            for (qint64 offset = -2500; offset <= 2500; offset += 250) {
                const qint64 msecs = static_cast<qint64>(after) + offset;
                const QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
                ASSERT_EQ(shared.date(date), DateFormat::mediumDate(date)) << c.zone << msecs;
                ASSERT_EQ(shared.time(date), DateFormat::mediumTime(date)) << c.zone << msecs;
            }
        }
    }
}

} // namespace
