// The hexadecimal colour constructor: trimming, the "FF" prefix for six
// characters, the hex scan, and the palette built with it.

#include "ActionBadge.h"
#include "Color.h"
#include "Theme.h"

#include <QtTest>

class TestColor : public QObject
{
    Q_OBJECT

private slots:
    void readsHexText_data();
    void readsHexText();
    void sameColourForEquivalentTexts_data();
    void sameColourForEquivalentTexts();
    void paletteIsOpaqueAndExact_data();
    void paletteIsOpaqueAndExact();
};

// Each row gives a text and the alpha, red, green and blue bytes expected; "F5C518" has six
// characters, gets the FF prefix and becomes FFF5C518, so alpha 255, red 0xF5 = 245, green 0xC5 =
// 197 and blue 0x18 = 24.
void TestColor::readsHexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");

    QTest::newRow("six digits opaque") << "F5C518" << 255 << 245 << 197 << 24;
    QTest::newRow("eight digits ARGB, half-transparent red") << "80FF0000" << 128 << 255 << 0 << 0;
    // Three characters get no prefix and are read as the number 0xFFF: blue takes 0xFF = 255,
    // green 0x0F = 15, and alpha is 0.
    QTest::newRow("three digits not expanded") << "FFF" << 0 << 0 << 15 << 255;
    // After trimming, the text has eight characters, so no FF is added; the row expects 0xF5C518
    // with alpha 0.
    QTest::newRow("0x prefix makes eight characters, no FF") << "0xF5C518" << 0 << 245 << 197 << 24;
    QTest::newRow("0X prefix with ARGB") << "0XFF00FF00" << 255 << 0 << 255 << 0;
    QTest::newRow("empty is transparent black") << "" << 0 << 0 << 0 << 0;
    QTest::newRow("only punctuation") << "#!?" << 0 << 0 << 0 << 0;
    // More hex digits than a 64-bit number holds are expected to give all four bytes 255.
    QTest::newRow("seventeen digits overflow to white") << "FFFFFFFFFFFFFFFFF" << 255 << 255 << 255 << 255;
    QTest::newRow("seventeen digits, leading one, overflow") << "10000000000000000" << 255 << 255 << 255 << 255;
    // Sixteen digits still fit in 64 bits; only the low 32 bits, 9ABCDEF0, become alpha, red,
    // green and blue.
    QTest::newRow("sixteen digits keep the low 32 bits") << "123456789ABCDEF0" << 0x9A << 0xBC << 0xDE << 0xF0;
    // Six characters get the FF prefix even though none is a hex digit; the scan reads that FF and
    // stops at the first G, so blue is 255.
    QTest::newRow("six non-hex letters still get FF") << "GGGGGG" << 0 << 0 << 0 << 255;
    // Eight characters get no prefix; the scan reads F5C518 and stops at the first z, so alpha is
    // 0.
    QTest::newRow("scan stops at first non-hex") << "F5C518zz" << 0 << 245 << 197 << 24;
    // The inner blank is not trimmed, so the text has seven characters and gets no prefix; the
    // scan stops at the blank after F5C5, which leaves green 0xF5 and blue 0xC5.
    QTest::newRow("inner blank stays and ends the scan") << "F5C5 18" << 0 << 0 << 0xF5 << 0xC5;
    // Seven digits are read as 0x1234567, so the top byte is 0x01.
    QTest::newRow("seven digits read as a number") << "1234567" << 0x01 << 0x23 << 0x45 << 0x67;
    QTest::newRow("five digits read as a number") << "ABCDE" << 0 << 0x0A << 0xBC << 0xDE;
    // The accent combines with the 8, so the text counts as six characters, gets the prefix, and
    // is read as F5C518.
    QTest::newRow("combining mark joins the last digit") << QString::fromUtf8("F5C518\u0301") << 255 << 245 << 197 << 24;
    // Full-width digits count as six characters and get FF, but the scan stops at the first of
    // them, so only the prefix is read and blue is 255.
    QTest::newRow("full-width digits count as six but are not hex")
        << QString::fromUtf8("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16") << 0 << 0 << 0 << 255;
    QTest::newRow("accented letter counts as one of six") << QString::fromUtf8("\u00E912345") << 0 << 0 << 0 << 255;
    // Emoji at either end are trimmed like brackets, which leaves six hex digits and an opaque
    // colour.
    QTest::newRow("emoji around trimmed") << QString::fromUtf8("\U0001F600F5C518\U0001F600") << 255 << 245 << 197
                                         << 24;
}

void TestColor::readsHexText()
{
    QFETCH(QString, text);
    QFETCH(int, alpha);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    const QColor c = Color(text);
    // QColor equality includes its colour model, so this fails for any spec other than RGB.
    QCOMPARE(c, c.toRgb()); // an sRGB colour, not another colour model
    QCOMPARE(c.alpha(), alpha);
    QCOMPARE(c.red(), red);
    QCOMPARE(c.green(), green);
    QCOMPARE(c.blue(), blue);
    // Components are the bytes divided by 255.
    QCOMPARE(c.redF(), float(red / 255.0));
    QCOMPARE(c.alphaF(), float(alpha / 255.0));
}

// Each row pairs a decorated text with the bare text it must equal: a number sign, lower case,
// surrounding blanks or brackets.
void TestColor::sameColourForEquivalentTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");

    QTest::newRow("number sign") << "#0A0A0A" << "0A0A0A";
    QTest::newRow("lower-case digits") << "f5c518" << "F5C518";
    QTest::newRow("blanks around") << "  F5C518\t\n" << "F5C518";
    QTest::newRow("brackets around") << "(F5C518)" << "F5C518";
    QTest::newRow("number sign with ARGB") << "#80FF0000" << "80FF0000";
}

void TestColor::sameColourForEquivalentTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(Color(text), Color(plain));
    // The alpha is compared separately, because the surrounding characters must not change the
    // count that decides whether FF is added.
    QCOMPARE(Color(text).alpha(), Color(plain).alpha());
}

// Every theme and badge colour must be fully opaque and have exactly the RGB listed here.
void TestColor::paletteIsOpaqueAndExact_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QRgb>("rgb");

    QTest::newRow("background") << Theme::background() << QRgb(0x0A0A0A);
    QTest::newRow("panel") << Theme::panel() << QRgb(0x111111);
    QTest::newRow("hover") << Theme::hover() << QRgb(0x161616);
    QTest::newRow("inset") << Theme::inset() << QRgb(0x0D0D0D);
    QTest::newRow("border") << Theme::border() << QRgb(0x1E1E1E);
    QTest::newRow("borderStrong") << Theme::borderStrong() << QRgb(0x2A2A2A);
    QTest::newRow("accent") << Theme::accent() << QRgb(0xF5C518);
    QTest::newRow("accentTint") << Theme::accentTint() << QRgb(0x1C1A00);
    QTest::newRow("textPrimary") << Theme::textPrimary() << QRgb(0xE8E8E0);
    QTest::newRow("textSecondary") << Theme::textSecondary() << QRgb(0x888880);
    QTest::newRow("textDim") << Theme::textDim() << QRgb(0x444440);
    QTest::newRow("success") << Theme::success() << QRgb(0x3D8B5E);
    QTest::newRow("warning") << Theme::warning() << QRgb(0xB8870A);
    QTest::newRow("error") << Theme::error() << QRgb(0xC0392B);
    QTest::newRow("copyBackground") << ActionBadge::copyBackground() << QRgb(0x0D1A12);
    QTest::newRow("copyForeground") << ActionBadge::copyForeground() << QRgb(0x3D8B5E);
    QTest::newRow("skipBackground") << ActionBadge::skipBackground() << QRgb(0x1A0D0D);
    QTest::newRow("skipForeground") << ActionBadge::skipForeground() << QRgb(0x7A4040);
}

void TestColor::paletteIsOpaqueAndExact()
{
    QFETCH(QColor, colour);
    QFETCH(QRgb, rgb);
    QCOMPARE(colour.alpha(), 255);
    // rgb() carries the alpha in its top byte, so only the low 24 bits are compared.
    QCOMPARE(colour.rgb() & 0xFFFFFF, rgb);
}

QTEST_GUILESS_MAIN(TestColor)
#include "tst_color.moc"
