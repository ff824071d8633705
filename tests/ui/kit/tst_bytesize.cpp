// The kit's byte-count texts: decimal GB/MB for the main window, transfer
// rates, and the file-size style of the sheets.

#include "ByteSize.h"

#include <QtTest>

#include <cmath>

class TestByteSize : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a byte count with the text expected for the main window: whole B or KB below
    // a MB, whole MB below a GB, and GB with one decimal from exactly 1,000,000,000 bytes.
    void decimal_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 MB";
        // 999,999,999 bytes is 999.999999 MB and rounds to 1000, but it stays in MB because it is
        // still below the GB line.
        QTest::newRow("just under a GB") << qint64(999'999'999) << "1000 MB";
        QTest::newRow("one GB") << qint64(1'000'000'000) << "1.0 GB";
        // 1,049,999,999 bytes is 1.049999999 GB, just under 1.05, so one decimal gives 1.0.
        QTest::newRow("rounds down") << qint64(1'049'999'999) << "1.0 GB";
        // 1.55 GB sits exactly on the half, and the row expects it to round up to 1.6.
        QTest::newRow("rounds half up") << qint64(1'550'000'000) << "1.6 GB";
        // A negative count keeps its sign and its unit.
        QTest::newRow("negative") << qint64(-5'000'000) << "-5 MB";
        // Below what rounds to a MB: never "0 MB" for something.
        QTest::newRow("one byte") << qint64(1) << "1 B";
        QTest::newRow("bytes") << qint64(999) << "999 B";
        QTest::newRow("one KB") << qint64(1000) << "1 KB";
        QTest::newRow("246 KB") << qint64(246'000) << "246 KB";
        // 999,499 bytes is 999.499 KB, which rounds down to 999.
        QTest::newRow("KB that round down") << qint64(999'499) << "999 KB";
        // 999,500 bytes is 999.5 KB and rounds to 1000 KB, so the row expects the next unit, "1
        // MB".
        QTest::newRow("KB that round to a MB") << qint64(999'500) << "1 MB";
        // 1,499,999 bytes is 1.499999 MB, just under the half, so the row expects 1.
        QTest::newRow("half a MB and more") << qint64(1'499'999) << "1 MB";
    }
    void decimal()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatBytesDecimal(bytes), text);
    }

    // Rates are whole numbers in B/s, KB/s and MB/s and take one decimal at GB/s; 999.6 B/s rounds
    // to 1000 and moves up to "1 KB/s".
    void rate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << 0.0 << "0 B/s";
        QTest::newRow("bytes") << 420.0 << "420 B/s";
        QTest::newRow("bytes that round to a KB") << 999.6 << "1 KB/s";
        QTest::newRow("under half a MB") << 420'000.0 << "420 KB/s";
        QTest::newRow("KB that round to a MB") << 999'600.0 << "1 MB/s";
        QTest::newRow("MB") << 85'000'000.0 << "85 MB/s";
        QTest::newRow("GB") << 1'550'000'000.0 << "1.6 GB/s";
        // Negative and NaN rates are both expected to read as idle.
        QTest::newRow("negative") << -5.0 << "0 B/s";
        QTest::newRow("not a number") << std::nan("") << "0 B/s";
    }
    void rate()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(formatRateDecimal(rate), text);
    }

    // The sheets' style: "Zero KB" for nothing, a singular "byte", whole KB, MB with one decimal
    // and GB with two, with trailing zeros dropped; 1500 bytes is 1.5 KB and rounds to "2 KB".
    void fileStyle_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "Zero KB";
        QTest::newRow("one byte") << qint64(1) << "1 byte";
        QTest::newRow("bytes") << qint64(999) << "999 bytes";
        QTest::newRow("one KB") << qint64(1000) << "1 KB";
        QTest::newRow("KB whole") << qint64(1500) << "2 KB";
        QTest::newRow("KB that rounds to a MB") << qint64(999'600) << "1 MB";
        // 12,345,678 bytes is 12.345678 MB, which shows as 12.3.
        QTest::newRow("MB one decimal") << qint64(12'345'678) << "12.3 MB";
        // 5,000,000 bytes is 5.0 MB, and the ".0" is dropped.
        QTest::newRow("MB trailing zero dropped") << qint64(5'000'000) << "5 MB";
        // 2,345,678,901 bytes is 2.345678901 GB, which shows as 2.35 with two decimals.
        QTest::newRow("GB two decimals") << qint64(2'345'678'901) << "2.35 GB";
        QTest::newRow("one GB") << qint64(1'000'000'000) << "1 GB";
    }
    void fileStyle()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteCount(bytes), text);
    }
};

// The macro makes a core application without widgets and runs every private slot, calling each
// _data slot first.
QTEST_GUILESS_MAIN(TestByteSize)
#include "tst_bytesize.moc"
