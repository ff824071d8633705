// The token drop field: dropped plain text goes to the end of the format
// whatever the cursor, a drop of anything else changes nothing, and the
// field lights up while a text drag hovers over it.

#include "Animations.h"
#include "Color.h"
#include "Screenshot.h"
#include "Theme.h"
#include "TokenDropTextField.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Built by joining string literals at compile time onto the build-directory macro; screenshots()
// hands this folder to Screenshot::save.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// The first two kinds carry text for textDropAppends; the other four are the ones
// otherDropsChangeNothing expects the field to refuse.
enum class Payload { plainText, plainTextUtf8, fileUrls, image, html, nothing };

// Returns a fresh QMimeData owned by the caller, whose raw pointer then goes into the drag events,
// so it must outlive them; `text` is used only by plainText, plainTextUtf8 and html, and the other
// kinds ignore it.
std::unique_ptr<QMimeData> payload(Payload kind, const QString &text)
{
    auto mime = std::make_unique<QMimeData>();
    switch (kind) {
    case Payload::plainText: mime->setText(text); break;
    // Stores UTF-8 bytes only under the charset-qualified plain-text type rather than through
    // setText, so a drop has to read text from that format.
    case Payload::plainTextUtf8: mime->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()); break;
    // A single local file URL and no text: the field is expected to refuse it even though it names
    // a path.
    case Payload::fileUrls: mime->setUrls({QUrl::fromLocalFile(QStringLiteral("/photos/IMG_0001.JPG"))}); break;
    case Payload::image: {
        // Any non-empty image will do; size and colour are irrelevant to the drop.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        mime->setImageData(image);
        break;
    }
    // Rich text only, with no plain-text alternative, matching the "rich text without plain text"
    // row.
    case Payload::html: mime->setHtml(QStringLiteral("<b>") + text + QStringLiteral("</b>")); break;
    // Leaves the QMimeData with no formats at all.
    case Payload::nothing: break;
    }
    return mime;
}

// What a drag over the field and a drop at `at` deliver, as the window
// system would send them. Returns whether the drag was accepted.
bool dragAndDrop(QWidget *field, const QMimeData *mime, QPoint at, bool drop = true)
{
    // Offering both copy and move leaves the choice of action to the field.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    // Read before the move and drop go out; their own acceptance is never reported.
    const bool accepted = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &move);
    if (drop) {
        QDropEvent dropped(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &dropped);
    }
    return accepted;
}

} // namespace

// QtTest runs the private slots in declaration order, calling initTestCase once first and feeding
// each `_data` slot's rows into the slot of the same name.
class TestTokenDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textDropAppends_data();
    void textDropAppends();
    void otherDropsChangeNothing_data();
    void otherDropsChangeNothing();
    void highlightWhileTextHovers();
    void dropCanBeUndone();
    void lookAndPlaceholder();
    void screenshots();
};

void TestTokenDrop::initTestCase()
{
    // The theme and fonts must be in place before any field is built, since the look checks
    // compare against Theme colours and font sizes.
    Theme::applyApplicationLook(*qApp);
    QVERIFY(Theme::ensureFonts());
    // With animations off, highlight changes land at once, so checks can compare dropHighlight()
    // to 1.0 straight away; highlightWhileTextHovers turns them on briefly and then off again.
    Animations::setEnabled(false);
}

void TestTokenDrop::textDropAppends_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("selectAll");
    // The Payload kind is stored as an int and cast back to the enum in textDropAppends.
    QTest::addColumn<int>("payload");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("after");

    // Cursor 11 is the end of the 11-character "{YYYY}/{MM}", so the drop lands right after "}"
    // with nothing inserted between.
    QTest::newRow("token after a format, no separator")
        << QStringLiteral("{YYYY}/{MM}") << 11 << false << int(Payload::plainText) << QStringLiteral("{Event}")
        << QStringLiteral("{YYYY}/{MM}{Event}");
    QTest::newRow("cursor at the start still appends at the end")
        << QStringLiteral("{YYYY}/{MM}") << 0 << false << int(Payload::plainText) << QStringLiteral("{DD}")
        << QStringLiteral("{YYYY}/{MM}{DD}");
    // Position 5 lies inside "{YYYY}", where an insert at the cursor would split the token; the
    // expected text has "_" only at the end.
    QTest::newRow("cursor in the middle still appends at the end")
        << QStringLiteral("{YYYY}/{MM}") << 5 << false << int(Payload::plainText) << QStringLiteral("_")
        << QStringLiteral("{YYYY}/{MM}_");
    // With the whole text selected, a paste-style drop would replace "{YYYY}"; here the selection
    // survives and the drop follows it.
    QTest::newRow("a selection is kept, not replaced")
        << QStringLiteral("{YYYY}") << 0 << true << int(Payload::plainText) << QStringLiteral("/{Month}")
        << QStringLiteral("{YYYY}/{Month}");
    QTest::newRow("empty field holds exactly the drop")
        << QString() << 0 << false << int(Payload::plainText) << QStringLiteral("{original}")
        << QStringLiteral("{original}");
    // The non-ASCII dash and ß must survive the UTF-8 round trip unchanged.
    QTest::newRow("UTF-8 plain text") << QStringLiteral("{YYYY}") << 0 << false << int(Payload::plainTextUtf8)
                                      << QStringLiteral(" – Straße") << QStringLiteral("{YYYY} – Straße");
    // The leading and trailing blanks of the drop are not trimmed.
    QTest::newRow("surrounding blanks are kept") << QStringLiteral("a") << 0 << false << int(Payload::plainText)
                                                 << QStringLiteral(" {ext} ") << QStringLiteral("a {ext} ");
}

void TestTokenDrop::textDropAppends()
{
    QFETCH(QString, before);
    QFETCH(int, cursor);
    QFETCH(bool, selectAll);
    QFETCH(int, payload);
    QFETCH(QString, dropped);
    QFETCH(QString, after);

    // The field is never shown, since events are sent to it directly and no pixels are compared.
    TokenDropTextField field(before);
    field.resize(400, field.sizeHint().height());
    field.setCursorPosition(cursor);
    if (selectAll)
        field.selectAll();
    // Created after the setup calls, so only the drop's change is counted.
    QSignalSpy changed(&field, &QLineEdit::textChanged);

    // The :: prefix is needed because the local `payload` made by QFETCH hides the free function.
    const auto mime = ::payload(Payload(payload), dropped);
    // Dropped near the left edge, where the toolkit would insert by default.
    QVERIFY(dragAndDrop(&field, mime.get(), QPoint(12, field.height() / 2)));
    QCOMPARE(field.text(), after);
    // Exactly one signal, carrying the final text, so the append reaches listeners as a single
    // change.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), after);
    // The targeted state must end with the drop, or the field would stay highlighted.
    QVERIFY(!field.isDropTargeted());
}

void TestTokenDrop::otherDropsChangeNothing_data()
{
    QTest::addColumn<int>("payload");
    QTest::newRow("file list") << int(Payload::fileUrls);
    QTest::newRow("image") << int(Payload::image);
    QTest::newRow("rich text without plain text") << int(Payload::html);
    QTest::newRow("no data") << int(Payload::nothing);
}

void TestTokenDrop::otherDropsChangeNothing()
{
    QFETCH(int, payload);
    TokenDropTextField field(QStringLiteral("{YYYY}/{MM}"));
    field.resize(400, field.sizeHint().height());
    // Shown and exposed because the test compares grabbed pixels; `resting` is taken before any
    // drag event.
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    const QImage resting = field.grab().toImage();
    QSignalSpy changed(&field, &QLineEdit::textChanged);

    const auto mime = ::payload(Payload(payload), QStringLiteral("{Event}"));
    // Only enter and drop are sent, with copy as the sole action.
    QDragEnterEvent enter(QPoint(12, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &enter);
    QVERIFY(!enter.isAccepted());
    QVERIFY(!field.isDropTargeted());
    // A refused drag must not repaint the field: every pixel matches the resting grab.
    QCOMPARE(field.grab().toImage(), resting);

    // The drop is sent even though the enter was refused, to check the field also turns away a
    // drop on its own.
    QDropEvent drop(QPointF(12, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(field.text(), QStringLiteral("{YYYY}/{MM}"));
    QCOMPARE(changed.size(), 0);
}

void TestTokenDrop::highlightWhileTextHovers()
{
    TokenDropTextField field;
    field.resize(300, field.sizeHint().height());
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // Both points are on the middle column: `edge` is the top border row and `inside` the padding
    // beneath it; comparing rgb() ignores alpha.
    const QPoint inside(field.width() / 2, 4); // in the padding above the text
    const QPoint edge(field.width() / 2, 0);

    QImage shot = field.grab().toImage();
    QCOMPARE(shot.pixelColor(inside).rgb(), Theme::inset().rgb());
    QCOMPARE(shot.pixelColor(edge).rgb(), Theme::border().rgb());

    const auto mime = payload(Payload::plainText, QStringLiteral("{Event}"));
    // Passing false leaves the drag hovering, so the targeted look can be inspected.
    QVERIFY(dragAndDrop(&field, mime.get(), QPoint(10, 10), false));
    QVERIFY(field.isDropTargeted());
    QCOMPARE(field.dropHighlight(), 1.0);
    shot = field.grab().toImage();
    // The targeted fill and accent colours that replace the inset and border while a text drag
    // hovers.
    QCOMPARE(shot.pixelColor(inside).rgb(), Color(QStringLiteral("1C1A00")).rgb());
    QCOMPARE(shot.pixelColor(edge).rgb(), Color(QStringLiteral("F5C518")).rgb());
    // 1.5 pixels wide: the second row is half accent, half fill.
    const QColor second = shot.pixelColor(field.width() / 2, 1);
    // The red channel must lie strictly between 68 (0x1C + 40) and 205 (0xF5 − 40), which a pure
    // fill row or a pure accent row would fail.
    QVERIFY(second.red() > 0x1C + 40 && second.red() < 0xF5 - 40);

    QDragLeaveEvent leave;
    QApplication::sendEvent(&field, &leave);
    QVERIFY(!field.isDropTargeted());
    shot = field.grab().toImage();
    QCOMPARE(shot.pixelColor(inside).rgb(), Theme::inset().rgb());
    QCOMPARE(shot.pixelColor(edge).rgb(), Theme::border().rgb());
    // Leaving sends no drop, so the empty field stays empty.
    QCOMPARE(field.text(), QString());

    // With animations on, the change takes 0.1 s.
    Animations::setEnabled(true);
    // Right after the enter the highlight is still part-way; QTRY_COMPARE keeps polling until it
    // reaches 1.0, and animations are then turned off again for later slots.
    dragAndDrop(&field, mime.get(), QPoint(10, 10), false);
    QVERIFY(field.isDropTargeted());
    QVERIFY(field.dropHighlight() < 1.0);
    QTRY_COMPARE(field.dropHighlight(), 1.0);
    Animations::setEnabled(false);
}

void TestTokenDrop::dropCanBeUndone()
{
    TokenDropTextField field(QStringLiteral("{YYYY}"));
    const auto mime = payload(Payload::plainText, QStringLiteral("/{MM}"));
    dragAndDrop(&field, mime.get(), QPoint(5, 5));
    QCOMPARE(field.text(), QStringLiteral("{YYYY}/{MM}"));
    // One undo step removes the whole drop, so it goes onto the field's undo stack as a single
    // edit.
    field.undo();
    QCOMPARE(field.text(), QStringLiteral("{YYYY}"));
}

void TestTokenDrop::lookAndPlaceholder()
{
    TokenDropTextField field;
    QCOMPARE(field.placeholderText(),
             QStringLiteral("e.g. {YYYY}/{MM} - {Month}/{Event}/{YYYY}-{MM}-{DD}_{original}.{ext}"));
    // Font pixel size 11 and padding of 7 above and below set the height that sizeHint is expected
    // to give.
    QCOMPARE(field.font().pixelSize(), 11);
    QCOMPARE(field.palette().color(QPalette::Text), Theme::textPrimary());
    // 7 above and below the line of text.
    QCOMPARE(field.sizeHint().height(), field.fontMetrics().height() + 14);
    // The text starts 10 pixels in.
    field.setText(QStringLiteral("HHHH"));
    field.resize(300, field.sizeHint().height());
    const QImage shot = field.grab().toImage();
    // Scans columns rightwards from x = 2, leaving out three rows at the top and the bottom, and
    // takes the first column holding a pixel with lightness above 120 as the start of the glyph
    // ink; -1 means none was found.
    int firstInk = -1;
    for (int x = 2; x < shot.width() && firstInk < 0; ++x)
        for (int y = 3; y < shot.height() - 3; ++y)
            if (shot.pixelColor(x, y).lightness() > 120) {
                firstInk = x;
                // This break only leaves the row loop; the `firstInk < 0` test then stops the
                // column loop.
                break;
            }
    // Allows 10 to 12 so the side bearing and antialiasing of "H" can move the first lit column
    // past the 10-pixel inset; the message prints the column found.
    QVERIFY2(firstInk >= 10 && firstInk <= 12, qPrintable(QString::number(firstInk)));
}

void TestTokenDrop::screenshots()
{
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette look = page.palette();
    look.setColor(QPalette::Window, Theme::panel());
    page.setPalette(look);
    auto *column = new QVBoxLayout(&page);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    // Labels are created without a parent and become children of `page` once the layout adds them.
    const auto caption = [column](const QString &text) {
        auto *label = new QLabel(text);
        label->setFont(Theme::monoSmall());
        Theme::setTextColor(label, Theme::textDim());
        column->addWidget(label);
    };

    caption(QStringLiteral("empty (placeholder)"));
    column->addWidget(new TokenDropTextField);
    caption(QStringLiteral("a format"));
    column->addWidget(new TokenDropTextField(QStringLiteral("{YYYY}/{MM} - {Month}/{Event}")));
    caption(QStringLiteral("text drag hovering"));
    auto *targeted = new TokenDropTextField(QStringLiteral("{YYYY}/{MM}"));
    column->addWidget(targeted);
    caption(QStringLiteral("after dropping {Event}"));
    auto *dropped = new TokenDropTextField(QStringLiteral("{YYYY}/{MM}"));
    column->addWidget(dropped);
    page.resize(520, page.sizeHint().height());
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    const auto mime = payload(Payload::plainText, QStringLiteral("{Event}"));
    // The drags go out after the page is exposed and with animations off, so the capture shows one
    // field fully highlighted and the other already holding {Event}.
    dragAndDrop(targeted, mime.get(), QPoint(20, 10), false);
    dragAndDrop(dropped, mime.get(), QPoint(20, 10));
    // Screenshot::save returns a non-empty string on success; an empty one fails the test.
    QVERIFY(!Screenshot::save(&page, screenshotDir, QStringLiteral("token_drop_field")).isEmpty());
}

// QTEST_MAIN supplies main() with a QApplication; the .moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestTokenDrop)
#include "tst_tokendrop.moc"
