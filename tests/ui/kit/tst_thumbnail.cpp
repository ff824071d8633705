// Thumbnails: the three-slot gate (newest first, never more than three
// decodes at once, the slot back exactly once after every outcome), the
// cache in front of it (requests nobody waits for are dropped before they
// start), the extension table and pixel-size rule, the view's placeholder
// and late results, the plan list dropping rows scrolled past, and
// screenshots of real JPEG, HEIC and RAW (DNG) fixtures made here.

#include "Animations.h"
#include "Color.h"
#include "FilePlanList.h"
#include "FilePlanRow.h"
#include "PlanRowModel.h"
#include "Screenshot.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ThumbnailGate.h"
#include "ThumbnailView.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWaitCondition>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Built by plain string-literal concatenation, so the build must define the directory macro as a
// quoted string; screenshots() saves its picture under this folder.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// A decoder whose decodes start on their own but end only when the test
// opens their latch. It records the order of starts and the most decodes
// that ran at once.
class LatchedDecoder
{
public:
    // The ways a latched decode can end: with a thumbnail, with an empty image (no thumbnail) or
    // with a thrown exception, so each path the cache takes after a decode can be driven on
    // purpose.
    enum class Outcome { image, failure, exception };

    // The returned decoder captures this object by pointer, so the LatchedDecoder must outlive
    // every decode started through it; Rig and the tests declare it before any cache built on it,
    // so it is destroyed after that cache.
    ThumbnailDecoder decoder()
    {
        return [this](const QString &path, int maxPixelSize) { return decode(path, maxPixelSize); };
    }

    // A path opened before any decode of it waits stays in the table, so a later decode of it ends
    // at once; opening it again with another outcome replaces the earlier one. wakeAll wakes every
    // waiting decode, and each checks whether its own path is now open.
    void open(const QString &path, Outcome outcome = Outcome::image)
    {
        QMutexLocker lock(&m_mutex);
        m_open.insert(path, outcome);
        m_changed.wakeAll();
    }

    // Lets every decode, running or still to come, end with a thumbnail.
    void openAll()
    {
        QMutexLocker lock(&m_mutex);
        // Stays set: any decode started afterwards passes its wait straight away, which Rig relies
        // on when it is torn down in the middle of a test.
        m_allOpen = true;
        m_changed.wakeAll();
    }

    // Returns a copy taken under the lock, so the test thread can read it while decoder threads
    // append; its order is the order in which decodes took the mutex, which the newest-first
    // checks compare against.
    QStringList started() const
    {
        QMutexLocker lock(&m_mutex);
        return m_started;
    }
    // Counts decodes between their start and their latch opening, including those blocked on a
    // latch, so it measures slots in use rather than work being done.
    int running() const
    {
        QMutexLocker lock(&m_mutex);
        return m_running;
    }
    // The high-water mark of running; the cache tests expect exactly 3 when decodes pile up and at
    // most 3 under load.
    int mostAtOnce() const
    {
        QMutexLocker lock(&m_mutex);
        return m_most;
    }
    // The maxPixelSize of each decode in start order; pixelSizeRule expects a single entry equal
    // to the size the view asked for.
    QList<int> pixelSizes() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sizes;
    }

private:
    QImage decode(const QString &path, int maxPixelSize)
    {
        // One lock guards all state; QWaitCondition::wait releases it while blocked, which is what
        // lets open() and openAll() on the test thread get in.
        QMutexLocker lock(&m_mutex);
        m_started.append(path);
        m_sizes.append(maxPixelSize);
        // Raised before the wait, so a decode held on its latch already counts as running; with
        // three slots busy m_most reaches 3.
        m_most = qMax(m_most, ++m_running);
        // A loop, not a single wait: wakeAll also wakes decodes whose path was not the one opened,
        // and spurious wake-ups are allowed.
        while (!m_open.contains(path) && !m_allOpen)
            m_changed.wait(&m_mutex);
        --m_running;
        // A decode released only by openAll has no entry in m_open and takes the default outcome,
        // a thumbnail.
        switch (m_open.value(path, Outcome::image)) {
        // An empty QImage means no thumbnail; slotFreedOnEveryOutcome expects the cache to mark
        // the path failed.
        case Outcome::failure: return {};
        // Thrown after m_running was lowered, and QMutexLocker unlocks during unwinding, so a
        // throwing decode leaves the counters right for the next decode.
        case Outcome::exception: throw std::runtime_error("decoder failed");
        case Outcome::image: break;
        }
        // Half as high as wide: a request for 144 pixels yields 144×72, the size
        // cacheDecodesOnceAndRemembersFailures reads back, and the red 2:1 picture
        // viewShowsPlaceholderThenImage looks for.
        QImage image(maxPixelSize, maxPixelSize / 2, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }

    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    QHash<QString, Outcome> m_open;
    QStringList m_started;
    QList<int> m_sizes;
    int m_running = 0;
    int m_most = 0;
    bool m_allOpen = false;
};

// A gate, a latched decoder and a cache over them. On the way out every
// latch opens first, so a failed check never leaves the cache waiting for a
// decode that cannot end.
struct Rig {
    // Default-constructed, so it has the three slots every rig test counts on.
    ThumbnailGate gate;
    LatchedDecoder latches;
    // Declared last, so it is built after the gate and the decoder it uses and destroyed before
    // them.
    ThumbnailCache cache{gate, latches.decoder()};
    // The destructor body runs before any member is destroyed (then cache, latches, gate in that
    // order), which is what puts the opening ahead of the cache's teardown.
    ~Rig() { latches.openAll(); }
};

// The decodes started so far, when all were requested before any ended:
// the first three requests in any order (they are handed to threads at the
// same moment), then the waiting ones strictly newest first.
bool startedNewestFirst(const QStringList &started, const QStringList &requested, qsizetype count)
{
    // Too few or too many starts both fail, so QTRY_VERIFY keeps polling until exactly count
    // decodes have begun.
    if (started.size() != count)
        return false;
    // Example with requested a to g and count 5: together is 3, the first three starts must be a,
    // b and c in any order, and the remaining two must be g then f.
    const qsizetype together = qMin<qsizetype>(count, ThumbnailGate::slotCount);
    QStringList first = started.mid(0, together);
    QStringList expected = requested.mid(0, together);
    first.sort();
    expected.sort();
    // The waiting requests reversed give the order the gate serves them, newest first; only the
    // first count − together of them have started yet, none when count is 3 or less.
    QStringList waited = requested.mid(together);
    std::reverse(waited.begin(), waited.end());
    return first == expected && started.mid(together) == waited.mid(0, count - together);
}

// A grant that keeps its slot in `held` and notes its number in `granted`.
ThumbnailGate::Grant keeper(std::vector<ThumbnailGate::Slot> &held, QList<int> &granted, int number)
{
    // Captures the vector and the list by reference, so both must outlive every grant the gate may
    // still make; the slot is moved in because Slot cannot be copied.
    return [&held, &granted, number](ThumbnailGate::Slot slot) {
        granted.append(number);
        held.push_back(std::move(slot));
    };
}

// Runs a tool; false when it is missing or fails.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not start, so a missing tool, a
    // run past 60 seconds, a crash and a non-zero exit all end here.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << "failed:" << process.readAllStandardError();
        return false;
    }
    return true;
}

bool haveTool(const QString &name)
{
    // findExecutable searches the PATH and returns an empty string when the tool is not found.
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// A small picture with a sky, a sun, a hill and a caption, so each fixture
// can be told apart in a screenshot.
QImage scene(int width, int height, const QColor &sky, const QColor &hill, const QString &caption)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Top to bottom, from a lighter version of the sky colour down to the colour itself.
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky.lighter(140));
    gradient.setColorAt(1, sky);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 90));
    // The sun sits at three quarters of the width and 28% of the height, with a radius of 14% of
    // the height.
    painter.drawEllipse(QPointF(width * 0.75, height * 0.28), height * 0.14, height * 0.14);
    painter.setBrush(hill);
    // The centre lies below the bottom edge, at 110% of the height, so only the top arc of the
    // hill shows.
    painter.drawEllipse(QPointF(width * 0.3, height * 1.1), width * 0.7, height * 0.55);
    QFont font = Theme::mono(height / 5, Theme::bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The caption is centred in a band a third of the height high that starts at 55% of the
    // height, over the hill.
    painter.drawText(QRect(0, int(height * 0.55), width, height / 3), Qt::AlignCenter, caption);
    return image;
}

QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 90, written into the byte array through the buffer rather than to a file.
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A minimal DNG: a TIFF whose first directory holds a tiny grey "sensor"
// picture and whose second holds the embedded JPEG preview that camera RAW
// thumbnails are made from.
QByteArray tinyDng(const QByteArray &previewJpeg)
{
    // One TIFF directory entry: tag, field type, value count, and the 4-byte value field that
    // holds a small value in place or an offset.
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    // TIFF field type codes: 1 for BYTE, 3 for SHORT, 4 for LONG.
    constexpr quint16 SHORT = 3, LONG = 4, BYTE = 1;
    constexpr int side = 16;
    // A directory takes a 2-byte entry count, 12 bytes per entry and a 4-byte offset of the next
    // directory: 11 entries make 138 bytes, 3 entries make 42.
    const auto ifdSize = [](int entries) { return 2 + entries * 12 + 4; };
    const QList<Entry> ifd0Template{
        {254, LONG, 1, 0},                 // NewSubfileType: the main picture
        {256, SHORT, 1, side},             // ImageWidth
        {257, SHORT, 1, side},             // ImageLength
        {258, SHORT, 1, 8},                // BitsPerSample
        {259, SHORT, 1, 1},                // Compression: none
        {262, SHORT, 1, 1},                // PhotometricInterpretation: black is zero
        {273, LONG, 1, 0},                 // StripOffsets (set below)
        {277, SHORT, 1, 1},                // SamplesPerPixel
        {278, SHORT, 1, side},             // RowsPerStrip
        {279, LONG, 1, side * side},       // StripByteCounts
        {50706, BYTE, 4, 0x00000401},      // DNGVersion 1.4.0.0
    };
    const QList<Entry> ifd1Template{
        {259, SHORT, 1, 6},                // Compression: JPEG
        {513, LONG, 1, 0},                 // JPEGInterchangeFormat (set below)
        {514, LONG, 1, quint32(previewJpeg.size())},
    };
    // The 8-byte header ("II", 42 and the offset of the first directory) comes first, so the first
    // directory starts at 8.
    const quint32 ifd0 = 8;
    // With the sizes above: ifd1 = 8 + 138 = 146, the sensor strip at 146 + 42 = 188, and its 256
    // bytes put the JPEG preview at 444.
    const quint32 ifd1 = ifd0 + quint32(ifdSize(int(ifd0Template.size())));
    const quint32 pixels = ifd1 + quint32(ifdSize(int(ifd1Template.size())));
    const quint32 jpeg = pixels + side * side;

    QByteArray out;
    // "II" declares the file little-endian, so every number is written in that byte order.
    const auto put16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const auto put32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    // Takes the entries by value so the strip and preview offsets can be filled into a copy,
    // leaving the const templates as they are.
    const auto putIfd = [&](QList<Entry> entries, quint32 next) {
        put16(quint16(entries.size()));
        for (Entry &e : entries) {
            if (e.tag == 273)
                e.value = pixels;
            if (e.tag == 513)
                e.value = jpeg;
            put16(e.tag);
            put16(e.type);
            put32(e.count);
            // A single SHORT fills the first two bytes of the value field and the other two are
            // padded with zeros.
            if (e.type == SHORT && e.count == 1) {
                put16(quint16(e.value));
                put16(0);
            } else if (e.type == BYTE) {
                // The four DNGVersion bytes fit in the value field and are written there in order.
                out.append(char(1)).append(char(4)).append(char(0)).append(char(0));
            } else {
                put32(e.value);
            }
        }
        // 0 after the second directory ends the chain of directories.
        put32(next);
    };
    // "II" marks little-endian and 42 is the TIFF magic number; the first directory's offset
    // follows.
    out.append("II", 2);
    put16(42);
    put32(ifd0);
    putIfd(ifd0Template, ifd1);
    putIfd(ifd1Template, 0);
    // 16×16 one-byte samples: i % 251 keeps each below 251 and makes a varied grey strip of
    // exactly the 256 bytes StripByteCounts promises.
    for (int i = 0; i < side * side; ++i)
        out.append(char(i % 251));
    // The preview follows the strip directly, at the offset written into JPEGInterchangeFormat.
    out.append(previewJpeg);
    return out;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // False on an open error or a short write; Truncate makes a rerun overwrite an older, longer
    // file completely.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Each private slot runs as a Qt test function; the gate tests run with no event loop, while the
// cache and view tests poll with QTRY_ macros for decodes ending on other threads.
class TestThumbnail : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void gateGrantsThreeThenQueues();
    void gateServesNewestFirst();
    void gateCancelsWaitersBeforeTheyStart();
    void gateCountIsGuarded_data();
    void gateCountIsGuarded();
    void declinedSlotPassesOn();

    void fourRequestsStartThree();
    void waitersStartNewestFirst();
    void requestsNobodyWaitsForAreDropped();
    void listDropsRowsScrolledPast();
    void neverMoreThanThreeUnderLoad();
    void slotFreedOnEveryOutcome_data();
    void slotFreedOnEveryOutcome();

    void extensionTable_data();
    void extensionTable();
    void pixelSizeRule_data();
    void pixelSizeRule();
    void cacheDecodesOnceAndRemembersFailures();

    void viewShowsPlaceholderThenImage();
    void pathChangeClearsAtOnce();
    void lateResultAfterViewIsGone();
    void cacheGoneWithDecodesQueued();

    void fixturesDecode_data();
    void fixturesDecode();
    void screenshots();

private:
    // Creates a fixture the first time a kind is asked for and returns its path, or an empty
    // string when it cannot be made.
    QString fixture(const QString &kind);
    // Holds every fixture for the whole run and is removed with the test object.
    QTemporaryDir m_dir;
};

void TestThumbnail::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    // Must succeed: scene() and the screenshot captions draw with the theme's mono font.
    QVERIFY(Theme::ensureFonts());
    Animations::setEnabled(false);
    QVERIFY(m_dir.isValid());
}

// ---- The gate on its own ---------------------------------------------------

void TestThumbnail::gateGrantsThreeThenQueues()
{
    ThumbnailGate gate;
    QCOMPARE(gate.freeSlots(), 3);
    std::vector<ThumbnailGate::Slot> held;
    QList<int> granted;
    // Each grant runs inside acquire itself, so granted is filled without any event loop; the
    // fourth call finds no slot and waits.
    for (int i = 0; i < 4; ++i)
        gate.acquire(keeper(held, granted, i));
    QCOMPARE(granted, (QList<int>{0, 1, 2}));
    QCOMPARE(gate.freeSlots(), 0);
    QCOMPARE(gate.waiterCount(), 1);

    // A slot given back goes straight to the waiter: the count of free slots
    // never rises above 0 on the way.
    held.front().release();
    QCOMPARE(granted, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(gate.freeSlots(), 0);
    QCOMPARE(gate.waiterCount(), 0);

    // With no waiter, each slot given back adds one, back to 3.
    for (int i = 1; i <= 3; ++i) {
        // Position 0 was released above; positions 1 and 2 hold the first requests' slots and
        // position 3 holds the slot the waiter got.
        held.at(size_t(i)).release();
        QCOMPARE(gate.freeSlots(), i);
    }
}

void TestThumbnail::gateServesNewestFirst()
{
    ThumbnailGate gate;
    std::vector<ThumbnailGate::Slot> held;
    // Reserved so that pushes made by grants during a release never move the slots already held.
    held.reserve(16);
    QList<int> granted;
    for (int i = 0; i < 8; ++i)
        gate.acquire(keeper(held, granted, i));
    // Requests 0 to 2 hold slots; 3 to 7 wait.
    QCOMPARE(gate.waiterCount(), 5);
    // Two more arrive while the first slot is still held: they go first.
    held.at(0).release();
    QCOMPARE(granted.last(), 7);
    gate.acquire(keeper(held, granted, 8));
    gate.acquire(keeper(held, granted, 9));
    for (size_t i = 1; i < 6; ++i)
        held.at(i).release();
    // Trace: releasing slot 0 went to 7; 8 and 9 then joined waiters 3 to 6, and the five releases
    // gave 9, 8, 6, 5 and 4 in turn, the newest waiter each time, so newcomers overtook older
    // waiters.
    QCOMPARE(granted, (QList<int>{0, 1, 2, 7, 9, 8, 6, 5, 4}));
    QCOMPARE(gate.waiterCount(), 1); // the oldest waits for the next free slot
    // Position 6 holds the slot request 6 received; its release serves 3, the last waiter.
    held.at(6).release();
    QCOMPARE(granted.last(), 3);
    QCOMPARE(gate.waiterCount(), 0);
}

void TestThumbnail::gateCancelsWaitersBeforeTheyStart()
{
    // One slot, so every request after the first waits and gets a ticket.
    ThumbnailGate gate(1);
    std::vector<ThumbnailGate::Slot> held;
    QList<int> granted;
    // A request granted at once gets ticket 0, which no waiter gets, so cancel(0) below finds
    // nothing to cancel.
    QCOMPARE(gate.acquire(keeper(held, granted, 0)), ThumbnailGate::Ticket(0)); // granted at once
    const ThumbnailGate::Ticket first = gate.acquire(keeper(held, granted, 1));
    const ThumbnailGate::Ticket second = gate.acquire(keeper(held, granted, 2));
    QVERIFY(first != 0 && second != 0 && first != second);

    // Cancelling removes the waiter for good, so only request 1 receives the slot freed below.
    QVERIFY(gate.cancel(second));
    QVERIFY(!gate.cancel(second)); // once only
    QCOMPARE(gate.waiterCount(), 1);
    held.at(0).release();
    QCOMPARE(granted, (QList<int>{0, 1}));
    // A request already granted can no longer be cancelled.
    QVERIFY(!gate.cancel(first));
    QVERIFY(!gate.cancel(0));
    held.at(1).release();
    QCOMPARE(gate.freeSlots(), 1);
}

void TestThumbnail::gateCountIsGuarded_data()
{
    QTest::addColumn<QString>("misuse");
    QTest::newRow("slot released twice") << QStringLiteral("twice");
    QTest::newRow("released, then destroyed") << QStringLiteral("then destroyed");
    QTest::newRow("moved, both destroyed") << QStringLiteral("moved");
    QTest::newRow("moved onto a held slot") << QStringLiteral("assigned");
    QTest::newRow("grant declines") << QStringLiteral("declines");
    QTest::newRow("grant throws") << QStringLiteral("throws");
    QTest::newRow("grant throws after keeping it") << QStringLiteral("keeps and throws");
    QTest::newRow("empty grant") << QStringLiteral("empty");
}

void TestThumbnail::gateCountIsGuarded()
{
    QFETCH(QString, misuse);
    // Slots can only be moved, so the duty to give a slot back travels with its ownership.
    static_assert(!std::is_copy_constructible_v<ThumbnailGate::Slot>);

    // Whatever the misuse, a slot goes back exactly once: the gate ends with
    // exactly its two slots, and a later request is served once.
    ThumbnailGate gate(2);
    std::vector<ThumbnailGate::Slot> held;
    held.reserve(4);
    QList<int> granted;
    gate.acquire(keeper(held, granted, 0));
    // Holds nothing unless a grant moves a slot into it; the release below must then do nothing.
    ThumbnailGate::Slot kept;
    if (misuse == QLatin1String("declines")) {
        // The grant drops its slot unused, and the slot must come straight back.
        gate.acquire([](ThumbnailGate::Slot) {});
    } else if (misuse == QLatin1String("throws")) {
        gate.acquire([](ThumbnailGate::Slot) { throw std::runtime_error("grant failed"); });
    } else if (misuse == QLatin1String("keeps and throws")) {
        gate.acquire([&kept](ThumbnailGate::Slot slot) {
            kept = std::move(slot);
            throw std::runtime_error("grant failed");
        });
    } else if (misuse == QLatin1String("empty")) {
        // An empty std::function as the grant; the gate must not lose the slot over it.
        gate.acquire({});
    } else {
        gate.acquire(keeper(held, granted, 1));
        // The reference stays valid because reserve(4) keeps the vector from reallocating when
        // later grants push into it.
        ThumbnailGate::Slot &slot = held.at(1);
        if (misuse == QLatin1String("twice")) {
            slot.release();
            slot.release();
        } else if (misuse == QLatin1String("then destroyed")) {
            slot.release();
        } else if (misuse == QLatin1String("moved")) {
            // The moved-to slot goes out of scope at the end of this branch and returns the slot
            // there; the moved-from one left in held returns nothing when held is cleared.
            ThumbnailGate::Slot moved = std::move(slot);
            QVERIFY(moved.isHeld() && !slot.isHeld());
        } else if (misuse == QLatin1String("assigned")) {
            ThumbnailGate::Slot other;
            other = std::move(slot);
            // Assigning over a held slot returns what it held before taking the new one, so one
            // slot is free here and both are free once other goes out of scope.
            other = std::move(held.at(0)); // gives back the slot it held first
            QCOMPARE(gate.freeSlots(), 1);
        }
    }
    // In "keeps and throws" the grant moved its slot into kept before throwing, so it is still
    // held and none is free until kept is released.
    const qint64 expectedFree = misuse == QLatin1String("keeps and throws") ? 0 : 1;
    // In "assigned", other already returned both slots at the end of its branch, so 2 are free and
    // the check for 1 does not apply.
    if (misuse != QLatin1String("assigned"))
        QCOMPARE(gate.freeSlots(), expectedFree);
    // Returns the slot kept in "keeps and throws"; in every other row kept holds nothing.
    kept.release();

    // A slot is free in every row, so this grant runs at once; clearing held then returns it
    // together with request 0's slot.
    gate.acquire(keeper(held, granted, 2));
    held.clear();
    QCOMPARE(granted.count(2), 1);
    QCOMPARE(gate.freeSlots(), 2);
    QCOMPARE(gate.waiterCount(), 0);
}

void TestThumbnail::declinedSlotPassesOn()
{
    ThumbnailGate gate(1);
    std::vector<ThumbnailGate::Slot> held;
    QList<int> granted;
    gate.acquire(keeper(held, granted, 0));
    gate.acquire(keeper(held, granted, 1));
    // As the newest waiter it is served first when slot 0 comes back, and dropping its slot passes
    // the slot on to request 1.
    gate.acquire([](ThumbnailGate::Slot) {}); // gives up, as a closed cache does
    held.at(0).release();
    QCOMPARE(granted, (QList<int>{0, 1}));
    QCOMPARE(gate.freeSlots(), 0);
    held.at(1).release();
    QCOMPARE(gate.freeSlots(), 1);
    // A decline of a free slot puts it back.
    gate.acquire([](ThumbnailGate::Slot) {});
    QCOMPARE(gate.freeSlots(), 1);

    // A long queue of declining waiters is passed through without recursion.
    gate.acquire(keeper(held, granted, 2));
    // When request 2's slot comes back, each of the 100000 decliners gets it and drops it in turn,
    // and at the end it is free again.
    for (int i = 0; i < 100000; ++i)
        gate.acquire([](ThumbnailGate::Slot) {});
    held.at(2).release();
    QCOMPARE(gate.waiterCount(), 0);
    QCOMPARE(gate.freeSlots(), 1);
}

// ---- The gate in front of real background decodes --------------------------

void TestThumbnail::fourRequestsStartThree()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    const QStringList paths{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg"), QStringLiteral("/p/c.jpg"),
                            QStringLiteral("/p/d.jpg")};
    // request returns a null image while nothing is cached; the decodes run on other threads, so
    // starts are polled with QTRY.
    for (const QString &path : paths)
        QVERIFY(cache.request(path, 144).isNull());

    QTRY_VERIFY(startedNewestFirst(latches.started(), paths, 3));
    QCOMPARE(gate.freeSlots(), 0);
    QCOMPARE(gate.waiterCount(), 1);
    // A request still queued in the gate already reports loading.
    QCOMPARE(cache.status(paths.at(3), 144), ThumbnailCache::Status::loading);

    // Ending b's decode frees one slot, which goes to d, the only waiter.
    latches.open(paths.at(1));
    QTRY_VERIFY(startedNewestFirst(latches.started(), paths, 4));
    QCOMPARE(gate.freeSlots(), 0);
    QCOMPARE(gate.waiterCount(), 0);
    QTRY_COMPARE(cache.status(paths.at(1), 144), ThumbnailCache::Status::ready);

    for (const QString &path : paths)
        latches.open(path);
    // All four decodes must have returned their slots.
    QTRY_COMPARE(gate.freeSlots(), 3);
    QCOMPARE(latches.mostAtOnce(), 3);
}

void TestThumbnail::waitersStartNewestFirst()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    QStringList paths;
    for (char c = 'a'; c <= 'g'; ++c)
        paths << QStringLiteral("/newest/%1.jpg").arg(QLatin1Char(c));
    for (const QString &path : paths)
        cache.request(path, 144);
    QTRY_VERIFY(startedNewestFirst(latches.started(), paths, 3));

    // Whichever running decode ends, the newest waiter takes the slot.
    QStringList running = latches.started();
    int expectedStarted = 3;
    // Ends decodes alternately from the end and the start of the running list; each ending starts
    // the next waiter, appended to running, so the loop stops only when all 7 decodes have ended.
    for (int step = 0; !running.isEmpty(); ++step) {
        latches.open(step % 2 ? running.takeFirst() : running.takeLast());
        // Capped at 7: after four endings every path has started, and later endings start nothing.
        expectedStarted = qMin(int(paths.size()), expectedStarted + 1);
        QTRY_VERIFY2(startedNewestFirst(latches.started(), paths, expectedStarted),
                     qPrintable(latches.started().join(QLatin1Char(' '))));
        QVERIFY(latches.running() <= 3);
        // started[3 + step] is the decode that this step's ending let in; once all 7 have started
        // there is none to add.
        if (latches.started().size() > 3 + step)
            running.append(latches.started().at(3 + step));
    }
    QTRY_COMPARE(gate.freeSlots(), 3);
    QCOMPARE(latches.mostAtOnce(), 3);
}

void TestThumbnail::neverMoreThanThreeUnderLoad()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << QStringLiteral("/load/%1.heic").arg(i);
    // Open every latch in advance: decodes end as fast as they can, on
    // several threads, while the queue drains.
    for (const QString &path : paths)
        latches.open(path);
    // Made before the first request, so no finished signal is missed.
    QSignalSpy finished(&cache, &ThumbnailCache::finished);
    for (const QString &path : paths)
        cache.request(path, 96);
    QTRY_COMPARE(finished.size(), paths.size());
    QCOMPARE(latches.started().size(), paths.size());
    // m_most is raised under the decoder's lock, so any moment with four decodes inside at once
    // would show here.
    QVERIFY(latches.mostAtOnce() <= 3);
    QCOMPARE(gate.freeSlots(), 3);
    QCOMPARE(gate.waiterCount(), 0);
}

void TestThumbnail::slotFreedOnEveryOutcome_data()
{
    // The enum travels as an int in the test data and is cast back when the latch is opened.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("hasImage");
    QTest::newRow("thumbnail made") << int(LatchedDecoder::Outcome::image) << true;
    QTest::newRow("no thumbnail") << int(LatchedDecoder::Outcome::failure) << false;
    QTest::newRow("decoder threw") << int(LatchedDecoder::Outcome::exception) << false;
}

void TestThumbnail::slotFreedOnEveryOutcome()
{
    QFETCH(int, outcome);
    QFETCH(bool, hasImage);

    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    QSignalSpy finished(&cache, &ThumbnailCache::finished);
    const QStringList paths{QStringLiteral("/o/1.png"), QStringLiteral("/o/2.png"), QStringLiteral("/o/3.png"),
                            QStringLiteral("/o/waiting.png")};
    for (const QString &path : paths)
        cache.request(path, 144);
    // Only three start; the fourth request waits in the gate.
    QTRY_COMPARE(latches.started().size(), 3);

    // The first decode ends with this outcome; its slot goes to the waiter.
    latches.open(paths.at(0), LatchedDecoder::Outcome(outcome));
    // The fourth start shows the slot came back after this outcome, a thrown exception included.
    QTRY_COMPARE(latches.started().size(), 4);
    QTRY_COMPARE(finished.size(), 1);
    // The signal's first argument is the path and its third the image, which is empty for both a
    // failure and an exception.
    QCOMPARE(finished.at(0).at(0).toString(), paths.at(0));
    QCOMPARE(!finished.at(0).at(2).value<QImage>().isNull(), hasImage);
    // An empty result and a thrown decode both leave the path failed rather than loading.
    QCOMPARE(cache.status(paths.at(0), 144),
             hasImage ? ThumbnailCache::Status::ready : ThumbnailCache::Status::failed);

    for (const QString &path : paths)
        latches.open(path);
    QTRY_COMPARE(gate.freeSlots(), 3);
}

void TestThumbnail::requestsNobodyWaitsForAreDropped()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    QStringList p;
    for (int i = 0; i < 8; ++i)
        p << QStringLiteral("/drop/%1.jpg").arg(i);
    // Plain QObjects as the requesters the cache tracks per request; b lives on the heap so it can
    // be destroyed in the middle of the test.
    QObject a;
    auto b = std::make_unique<QObject>();
    for (int i = 0; i < 3; ++i)
        cache.request(p.at(i), 144, &a);
    QTRY_COMPARE(latches.started().size(), 3);
    cache.request(p.at(3), 144, &a);
    cache.request(p.at(4), 144, b.get());
    cache.request(p.at(5), 144, &a);
    // A request with no object keeps 5 alive whatever a does.
    cache.request(p.at(5), 144); // also asked for without a view
    cache.request(p.at(6), 144, &a);
    cache.request(p.at(6), 144, b.get());
    // Waiting now: 3 (a), 4 (b), 5 (a and the request with no object) and 6 (a and b); 0 to 2 run.
    QCOMPARE(gate.waiterCount(), 4);

    // The only view waiting for 3 withdraws: dropped before it starts.
    cache.withdraw(&a, p.at(3), 144);
    QCOMPARE(cache.status(p.at(3), 144), ThumbnailCache::Status::absent);
    QCOMPARE(gate.waiterCount(), 3);
    // A withdraws from everything: 5 is kept for the request without a view,
    // 6 for b; the running decodes go on.
    cache.withdraw(&a);
    QCOMPARE(gate.waiterCount(), 3);
    QCOMPARE(cache.status(p.at(0), 144), ThumbnailCache::Status::loading);
    // B goes away: 4 and 6 are dropped.
    b.reset();
    QCOMPARE(gate.waiterCount(), 1);
    QCOMPARE(cache.decodesDropped(), 3);
    QCOMPARE(cache.status(p.at(4), 144), ThumbnailCache::Status::absent);
    QCOMPARE(cache.status(p.at(6), 144), ThumbnailCache::Status::absent);

    // A view that comes back for a queued request moves it to the front.
    QObject c;
    // 3 and 7 are new requests, while 5 is still queued: asking for it again makes it the newest
    // waiter, ahead of 3 and 7.
    cache.request(p.at(3), 144, &c);
    cache.request(p.at(7), 144, &c);
    cache.request(p.at(5), 144, &c);
    latches.open(p.at(0));
    QTRY_COMPARE(latches.started().size(), 4);
    // The first freed slot goes to 5, the next to 7, the newest of the rest; 3 starts last.
    QCOMPARE(latches.started().at(3), p.at(5));
    latches.open(p.at(1));
    QTRY_COMPARE(latches.started().size(), 5);
    QCOMPARE(latches.started().at(4), p.at(7));

    latches.openAll();
    QTRY_COMPARE(gate.freeSlots(), 3);
    // 0, 1, 2, 5, 7 and 3: none of the dropped requests ever reached the decoder.
    QCOMPARE(latches.started().size(), 6);
    QTRY_COMPARE(cache.decodesPending(), 0);
    for (int i : {0, 1, 2, 3, 5, 7})
        QTRY_COMPARE(cache.status(p.at(i), 144), ThumbnailCache::Status::ready);
}

void TestThumbnail::listDropsRowsScrolledPast()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    PlanRowModel model;
    QList<PlanRow> rows;
    for (int i = 0; i < 300; ++i) {
        PlanRow row;
        row.id = QUuid::createUuid();
        row.source = QStringLiteral("/scroll/%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        row.destination = QStringLiteral("/out/2024/%1.jpg").arg(i);
        row.action = QStringLiteral("COPY->");
        rows.append(row);
    }
    model.setRows(rows);
    // The list gets the rig's cache, so its rows' thumbnails go through the latched decoder.
    FilePlanList list(nullptr, &cache);
    list.setModel(&model);
    // Eight rows tall, so about eight rows are in sight at a time.
    list.resize(640, 8 * FilePlanRow::rowHeight());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Three decodes take the slots and stay held on their latches, so no slot frees while
    // scrolling.
    QTRY_COMPARE(latches.started().size(), 3);

    // Scroll to the end while no decode finishes.
    QScrollBar *bar = list.verticalScrollBar();
    // Steps three rows at a time and lets events run after each step, so rows come into sight and
    // leave again with no slot free.
    for (int value = 0; value <= bar->maximum(); value += FilePlanRow::rowHeight() * 3) {
        bar->setValue(value);
        QCoreApplication::processEvents();
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    // Twice, so work posted while the first round is handled also runs.
    QCoreApplication::processEvents();

    QStringList inSight;
    for (int r = 0; r < model.rowCount(); ++r)
        if (list.visualRect(model.index(r)).intersects(list.viewport()->rect()))
            inSight << rows.at(r).source;
    // A row cut at an edge makes the count 9.
    QVERIFY(inSight.size() >= 8 && inSight.size() <= 9);
    QVERIFY(inSight.contains(rows.last().source));
    // Only the rows in sight still wait; the rest were dropped unstarted.
    QVERIFY2(gate.waiterCount() <= inSight.size(), qPrintable(QString::number(gate.waiterCount())));
    // More than 250 of the 300 requests were dropped before reaching a slot.
    QVERIFY(cache.decodesDropped() > 250);

    latches.openAll();
    for (const QString &path : std::as_const(inSight))
        QTRY_COMPARE(cache.status(path, 144), ThumbnailCache::Status::ready);
    QTRY_COMPARE(gate.freeSlots(), 3);
    // Besides the first three, only rows in sight may ever have started.
    QVERIFY(latches.started().size() <= 3 + inSight.size());
}

// ---- Extension table, pixel size and the cache ------------------------------

void TestThumbnail::extensionTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("decoded");
    // 18 names but 17 extensions: jpg appears twice in different cases, which also shows the match
    // ignores case.
    const QStringList yes{QStringLiteral("a.jpg"),  QStringLiteral("a.JPG"),  QStringLiteral("a.jpeg"),
                          QStringLiteral("a.png"),  QStringLiteral("a.heic"), QStringLiteral("a.HEIF"),
                          QStringLiteral("a.tif"),  QStringLiteral("a.Tiff"), QStringLiteral("a.bmp"),
                          QStringLiteral("a.webp"), QStringLiteral("a.arw"),  QStringLiteral("a.cr2"),
                          QStringLiteral("a.cr3"),  QStringLiteral("a.nef"),  QStringLiteral("a.orf"),
                          QStringLiteral("a.raf"),  QStringLiteral("a.rw2"),  QStringLiteral("a.DNG")};
    for (const QString &name : yes)
        QTest::newRow(qPrintable(name)) << name << true;
    // ".jpg" has no base name and "photo.jpg.txt" counts by its last suffix; avif and nrw are not
    // in the table.
    const QStringList no{QStringLiteral("clip.mov"), QStringLiteral("anim.gif"), QStringLiteral("README"),
                         QStringLiteral("photo.avif"), QStringLiteral("scan.nrw"), QStringLiteral(".jpg"),
                         QStringLiteral("photo.jpg.txt")};
    for (const QString &name : no)
        QTest::newRow(qPrintable(name)) << name << false;
}

void TestThumbnail::extensionTable()
{
    QFETCH(QString, name);
    QFETCH(bool, decoded);
    QCOMPARE(ThumbnailCache::thumbnailExtensions().size(), 17);
    QCOMPARE(ThumbnailCache::hasThumbnailExtension(QStringLiteral("/x/") + name), decoded);

    // A file outside the table is never handed to the decoder.
    ThumbnailGate gate;
    LatchedDecoder latches;
    // Opened in advance, so a decode of a listed name ends at once and returns its slot before the
    // last check.
    latches.open(QStringLiteral("/x/") + name);
    ThumbnailCache cache(gate, latches.decoder());
    cache.request(QStringLiteral("/x/") + name, 144);
    if (decoded) {
        QTRY_COMPARE(latches.started().size(), 1);
    } else {
        QCOMPARE(cache.status(QStringLiteral("/x/") + name, 144), ThumbnailCache::Status::absent);
        QCOMPARE(cache.decodesStarted(), 0);
        QCOMPARE(gate.freeSlots(), 3);
    }
    QTRY_COMPARE(gate.freeSlots(), 3);
}

void TestThumbnail::pixelSizeRule_data()
{
    QTest::addColumn<qreal>("side");
    QTest::addColumn<int>("pixels");
    // Twice the side, truncated: 36.3 gives 72.6, so 72; 59.99 gives 119.98, so 119.
    QTest::newRow("plan row, 72") << qreal(72) << 144;
    QTest::newRow("fraction truncated, 36.3") << qreal(36.3) << 72;
    QTest::newRow("inspector, 48") << qreal(48) << 96;
    QTest::newRow("just under a whole, 59.99") << qreal(59.99) << 119;
    QTest::newRow("duplicate viewer, 120") << qreal(120) << 240;
}

void TestThumbnail::pixelSizeRule()
{
    QFETCH(qreal, side);
    QFETCH(int, pixels);
    QCOMPARE(ThumbnailCache::pixelSizeFor(side), pixels);

    // The view asks the decoder for exactly that many pixels.
    ThumbnailGate gate;
    LatchedDecoder latches;
    latches.open(QStringLiteral("/size/a.jpg"));
    ThumbnailCache cache(gate, latches.decoder());
    ThumbnailView view(QStringLiteral("/size/a.jpg"), side, nullptr, &cache);
    view.show();
    // Exactly one decode, at the computed size.
    QTRY_COMPARE(latches.pixelSizes(), QList<int>{pixels});
    QTRY_VERIFY(!view.image().isNull());
}

void TestThumbnail::cacheDecodesOnceAndRemembersFailures()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    const QString good = QStringLiteral("/c/good.jpg");
    const QString bad = QStringLiteral("/c/bad.jpg");
    latches.open(good);
    latches.open(bad, LatchedDecoder::Outcome::failure);

    // Asked many times while loading: one decode.
    for (int i = 0; i < 5; ++i) {
        cache.request(good, 144);
        cache.request(bad, 144);
    }
    QTRY_COMPARE(cache.status(good, 144), ThumbnailCache::Status::ready);
    QTRY_COMPARE(cache.status(bad, 144), ThumbnailCache::Status::failed);
    // One decode per path despite ten requests.
    QCOMPARE(cache.decodesStarted(), 2);

    // A cached thumbnail comes back at once; a failure is not retried
    // unless asked; another size is another decode.
    QCOMPARE(cache.request(good, 144).size(), QSize(144, 72));
    QVERIFY(cache.request(bad, 144).isNull());
    QCOMPARE(cache.decodesStarted(), 2);
    // With true as the fourth argument the remembered failure is decoded again.
    cache.request(bad, 144, nullptr, true);
    QCOMPARE(cache.decodesStarted(), 3);
    // The size is part of the key: the same path at 96 is a new decode.
    cache.request(good, 96);
    QCOMPARE(cache.decodesStarted(), 4);
    QTRY_COMPARE(gate.freeSlots(), 3);
    QTRY_COMPARE(cache.status(good, 96), ThumbnailCache::Status::ready);

    // clear forgets thumbnails and failures alike.
    cache.clear();
    QCOMPARE(cache.status(good, 144), ThumbnailCache::Status::absent);
    QCOMPARE(cache.status(bad, 144), ThumbnailCache::Status::absent);
}

// ---- The view -----------------------------------------------------------------

void TestThumbnail::viewShowsPlaceholderThenImage()
{
    Rig rig;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    const QString path = QStringLiteral("/v/photo.jpg");
    // Side 72 gives a 72×72 size hint and, by the pixel-size rule, a request for 144 pixels.
    ThumbnailView view(path, 72, nullptr, &cache);
    QCOMPARE(view.sizeHint(), QSize(72, 72));
    // Nothing is decoded before the view is shown.
    QCOMPARE(cache.decodesStarted(), 0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(latches.started().size(), 1);

    // The placeholder: the dark square (corners rounded away) and the
    // symbol in the middle.
    QImage shot = view.grab().toImage();
    // x 10 on the middle row lies inside the square, away from the rounded corners and the central
    // symbol.
    QCOMPARE(shot.pixelColor(10, 36).rgb(), Color(QStringLiteral("1A1A1A")).rgb());
    // The corner pixel falls outside the rounded square.
    QVERIFY(shot.pixelColor(0, 0).rgb() != Color(QStringLiteral("1A1A1A")).rgb());

    latches.open(path);
    QTRY_VERIFY(!view.image().isNull());
    shot = view.grab().toImage();
    // The decoded picture (red, twice as wide as high) fills the square.
    QCOMPARE(shot.pixelColor(36, 36).rgb(), QColor(Qt::red).rgb());
    QCOMPARE(shot.pixelColor(36, 2).rgb(), QColor(Qt::red).rgb());
    QCOMPARE(shot.pixelColor(2, 36).rgb(), QColor(Qt::red).rgb());
}

void TestThumbnail::pathChangeClearsAtOnce()
{
    Rig rig;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    const QString first = QStringLiteral("/v/first.jpg");
    const QString second = QStringLiteral("/v/second.jpg");
    latches.open(first);
    ThumbnailView view(first, 72, nullptr, &cache);
    view.show();
    QTRY_VERIFY(!view.image().isNull());

    // The old image goes at once, before any decode of the new path.
    view.setPath(second);
    QVERIFY(view.image().isNull());
    // first's decode was already done; second's starts and stays held on its latch.
    QTRY_COMPARE(latches.started(), (QStringList{first, second}));
    // A late result for the old path does not come back.
    cache.clear();
    cache.request(first, 144);
    QTRY_COMPARE(cache.status(first, 144), ThumbnailCache::Status::ready);
    // The view, now on second, keeps no image from it.
    QVERIFY(view.image().isNull());

    latches.open(second);
    QTRY_VERIFY(!view.image().isNull());
    QCOMPARE(view.path(), second);
}

void TestThumbnail::lateResultAfterViewIsGone()
{
    Rig rig;
    ThumbnailGate &gate = rig.gate;
    LatchedDecoder &latches = rig.latches;
    ThumbnailCache &cache = rig.cache;
    const QString path = QStringLiteral("/late/photo.jpg");
    auto view = std::make_unique<ThumbnailView>(path, 72, nullptr, &cache);
    view->show();
    QTRY_COMPARE(latches.started().size(), 1);
    // The view is destroyed while its decode is still held on its latch.
    view.reset();

    // The decode runs to its end; its result is cached and reaches no view.
    QSignalSpy finished(&cache, &ThumbnailCache::finished);
    latches.open(path);
    // The decode still finishes once, with no view to receive it.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(cache.status(path, 144), ThumbnailCache::Status::ready);
    QTRY_COMPARE(gate.freeSlots(), 3);

    // A new view of the same file shows the cached thumbnail at once.
    ThumbnailView again(path, 72, nullptr, &cache);
    again.show();
    // No wait: the image is there right after show, from the cache.
    QVERIFY(!again.image().isNull());
    // And the cache started no second decode.
    QCOMPARE(cache.decodesStarted(), 1);
}

void TestThumbnail::cacheGoneWithDecodesQueued()
{
    // The process-wide gate outlives any cache: a cache that goes away with
    // decodes running and waiting gives every slot back.
    ThumbnailGate gate;
    LatchedDecoder latches;
    {
        ThumbnailCache cache(gate, latches.decoder());
        // Declared after the cache, so it runs first on leaving the scope, even when a QTRY check
        // returns early: held decodes end before the cache's teardown.
        const auto opener = qScopeGuard([&latches] { latches.openAll(); });
        for (int i = 0; i < 6; ++i)
            cache.request(QStringLiteral("/gone/%1.jpg").arg(i), 144);
        QTRY_COMPARE(latches.started().size(), 3);
        // Six requests, three slots: three run and three wait.
        QCOMPARE(gate.waiterCount(), 3);
        for (int i = 0; i < 6; ++i)
            latches.open(QStringLiteral("/gone/%1.jpg").arg(i));
    }
    // Checked right after the cache is gone: its teardown has returned every slot, running and
    // waiting alike.
    QCOMPARE(gate.freeSlots(), 3);
    QCOMPARE(gate.waiterCount(), 0);
    // Waiting decodes may start or be dropped during teardown, so only the first three are
    // certain.
    QVERIFY(latches.started().size() >= 3);
}

// ---- Real files ---------------------------------------------------------------

QString TestThumbnail::fixture(const QString &kind)
{
    // One file name per kind; any other kind gives the text file named .jpg.
    const QString path = m_dir.filePath(kind == QLatin1String("jpeg")   ? QStringLiteral("beach.JPG")
                                        : kind == QLatin1String("heic") ? QStringLiteral("forest.heic")
                                        : kind == QLatin1String("raw")  ? QStringLiteral("desert.dng")
                                                                        : QStringLiteral("not-an-image.jpg"));
    // Made once per run and reused by later tests.
    if (QFile::exists(path))
        return path;
    if (kind == QLatin1String("jpeg"))
        return scene(400, 300, QColor(40, 110, 200), QColor(230, 200, 140), QStringLiteral("JPEG")).save(path, "JPG", 90)
                   ? path
                   : QString();
    if (kind == QLatin1String("heic")) {
        // Without heif-enc there is no HEIC fixture, and the empty path tells the caller so.
        if (!haveTool(QStringLiteral("heif-enc")))
            return {};
        const QString png = m_dir.filePath(QStringLiteral("forest.png"));
        if (!scene(320, 240, QColor(70, 120, 90), QColor(20, 80, 30), QStringLiteral("HEIC")).save(png, "PNG"))
            return {};
        // heif-enc encodes the PNG at quality 80 into the .heic path.
        return run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("80"), png, QStringLiteral("-o"), path})
                   ? path
                   : QString();
    }
    if (kind == QLatin1String("raw")) {
        const QByteArray preview =
            jpegBytes(scene(300, 200, QColor(200, 120, 60), QColor(150, 70, 30), QStringLiteral("RAW")));
        // A DNG whose embedded preview is a 300×200 JPEG.
        return writeBytes(path, tinyDng(preview)) ? path : QString();
    }
    // Named .jpg so it passes the extension table and then fails in the decoder.
    return writeBytes(path, QByteArray("this is text, not a picture\n")) ? path : QString();
}

void TestThumbnail::fixturesDecode_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    // 400×300 scaled so its long side is 144 gives 144×108; the HEIC scene is 320×240 and gives
    // the same.
    QTest::newRow("JPEG, upper-case extension") << QStringLiteral("jpeg") << QSize(144, 108);
    QTest::newRow("HEIC through libheif") << QStringLiteral("heic") << QSize(144, 108);
    // The 300×200 preview gives 144×96, not a scaled copy of the 16×16 sensor picture.
    QTest::newRow("DNG gives its embedded preview") << QStringLiteral("raw") << QSize(144, 96);
    // No thumbnail: an empty image, whose size is 0×0.
    QTest::newRow("text named .jpg keeps the placeholder") << QStringLiteral("broken") << QSize(0, 0);
}

void TestThumbnail::fixturesDecode()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    if (kind == QLatin1String("heic") && !haveTool(QStringLiteral("heif-enc")))
        QSKIP("heif-enc is not installed");
    const QString path = fixture(kind);
    QVERIFY(!path.isEmpty());

    // The static decode on its own, then the same file through a cache built with no decoder
    // argument and a view.
    const QImage decoded = ThumbnailCache::decode(path, 144);
    QCOMPARE(decoded.size(), size);

    ThumbnailGate gate;
    ThumbnailCache cache(gate);
    QSignalSpy finished(&cache, &ThumbnailCache::finished);
    ThumbnailView view(path, 72, nullptr, &cache);
    view.show();
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(view.image().size(), size);
    QCOMPARE(gate.freeSlots(), 3);
}

void TestThumbnail::screenshots()
{
    ThumbnailGate gate;
    // Built with no decoder argument, as in fixturesDecode, so the real fixture files are decoded.
    ThumbnailCache cache(gate);
    QSignalSpy finished(&cache, &ThumbnailCache::finished);

    QWidget page;
    page.setAutoFillBackground(true);
    QPalette look = page.palette();
    look.setColor(QPalette::Window, Theme::background());
    page.setPalette(look);
    auto *grid = new QVBoxLayout(&page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(10);

    struct Shown {
        QString kind;
        QString caption;
    };
    const QList<Shown> shown{{QStringLiteral("jpeg"), QStringLiteral("JPEG")},
                             {QStringLiteral("heic"), QStringLiteral("HEIC")},
                             {QStringLiteral("raw"), QStringLiteral("DNG")},
                             {QStringLiteral("broken"), QStringLiteral("broken")},
                             {QString(), QStringLiteral("video")}};
    // Counts the views that will get a finished signal; "broken" counts, because its failed decode
    // still finishes, as fixturesDecode shows.
    int expected = 0;
    // Three rows, at the plan-row, inspector and duplicate-viewer sides used in pixelSizeRule.
    for (qreal side : {qreal(72), qreal(48), qreal(120)}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        for (const Shown &item : shown) {
            QString path;
            // The video cell needs no file on disk: clip.mov is outside the extension table, so
            // its view never decodes and is not counted.
            if (item.kind.isEmpty())
                path = m_dir.filePath(QStringLiteral("clip.mov"));
            else if (item.kind != QLatin1String("heic") || haveTool(QStringLiteral("heif-enc")))
                path = fixture(item.kind);
            // Leaves out HEIC when heif-enc is missing, and any fixture that could not be made.
            if (path.isEmpty())
                continue;
            if (!item.kind.isEmpty())
                ++expected;
            auto *cell = new QVBoxLayout;
            cell->addWidget(new ThumbnailView(path, side, nullptr, &cache), 0, Qt::AlignHCenter);
            auto *caption = new QLabel(item.caption);
            caption->setFont(Theme::monoSmall());
            Theme::setTextColor(caption, Theme::textSecondary());
            cell->addWidget(caption, 0, Qt::AlignHCenter);
            row->addLayout(cell);
        }
        row->addStretch(1);
        grid->addLayout(row);
    }
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Waits until every counted decode has ended, so the screenshot shows thumbnails rather than
    // placeholders.
    QTRY_COMPARE(finished.size(), expected);
    // An empty result counts as a failed save.
    QVERIFY(!Screenshot::save(&page, screenshotDir, QStringLiteral("thumbnails")).isEmpty());
}

// Creates the QApplication and runs every private slot of TestThumbnail in order.
QTEST_MAIN(TestThumbnail)
#include "tst_thumbnail.moc"
