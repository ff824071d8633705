// The icon registry against every symbol name the windows use (and every
// dotted name in their code): each maps to a single glyph of the installed
// icon font, drawn in the pen's colour; an unknown name draws nothing. Also
// saves a sheet of every icon.

#include "IconRegistry.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QtTest>

namespace {

// Every symbol name that appears in the window descriptions, kept here on its
// own so that a name missing from the registry shows up as a failure.
const QStringList usedSymbolNames = {
    "arrow.down.circle.fill", "arrow.down.doc", "arrow.right", "arrow.right.square", "arrow.right.square.fill",
    "arrow.triangle.2.circlepath", "arrow.triangle.branch", "arrow.up.forward.app", "arrow.up.right.square",
    "arrow.uturn.backward", "calendar", "calendar.badge.clock", "calendar.badge.exclamationmark", "camera",
    "chart.bar", "chart.bar.fill", "checkmark", "checkmark.circle", "checkmark.circle.fill", "checkmark.shield",
    "checkmark.shield.fill", "chevron.down", "chevron.up", "clock", "clock.badge.checkmark", "doc",
    "doc.badge.gearshape", "doc.on.doc", "doc.on.doc.fill", "doc.text", "doc.text.magnifyingglass",
    "exclamationmark.shield.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill",
    "externaldrive.badge.exclamationmark", "externaldrive.fill", "eye", "eye.fill", "folder", "folder.badge.plus",
    "folder.fill", "gauge.high", "gearshape", "hand.raised.slash", "info.circle", "lightbulb",
    "line.3.horizontal.decrease.circle", "line.3.horizontal.decrease.circle.fill", "location", "location.fill",
    "location.slash", "lock.fill", "magnifyingglass", "map", "pencil", "pencil.and.list.clipboard", "person.2", "photo",
    "photo.badge.arrow.down", "photo.on.rectangle", "photo.on.rectangle.angled", "photo.stack", "play.fill", "plus",
    "plus.circle.fill", "questionmark.circle", "questionmark.circle.fill", "record.circle", "rectangle.3.group",
    "ruler", "sdcard", "sdcard.fill", "shield.checkered", "slider.horizontal.3", "sparkles", "square.and.arrow.down",
    "stop.fill", "wand.and.stars", "wrench.and.screwdriver", "xmark", "xmark.circle.fill", "xmark.shield.fill",
};

int pixelsOfColour(const QImage &image, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == rgb)
                ++n;
    return n;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyUsedNameHasAGlyph_data();
    void everyUsedNameHasAGlyph();
    void registryHoldsNoUnusedNames();
    void everyNameInTheWindowsCodeIsListed();
    void drawsInThePenColour();
    void unknownNameDrawsNothing();
    void iconSheetScreenshot();
};

void TestIcons::initTestCase()
{
    QVERIFY2(Theme::ensureFonts(), "the icon and monospaced fonts must be installed");
    QVERIFY(QFontDatabase::families().contains(IconRegistry::fontFamily()));
}

void TestIcons::everyUsedNameHasAGlyph_data()
{
    QTest::addColumn<QString>("symbol");
    for (const QString &name : usedSymbolNames)
        QTest::newRow(qPrintable(name)) << name;
}

void TestIcons::everyUsedNameHasAGlyph()
{
    QFETCH(QString, symbol);
    const QString ligature = IconRegistry::ligature(symbol);
    QVERIFY2(!ligature.isEmpty(), "symbol missing from the registry");

    // The font shapes the ligature name into exactly one real glyph of its
    // own; a name the font lacks falls apart into one glyph per letter.
    QTextLayout layout(ligature, IconRegistry::font(24));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().rawFont().familyName(), IconRegistry::fontFamily());
    const QList<quint32> glyphs = runs.first().glyphIndexes();
    QCOMPARE(glyphs.size(), 1);
    QVERIFY(glyphs.first() != 0);
    QVERIFY(!runs.first().rawFont().pathForGlyph(glyphs.first()).isEmpty());
}

void TestIcons::registryHoldsNoUnusedNames()
{
    QStringList unused;
    for (const QString &name : IconRegistry::symbolNames())
        if (!usedSymbolNames.contains(name))
            unused.append(name);
    QVERIFY2(unused.isEmpty(), qPrintable(unused.join(u", ")));
}

// The windows' code names its symbols in string literals: every dotted
// name there (the file and host names below aside) is a symbol the list
// above holds, so that a banner or a button never goes without its icon.
void TestIcons::everyNameInTheWindowsCodeIsListed()
{
    const QDir sourceRoot(QDir::cleanPath(QStringLiteral(BRINDELL_TEST_DATA "/../../src")));
    QVERIFY(sourceRoot.exists(QStringLiteral("ui/kit/IconRegistry.cpp")));
    const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z][a-z0-9]*)+)\""));
    const QStringList notSymbols = {"jpg", "png", "svg", "org", "com", "csv", "json", "txt", "md", "bin", "xml"};
    QMap<QString, QString> missing; // name -> where it was found
    int found = 0;
    for (const QString &folder : {QStringLiteral("ui"), QStringLiteral("app")}) {
        QDirIterator files(sourceRoot.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch &match : literal.globalMatch(text)) {
                const QString name = match.captured(1);
                if (notSymbols.contains(name.section(QLatin1Char('.'), -1)))
                    continue;
                ++found;
                if (!usedSymbolNames.contains(name))
                    missing.insert(name, sourceRoot.relativeFilePath(file.fileName()));
            }
        }
    }
    QVERIFY(found > 50);
    QStringList lines;
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        lines.append(it.key() + QStringLiteral(" in ") + it.value());
    QVERIFY2(missing.isEmpty(), qPrintable(lines.join(u", ")));
}

void TestIcons::drawsInThePenColour()
{
    const QColor gold(0xF5, 0xC5, 0x18);
    const QImage image = IconRegistry::pixmap(QStringLiteral("folder.fill"), 32, gold).toImage();
    // A filled folder at 32 px has a solid body in exactly the given colour.
    QVERIFY(pixelsOfColour(image.convertToFormat(QImage::Format_ARGB32), gold.rgba()) > 200);
}

void TestIcons::unknownNameDrawsNothing()
{
    QVERIFY(IconRegistry::ligature(QStringLiteral("no.such.symbol")).isEmpty());
    const QImage image = IconRegistry::pixmap(QStringLiteral("no.such.symbol"), 32, Qt::white)
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(pixelsOfColour(image, qRgba(0, 0, 0, 0)), 32 * 32);
}

void TestIcons::iconSheetScreenshot()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette p = sheet.palette();
    p.setColor(QPalette::Window, Theme::background());
    sheet.setPalette(p);
    auto *grid = new QGridLayout(&sheet);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList names = IconRegistry::symbolNames();
    const int perColumn = (int(names.size()) + 2) / 3;
    for (int i = 0; i < names.size(); ++i) {
        auto *icon = new QLabel(&sheet);
        icon->setPixmap(IconRegistry::pixmap(names[i], 18, Theme::accent()));
        auto *name = new QLabel(names[i], &sheet);
        name->setFont(Theme::mono(10));
        Theme::setTextColor(name, Theme::textPrimary());
        grid->addWidget(icon, i % perColumn, (i / perColumn) * 2);
        grid->addWidget(name, i % perColumn, (i / perColumn) * 2 + 1);
    }
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"), QStringLiteral("kit_icons"))
                 .isEmpty());
}

QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
