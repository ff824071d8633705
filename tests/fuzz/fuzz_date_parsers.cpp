// Feeds arbitrary bytes to every date-text reader: EXIF-style dates, the
// decimal field reader, file-name dates, the years stated with a day that does
// not exist, and folder-name dates. Besides not
// crashing, each result must be a date the rest of the system can use.

#include "DateParsing.h"
#include "FuzzCheck.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

void checkDate(const QDateTime &date)
{
    FUZZ_CHECK(date.isValid());
    FUZZ_CHECK(date.time().msec() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    if (const auto date = parseExifDate(text))
        checkDate(*date);

    // Field reads at a few positions derived from the input, in range and out.
    for (qsizetype offset : {qsizetype(0), qsizetype(5), bytes.size() / 2, bytes.size()}) {
        for (qsizetype length : {qsizetype(0), qsizetype(2), qsizetype(4), qsizetype(19), qsizetype(25)}) {
            if (const auto value = exifDecimalField(bytes, offset, length))
                FUZZ_CHECK(*value >= 0);
        }
    }
    FUZZ_CHECK(!exifDecimalField(bytes, -1, 2).has_value());

    if (const auto candidate = filenameDateCandidate(text)) {
        checkDate(candidate->date);
        FUZZ_CHECK(candidate->source.startsWith(QLatin1String("Filename")));
        FUZZ_CHECK(candidate->score >= 60 && candidate->score <= 75);
    }
    if (const auto candidate = filenameDateCandidate(text, true)) {
        checkDate(candidate->date);
        FUZZ_CHECK(candidate->source.startsWith(QLatin1String("Filename")));
        FUZZ_CHECK(candidate->score >= 60 && candidate->score <= 75);
    }

    // A stated year is one that no date of the same text gives.
    if (const auto year = filenameStatedYear(text)) {
        FUZZ_CHECK(*year >= 1900 && *year <= 2099);
        FUZZ_CHECK(!filenameDateCandidate(text).has_value());
    }
    if (const auto year = exifStatedYear(text)) {
        FUZZ_CHECK(*year >= 1901 && *year <= 9999);
        FUZZ_CHECK(!parseExifDate(text).has_value());
    }

    for (bool monthWords : {false, true}) {
        const FolderDate folder = folderDerivedDate(text, monthWords);
        if (folder.month) {
            FUZZ_CHECK(folder.year.has_value());
            FUZZ_CHECK(*folder.month >= 1 && *folder.month <= 12);
        }
        if (folder.year)
            FUZZ_CHECK(*folder.year >= 1900 && *folder.year <= 2099);
    }

    if (const auto month = monthFromWords(text.toLower()))
        FUZZ_CHECK(*month >= 1 && *month <= 12);
    if (const auto year = yearInText(text))
        FUZZ_CHECK(*year >= 1900 && *year <= 2099);
    if (const auto number = twoDigitNumber(text))
        FUZZ_CHECK(*number >= 1 && *number <= 99);
    return 0;
}
