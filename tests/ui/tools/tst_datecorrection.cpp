// The date correction sheet and the EXIF date shift: texts, steppers and
// quick set, what enables APPLY SHIFT, the file walk, ExifTool's arguments
// and outcomes through a stand-in runner, one real shift read back, a sheet
// closed while its shift goes on, targets that overlap, read-only photos,
// the record of an unfinished shift (a kill, a quit), folders and photos
// swapped for links during a shift, and the sheet's layout at its own size.

#include "AccessiblePress.h"
#include "Animations.h"
#include "DateCorrectionView.h"
#include "ElidedLabel.h"
#include "ExifDateShift.h"
#include "ExifDateShiftRecord.h"
#include "ExifTool.h"
#include "FlatButton.h"
#include "Options.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ExifDateShift;

namespace {

// Makes the parent folders and a file holding the single byte "x", which later checks compare
// against. A failed QVERIFY here returns from this helper only: the test is marked failed, but the
// caller's body goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Differs from refusedOutput only in its last value, 0 against 1. The outcome tests expect the
// first to count as a shifted photo and the second as a failure.
ToolOutput updatedOutput()
{
    return {true, true, 0};
}

ToolOutput refusedOutput()
{
    return {true, true, 1};
}

// The file ExifTool is given: the open photo, named through /proc; its path.
QString inputPath(const QStringList &arguments)
{
    // The runner's last argument is a /proc/<pid>/fd/<n> link (checked in argumentsAndOutcomes),
    // and readlink turns it into the path of the open photo. readlink writes no terminating zero,
    // hence the explicit length. A failure or an empty result gives an empty string, and a path
    // over 4096 bytes is cut.
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(arguments.last()).constData(), target, sizeof target);
    return length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QString();
}

// What ExifTool does with "-o -": the input, shifted, written to standard
// output (here: the photo's bytes with "SHIFTED" added).
bool writeShifted(const QStringList &arguments, int outputFd)
{
    // Opens the photo through the same /proc link, so it reads the file the shift holds open even
    // if the photo's name has changed since. A photo holding "x" comes out as "xSHIFTED\n".
    // Success needs the whole buffer taken by one write.
    QFile input(arguments.last());
    if (!input.open(QIODevice::ReadOnly))
        return false;
    const QByteArray shifted = input.readAll() + "SHIFTED\n";
    return ::write(outputFd, shifted.constData(), size_t(shifted.size())) == shifted.size();
}

// A stand-in for ExifTool that notes the file of every call (from any
// thread) and writes the shifted photo, or refuses the names it is told.
class RecordingRunner
{
public:
    // The refused entries are file names, not paths, so a "broken.jpg" in any folder is refused.
    explicit RecordingRunner(QStringList refuse = {}) : m_refuse(std::move(refuse)) {}

    Runner runner()
    {
        // The lambda keeps this, so the RecordingRunner must outlive every shift that uses the
        // runner. The third argument is ignored.
        return [this](const QStringList &arguments, int outputFd, int) {
            int calls = 0;
            const QString path = inputPath(arguments);
            {
                // The path is appended and its call number taken under one lock, so calls from
                // worker threads each get their own number: the first call sees 1, the second 2.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_calls << path;
                calls = int(m_calls.size());
            }
            // The hook runs outside the lock. A hook that blocks on a gate therefore leaves
            // calls() usable from the test's thread, which polls it while the shift waits.
            if (m_onCall)
                m_onCall(calls);
            // A refused name returns before anything reaches outputFd, so the photo keeps its
            // bytes.
            if (m_refuse.contains(QFileInfo(path).fileName()))
                return refusedOutput();
            return writeShifted(arguments, outputFd) ? updatedOutput() : refusedOutput();
        };
    }
    QStringList calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    // Called inside each call with the number of calls so far.
    void onCall(std::function<void(int)> call) { m_onCall = std::move(call); }

private:
    // Mutable so that the const calls() can take the lock.
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QStringList m_refuse;
    std::function<void(int)> m_onCall;
};

// What a file is, to show that a shift left it alone: its bytes, inode and
// times (a rewrite or a time set through a link changes one of them).
struct FileState {
    // Compared field by field through the defaulted ==. A path that lstat cannot read gives the
    // default state, so two missing files compare equal.
    QByteArray bytes;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileState &) const = default;
};

// lstat describes a link itself (its inode and times) while QFile follows it, so for a link the
// bytes are those of its target. Times become nanoseconds: 3 s and 7 ns give 3000000007.
FileState stateOf(const QString &path)
{
    FileState state;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        state.bytes = file.readAll();
    state.inode = st.st_ino;
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    state.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return state;
}

// A file "x" whose name is given as bytes (a name need not be UTF-8).
void touchRaw(const QByteArray &path)
{
    // O_EXCL makes the call fail when the name already exists. The raw bytes go to open() without
    // QFile's name encoding, so a name that is not UTF-8 is made exactly as given.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, "x", 1), ssize_t(1));
    ::close(fd);
}

// The names in `folder` as bytes.
QList<QByteArray> rawNames(const QString &folder)
{
    // Entries come in readdir's order, unsorted, without "." and "..". A folder that cannot be
    // opened gives an empty list.
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    return names;
}

// Works like touch but writes chosen bytes; the QCOMPARE checks that every byte was written.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An ExifTool stand-in: a shell script the shift runs as its ExifTool. It
// does what ExifTool does with the arguments it gets ("-o -": the file with
// "SHIFTED" added on standard output; "-overwrite_original": that written
// beside the file and renamed over it), and runs `before` and `after`
// around that work, with $n the number of the call and $name the file the
// tool was given, as a path.
class StandInExifTool
{
public:
    // The script's first loop leaves $last at the final argument, the file to work on, and out
    // becomes stdout when any argument is -o. The counter file survives between calls, each of
    // which is a new shell, so $n counts them from 1. $name is readlink -f of $last, the path
    // behind the /proc link. `before` runs ahead of the copy and `after` once it is done.
    StandInExifTool(const QString &before, const QString &after)
    {
        const QString script = m_dir.filePath(QStringLiteral("exiftool.sh"));
        const QString counter = m_dir.filePath(QStringLiteral("calls"));
        QFile file(script);
        // If the script cannot be written, the constructor returns without overriding the command,
        // so the shift keeps its own ExifTool command.
        if (!file.open(QIODevice::WriteOnly))
            return;
        // arg with three strings fills %1 to %3 in one pass, so a "%" inside `before` or `after`
        // is left as written.
        file.write(QStringLiteral(
                       "for last; do :; done\n"
                       "out=file\n"
                       "for a; do [ \"$a\" = -o ] && out=stdout; done\n"
                       "n=$(cat '%1' 2>/dev/null || echo 0); n=$((n + 1)); echo $n > '%1'\n"
                       "name=$(readlink -f \"$last\")\n"
                       "%2\n"
                       "if [ $out = stdout ]; then\n"
                       "  cat \"$last\" || exit 1; printf 'SHIFTED\\n'\n"
                       "else\n"
                       "  cat \"$last\" > \"${last}_exiftool_tmp\" || exit 1\n"
                       "  printf 'SHIFTED\\n' >> \"${last}_exiftool_tmp\"\n"
                       "  mv -f \"${last}_exiftool_tmp\" \"$last\" || exit 1\n"
                       "  echo '    1 image files updated'\n"
                       "fi\n"
                       "%3\n"
                       "exit 0\n")
                       .arg(counter, before, after)
                       .toUtf8());
        // Closed before the override, so the whole script is on disk when the first call runs it.
        file.close();
        // The override holds for the whole process until the destructor clears it, so only one of
        // these objects may exist at a time.
        overrideExifToolCommand(ExifToolCommand{QStringLiteral("/bin/sh"), {script}});
    }
    ~StandInExifTool() { clearExifToolCommandOverride(); }

private:
    // Removed, together with its script and counter, when the object goes.
    QTemporaryDir m_dir;
};

// Writes the record a shift of `targets` leaves when it is killed: `done`
// shifted, `begun` begun (as `identity`) with its new file `temporary`
// beside it; `earlierVersion`: as a version that had ExifTool rewrite the
// photo in place wrote it (ExifTool's own temporary, and whether something
// stood at its name before).
void writeKilledRecord(const QStringList &targets, int hours, const QString &done, const QString &begun,
                       const ExifDateShift::FileIdentity &identity, bool earlierVersion, bool temporaryWasThere,
                       const QString &temporary)
{
    // The header promises two photos: `done`, recorded through the writer, and `begun`, whose line
    // is appended by hand so that either form of it can be written. Each number goes in as a
    // decimal string, which keeps 64-bit values exact; a JSON number is a double in Qt and loses
    // them past 2^53.
    ExifDateShift::Record header;
    header.targets = targets;
    header.totalHours = hours;
    header.photoCount = 2;
    header.started = QDateTime::currentDateTimeUtc();
    ExifDateShift::RecordWriter writer;
    QVERIFY(writer.create(header));
    QVERIFY(writer.done(done, ExifDateShift::Outcome::updated));
    QJsonObject begin{{QStringLiteral("begin"), begun},
                      {QStringLiteral("dev"), QString::number(identity.device)},
                      {QStringLiteral("ino"), QString::number(identity.inode)},
                      {QStringLiteral("size"), QString::number(identity.size)},
                      {QStringLiteral("mtime"), QString::number(identity.modifiedNs)},
                      {QStringLiteral("ctime"), QString::number(identity.changedNs)}};
    // With earlierVersion the line carries a boolean "tmp" in place of a "temporary" name.
    if (earlierVersion)
        begin.insert(QStringLiteral("tmp"), temporaryWasThere);
    else
        begin.insert(QStringLiteral("temporary"), temporary);
    // Appended after the writer's own lines, one compact JSON object per line.
    QFile record(ExifDateShift::recordPath());
    QVERIFY(record.open(QIODevice::Append));
    record.write(QJsonDocument(begin).toJson(QJsonDocument::Compact) + '\n');
}

// Unlike the card sheet test's helper, this one matches visible text only.
FlatButton *findButton(QWidget *sheet, const QString &text)
{
    for (FlatButton *button : sheet->findChildren<FlatButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Takes its list by value and returns it sorted, for comparing call lists whose order depends on
// the walk or on threads.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

bool insideViewport(QScrollArea *scroll, QWidget *widget)
{
    // The widget's top-left corner is mapped into viewport coordinates. Only a widget wholly
    // inside the visible part counts, so one cut off at any edge fails.
    const QRect rect(widget->mapTo(scroll->viewport(), QPoint(0, 0)), widget->size());
    return scroll->viewport()->rect().contains(rect);
}

} // namespace

class TestDateCorrection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The record of a shift in progress goes to the application's data
        // folder: a temporary one here.
        QVERIFY(m_dataHome.isValid());
        // Set before the first use of recordPath; the next line checks that the record path
        // follows it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        QVERIFY(ExifDateShift::recordPath().startsWith(m_dataHome.path()));
        // Animations are turned off and the look applied before any sheet is built, so geometry is
        // final at once and sizes follow the theme.
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void init()
    {
        // Each test starts with no record, so no unfinished shift carries over from the test
        // before. Removing a missing file merely returns false.
        QFile::remove(ExifDateShift::recordPath());
    }

    void cleanup()
    {
        // Waits up to ten seconds for background shift work to end, then handles queued events, so
        // the next test starts with the service idle and nothing left pending.
        QVERIFY(ExifDateShift::waitUntilIdle(10'000));
        QCoreApplication::processEvents();
    }

    // Whole days are split off from the hours and the sign is written once: 49 = 2×24 + 1 gives
    // "+2 days 1 hour", and -29 = -(24 + 5) gives "-1 day 5 hours". One unit takes the singular,
    // and 0 reads "No change".
    void shiftDescriptionTexts_data()
    {
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "No change";
        QTest::newRow("5") << 5 << "+5 hours";
        QTest::newRow("1") << 1 << "+1 hour";
        QTest::newRow("24") << 24 << "+1 day";
        QTest::newRow("49") << 49 << "+2 days 1 hour";
        QTest::newRow("-1") << -1 << "-1 hour";
        QTest::newRow("-29") << -29 << "-1 day 5 hours";
        // One day forward and five hours back make 19 hours in all, which is under 24, so no day
        // appears.
        QTest::newRow("1 day -5 h") << 19 << "+19 hours";
    }

    void shiftDescriptionTexts()
    {
        QFETCH(int, hours);
        QFETCH(QString, text);
        QCOMPARE(shiftDescription(hours), text);
    }

    void steppersQuickSetAndBounds()
    {
        QWidget window;
        DateCorrectionView sheet({}, &window);
        // 24 - 5 = 19 hours, the same total as the last row of shiftDescriptionTexts.
        sheet.stepDays(1);
        sheet.stepHours(-5);
        QCOMPARE(sheet.totalHours(), 19);
        // Four hundred steps stop at 365 days and fifty steps back stop at -23 hours, so each
        // stepper is clamped on its own.
        for (int i = 0; i < 400; ++i)
            sheet.stepDays(1);
        QCOMPARE(sheet.dayOffset(), 365);
        for (int i = 0; i < 50; ++i)
            sheet.stepHours(-1);
        QCOMPARE(sheet.hourOffset(), -23);
        // A quick set replaces both steppers, so the 365 days are cleared and the hours become
        // exactly 12.
        sheet.applyQuickSet(12);
        QCOMPARE(sheet.dayOffset(), 0);
        QCOMPARE(sheet.hourOffset(), 12);
        QCOMPARE(quickSetLabel(-12), QStringLiteral("-12h"));
        QCOMPARE(quickSetLabel(5), QStringLiteral("+5h"));
    }

    // A screen reader presses a quick-set button through its accessible
    // action: the shift becomes its hours, as by a click, and only the
    // button of the shift set reads checked. (Pressed that way the buttons
    // once read checked and set nothing.)
    void quickSetPressedByAScreenReader()
    {
        QWidget window;
        DateCorrectionView sheet({}, &window);
        // The quick-set buttons are the FlatButtons under the child named "quickSet". checked()
        // lists, in findChildren order, the texts that readsChecked reports as checked.
        const QList<FlatButton *> buttons =
            sheet.findChild<QWidget *>(QStringLiteral("quickSet"))->findChildren<FlatButton *>();
        const auto checked = [&buttons] {
            QStringList read;
            for (FlatButton *button : buttons) {
                if (readsChecked(button))
                    read.append(button->text());
            }
            return read;
        };
        QCOMPARE(checked(), QStringList());
        sheet.stepDays(3);
        // pressAccessibly returns an empty string when the press went through. The three days
        // stepped first must be cleared by it, just as a click on the quick set clears them.
        QCOMPARE(pressAccessibly(findButton(&sheet, QStringLiteral("+5h"))), QString());
        QCOMPARE(sheet.dayOffset(), 0);
        QCOMPARE(sheet.hourOffset(), 5);
        QCOMPARE(checked(), QStringList{QStringLiteral("+5h")});
        QCOMPARE(pressAccessibly(findButton(&sheet, QStringLiteral("-8h"))), QString());
        QCOMPARE(sheet.totalHours(), -8);
        QCOMPARE(checked(), QStringList{QStringLiteral("-8h")});
        // The lit button pressed again stays lit.
        QCOMPARE(pressAccessibly(findButton(&sheet, QStringLiteral("-8h"))), QString());
        QCOMPARE(checked(), QStringList{QStringLiteral("-8h")});
        // A shift no button stands for lights none.
        sheet.stepDays(1);
        // One day more on top of -8 hours makes 24 - 8 = 16 hours.
        QCOMPARE(checked(), QStringList());
    }

    void applyShiftEnabledMatrix_data()
    {
        // canApply needs a nonzero shift, at least one target and no sort running; each row except
        // the second takes one of these away.
        QTest::addColumn<bool>("hasSources");
        QTest::addColumn<int>("hours");
        QTest::addColumn<bool>("engineBusy");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no shift") << true << 0 << false << false;
        QTest::newRow("shift and sources") << true << 5 << false << true;
        QTest::newRow("no target") << false << 5 << false << false;
        QTest::newRow("a sort is running") << true << 5 << true << false;
    }

    void applyShiftEnabledMatrix()
    {
        QFETCH(bool, hasSources);
        QFETCH(int, hours);
        QFETCH(bool, engineBusy);
        QFETCH(bool, enabled);
        QWidget window;
        // QDir::tempPath serves as a folder that exists.
        DateCorrectionView sheet(hasSources ? QStringList{QDir::tempPath()} : QStringList{}, &window);
        sheet.applyQuickSet(hours);
        sheet.setEngineBusy(engineBusy);
        QCOMPARE(sheet.canApply(), enabled);
    }

    void typedPathIsMadeAbsolute()
    {
        QWidget window;
        // The window's two folders are used until something is typed. Typed text replaces them
        // all, so one target remains.
        DateCorrectionView sheet({QStringLiteral("/a"), QStringLiteral("/b")}, &window);
        QCOMPARE(sheet.sourcesToProcess(), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
        // A typed name beginning with "-" is relative. The sheet turns it into an absolute path,
        // which begins with "/" and ends with the typed name.
        sheet.findChild<QLineEdit *>()->setText(QStringLiteral("-x.jpg"));
        const QStringList target = sheet.sourcesToProcess();
        QCOMPARE(target.size(), 1);
        QVERIFY(QFileInfo(target.first()).isAbsolute());
        QVERIFY(target.first().endsWith(QStringLiteral("/-x.jpg")));
    }

    void walkTakesRegularImageFilesOnly()
    {
        QTemporaryDir dir;
        // Expected are a.jpg, sub/B.JPG (the extension's case does not matter) and x.jpg/inner.png
        // (a folder named like a photo is walked, not taken). Left out are the movie, the hidden
        // file, everything under the hidden folder, the link to a file, and the link back to the
        // top folder, which is never followed and so cannot loop the walk. The missing second
        // target adds nothing.
        touch(dir.filePath(QStringLiteral("a.jpg")));
        touch(dir.filePath(QStringLiteral("sub/B.JPG")));
        touch(dir.filePath(QStringLiteral("sub/clip.mov")));
        touch(dir.filePath(QStringLiteral(".hidden.jpg")));
        touch(dir.filePath(QStringLiteral(".cache/c.jpg")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("x.jpg")));
        touch(dir.filePath(QStringLiteral("x.jpg/inner.png")));
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("sub/loop"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("link.jpg"))));

        QStringList found = collectImageFiles({dir.path(), dir.filePath(QStringLiteral("missing"))});
        // Paths are made relative to the temporary folder and sorted, so neither the folder's
        // location nor the walk's order matters.
        for (QString &path : found)
            path = QDir(dir.path()).relativeFilePath(path);
        found.sort();
        QCOMPARE(found, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("sub/B.JPG"), QStringLiteral("x.jpg/inner.png")}));
    }

    void whatTheWalkPassesOverIsCountedAndSaid_data()
    {
        // Beside Trip/a.jpg stands `item`; the sheet counts the folder, then
        // shifts it by one hour.
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("found");        // the footer's count
        QTest::addColumn<QString>("footer");   // the line under it
        QTest::addColumn<int>("shifted");      // photos handed to the tool
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("problems");
        // Photos passed over for their name or for their second names count among the files of the
        // shift ("1 of 2"). Links, hidden images, special files and unsearched folders do not ("1
        // file"), as the rows below expect.
        const QString one = QStringLiteral("Shifted 1 file by +1 hour — ");
        const QString oneOfTwo = QStringLiteral("Shifted 1 of 2 files by +1 hour — 1 passed over");
        const QString twoNames = QStringLiteral("1 photo with more than one name (hard links) passed over");
        const QString twoNamesLine =
            QStringLiteral("Passed over, it has more than one name (hard links) and a shift would change only one: ");
        QTest::newRow("a link to a photo") << "link to a photo" << 1 << "1 link passed over" << 1
                                           << one + "1 link passed over"
                                           << "Passed over, a link (never followed): Trip/b.jpg";
        QTest::newRow("a link to a folder") << "link to a folder" << 1 << "1 link passed over" << 1
                                            << one + "1 link passed over"
                                            << "Passed over, a link (never followed): Trip/More";
        QTest::newRow("a hidden photo") << "hidden photo" << 1 << "1 hidden image passed over" << 1
                                        << one + "1 hidden image passed over" << "";
        QTest::newRow("a pipe named as a photo") << "pipe" << 1 << "1 special file passed over" << 1
                                                 << one + "1 special file passed over"
                                                 << "Passed over, not a regular file: Trip/b.jpg";
        QTest::newRow("a name that is not UTF-8") << "name not UTF-8" << 1
                                                  << "1 image whose name is not UTF-8 passed over" << 1 << oneOfTwo
                                                  << "Passed over, its name is not UTF-8: Trip/b\\xFF.jpg";
        QTest::newRow("a folder whose name is not UTF-8")
            << "folder not UTF-8" << 1 << "1 folder whose name is not UTF-8 passed over" << 1
            << one + "1 folder whose name is not UTF-8 passed over"
            << "Passed over, a folder whose name is not UTF-8 (not searched): Trip/Tr\\xE8s";
        QTest::newRow("a photo with a second name outside the folder")
            << "second name outside" << 1 << twoNames << 1 << oneOfTwo << twoNamesLine + "Trip/b.jpg";
        QTest::newRow("a photo with a second name in a folder below")
            << "second name below" << 1 << twoNames << 1 << oneOfTwo << twoNamesLine + "Trip/b.jpg";
        // The second name is made only after the count, so the footer counts 2 photos and says
        // nothing; the shift itself must find the second name.
        QTest::newRow("a photo given a second name during the shift")
            << "second name later" << 2 << "" << 1 << oneOfTwo << twoNamesLine + "Trip/later/b.jpg";
    }

    // Everything the walk passes over is counted in the footer before a
    // shift and said by the shift's message, which is "Done" only when
    // nothing was passed over; the photos among them are counted with the
    // files of the shift and each is named with why.
    void whatTheWalkPassesOverIsCountedAndSaid()
    {
        QFETCH(QString, item);
        QFETCH(int, found);
        QFETCH(QString, footer);
        QFETCH(int, shifted);
        QFETCH(QString, message);
        QFETCH(QString, problems);
        QTemporaryDir dir;
        const QString trip = dir.filePath(QStringLiteral("Trip"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        touch(trip + QStringLiteral("/a.jpg"));
        touch(elsewhere + QStringLiteral("/b.jpg"));
        // The target's path as bytes, so names that are not UTF-8 can be appended byte by byte.
        const QByteArray raw = QFile::encodeName(trip);
        // ::link gives an existing photo a second name on the same inode. The lambda makes the
        // folder of the new name first and reports whether the link succeeded.
        const auto hardLink = [](const QString &from, const QString &to) {
            QDir().mkpath(QFileInfo(to).path());
            return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
        };
        QStringList untouched; // files the shift must leave as they are
        if (item == QLatin1String("link to a photo")) {
            // A symbolic link named b.jpg points to the photo elsewhere; the photo behind it must
            // keep its "x".
            QVERIFY(QFile::link(elsewhere + QStringLiteral("/b.jpg"), trip + QStringLiteral("/b.jpg")));
            untouched << elsewhere + QStringLiteral("/b.jpg");
        } else if (item == QLatin1String("link to a folder")) {
            QVERIFY(QFile::link(elsewhere, trip + QStringLiteral("/More")));
            untouched << elsewhere + QStringLiteral("/b.jpg");
        } else if (item == QLatin1String("hidden photo")) {
            touch(trip + QStringLiteral("/.b.jpg"));
            untouched << trip + QStringLiteral("/.b.jpg");
        } else if (item == QLatin1String("pipe")) {
            // Opening a FIFO for reading waits for a writer. The row expects the walk to pass it
            // over and the tool to see only a.jpg.
            QCOMPARE(::mkfifo(QFile::encodeName(trip + QStringLiteral("/b.jpg")).constData(), 0644), 0);
        } else if (item == QLatin1String("name not UTF-8")) {
            touchRaw(raw + "/b\xff.jpg");
        } else if (item == QLatin1String("folder not UTF-8")) {
            QCOMPARE(::mkdir(raw + "/Tr\xe8s", 0755), 0);
            touchRaw(raw + "/Tr\xe8s/c.jpg");
        } else if (item == QLatin1String("second name outside")) {
            // Both names share one inode, so the "x" expected at Trip/b.jpg is the same photo as
            // elsewhere/b.jpg.
            QVERIFY(hardLink(elsewhere + QStringLiteral("/b.jpg"), trip + QStringLiteral("/b.jpg")));
            untouched << trip + QStringLiteral("/b.jpg");
        } else if (item == QLatin1String("second name below")) {
            touch(trip + QStringLiteral("/b.jpg"));
            QVERIFY(hardLink(trip + QStringLiteral("/b.jpg"), trip + QStringLiteral("/sub/b-again.jpg")));
            untouched << trip + QStringLiteral("/b.jpg") << trip + QStringLiteral("/sub/b-again.jpg");
        } else if (item == QLatin1String("second name later")) {
            // A folder's files are walked before its subfolders: a.jpg first.
            touch(trip + QStringLiteral("/later/b.jpg"));
            untouched << trip + QStringLiteral("/later/b.jpg");
        }

        RecordingRunner tool;
        // Inside the first call, which is for a.jpg, later/b.jpg gets a second name outside the
        // target. That happens after the count and before the shift's walk reaches the file.
        tool.onCall([&](int calls) {
            if (item == QLatin1String("second name later") && calls == 1)
                hardLink(trip + QStringLiteral("/later/b.jpg"), elsewhere + QStringLiteral("/b-again.jpg"));
        });
        QWidget window;
        DateCorrectionView sheet({trip}, &window);
        sheet.setRunner(tool.runner());
        // The sheet is told ExifTool is there, so nothing depends on what the machine has
        // installed.
        sheet.setExifToolAvailable([] { return true; });
        sheet.applyQuickSet(1);
        // The count is made in the background, hence QTRY.
        QTRY_COMPARE(sheet.fileCount(), found);
        QCOMPARE(sheet.passedOverText(), footer);
        QVERIFY(sheet.canApply());
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.applyShift();
        QVERIFY(finished.wait(30'000));
        QCOMPARE(sheet.statusText(), message);
        QCOMPARE(sheet.problemsText(), problems);
        QCOMPARE(tool.calls().size(), shifted);
        // Each file the row named keeps its single byte "x"; a shifted one would have "SHIFTED"
        // added.
        for (const QString &path : untouched)
            QCOMPARE(stateOf(path).bytes, QByteArray("x"));
        // Only one row leaves a picture: the one whose problem line shows an escaped name.
        if (QTest::currentDataTag() == QLatin1String("a name that is not UTF-8")) {
            sheet.resize(DateCorrectionView::minimumSheetSize.width() + 40, 640);
            QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                      QStringLiteral("DateCorrectionView_passedOver"))
                         .isEmpty());
        }
    }

    void longNamesAreShifted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a short name") << "IMG_0001.JPG";
        // 246 + 4 = 250 bytes. The last row is 1 + 124×2 + 6 = 255 bytes in UTF-8, which is
        // NAME_MAX on Linux.
        QTest::newRow("a name of 250 bytes") << QString(246, QLatin1Char('n')) + QStringLiteral(".jpg");
        // The room left for the photo's name in the new file's ends inside
        // a character of two bytes.
        QTest::newRow("a name of 255 bytes of two-byte characters")
            << QStringLiteral("x") + QString(124, QChar(0xE9)) + QStringLiteral("ab.jpg");
    }

    // The new file the shift writes beside a photo has a name that fits the
    // folder however long the photo's is: hidden, valid UTF-8 (the record of
    // the shift names it) and no name of a photo.
    void longNamesAreShifted()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString photo = dir.filePath(name);
        touch(photo);
        RecordingRunner tool;
        QList<QByteArray> temporaries; // what stood beside the photo while the tool ran
        // Everything standing beside the photo while the tool runs is taken as the new file the
        // shift writes. Its raw bytes are kept so they can be checked unaltered.
        tool.onCall([&](int) {
            for (const QByteArray &entry : rawNames(dir.path())) {
                if (entry != QFile::encodeName(name))
                    temporaries << entry;
            }
        });
        Counts counts;
        // No progress callback is needed here; counts fills with the outcome, and finalMessage
        // words it.
        QVERIFY(run({dir.path()}, 2, tool.runner(), {}, &counts));
        QCOMPARE(finalMessage(counts, 2), QStringLiteral("Done — shifted 1 file by +2 hours"));
        QCOMPARE(stateOf(photo).bytes, QByteArray("xSHIFTED\n"));
        // Exactly one new file existed during the call.
        QCOMPARE(temporaries.size(), 1);
        const QByteArray temporary = temporaries.first();
        QVERIFY2(temporary.size() <= NAME_MAX, temporary.constData());
        QVERIFY2(temporary.startsWith('.'), temporary.constData());
        // Decoding and then encoding gives back the same bytes only for valid UTF-8; anything else
        // would come back with replacement characters.
        QCOMPARE(QString::fromUtf8(temporary).toUtf8(), temporary);
        // The new file's name must not be taken for an image, so a later walk passes it over.
        QVERIFY(mediaKind(QFile::decodeName(temporary)) != MediaKind::image);
        // Afterwards the folder holds the photo alone: the new file was either renamed over it or
        // removed.
        QCOMPARE(rawNames(dir.path()), QList<QByteArray>{QFile::encodeName(name)});
    }

    void argumentsAndOutcomes_data()
    {
        // What the tool does for each photo: writes the shifted photo, writes
        // it unchanged (no date to shift), refuses it, ends with success but
        // writes nothing, or runs out of time.
        QTest::addColumn<QStringList>("tool");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("message");
        QTest::newRow("all updated") << QStringList{"updated", "updated", "updated"} << 5
                                     << "Done — shifted 3 files by +5 hours";
        QTest::newRow("one file, one hour back") << QStringList{"updated"} << -1 << "Done — shifted 1 file by -1 hour";
        // The message gives the total in hours, "+24 hours", not the "+1 day" of shiftDescription.
        // "unchanged" is counted on its own and "refused" as failed.
        QTest::newRow("mixed") << QStringList{"updated", "unchanged", "refused"} << 24
                               << "Shifted 1 of 3 files by +24 hours — 1 unchanged, 1 failed";
        QTest::newRow("timed out") << QStringList{"timedOut", "updated", "updated"} << -29
                                   << "Shifted 2 of 3 files by -29 hours — 1 failed";
        // A tool that reports success but writes nothing is counted as failed, not as updated.
        QTest::newRow("nothing written") << QStringList{"updated", "empty"} << 3
                                         << "Shifted 1 of 2 files by +3 hours — 1 failed";
    }

    void argumentsAndOutcomes()
    {
        QFETCH(QStringList, tool);
        QFETCH(int, hours);
        QFETCH(QString, message);
        QTemporaryDir first;
        QTemporaryDir second;
        // Photos are made to match the row's length: up to two go in the first folder, and the
        // third, c.heic, goes in the second. d.mov is not an image and must never reach the tool.
        touch(first.filePath(QStringLiteral("a.jpg")));
        if (tool.size() > 1)
            touch(first.filePath(QStringLiteral("b.JPG")));
        if (tool.size() > 2)
            touch(second.filePath(QStringLiteral("c.heic")));
        touch(second.filePath(QStringLiteral("d.mov")));

        QList<QStringList> calls;
        QHash<QString, QString> done; // photo path -> what the tool did
        // Actions are handed out in call order, not to named files. `done` records which photo got
        // which action, read back through the /proc link.
        int next = 0;
        Counts counts;
        QList<Progress> progress;
        const bool ran = run(
            {first.path(), second.path()}, hours,
            [&](const QStringList &arguments, int outputFd, int) {
                calls << arguments;
                const QString action = tool.at(next++);
                done.insert(inputPath(arguments), action);
                if (action == QLatin1String("updated"))
                    return writeShifted(arguments, outputFd) ? updatedOutput() : ToolOutput{};
                if (action == QLatin1String("unchanged")) {
                    QFile input(arguments.last());
                    // Writes the photo's bytes back unchanged, so the tool reports success with
                    // nothing shifted.
                    const QByteArray bytes = input.open(QIODevice::ReadOnly) ? input.readAll() : QByteArray();
                    return ::write(outputFd, bytes.constData(), size_t(bytes.size())) == bytes.size() ? updatedOutput()
                                                                                                    : ToolOutput{};
                }
                if (action == QLatin1String("refused"))
                    return refusedOutput();
                // The middle value false, together with -1, is how a tool that ran out of time is
                // reported here, and the row expects it counted as failed.
                if (action == QLatin1String("timedOut"))
                    return ToolOutput{true, false, -1};
                return updatedOutput(); // "empty"
            },
            [&](const Progress &p) { progress << p; }, &counts);
        QVERIFY(ran);
        QCOMPARE(calls.size(), tool.size());
        for (const QStringList &arguments : calls) {
            QCOMPARE(arguments.size(), 4);
            // The shift is given as whole hours with its sign before "=": +5 gives
            // "-AllDates+=0:0:0 5:0:0" and -29 gives "-AllDates-=0:0:0 29:0:0". "-o -" sends the
            // result to standard output, which is the outputFd the runner writes to.
            QCOMPARE(arguments.at(0), QStringLiteral("-AllDates%1=0:0:0 %2:0:0").arg(hours > 0 ? "+" : "-").arg(std::abs(hours)));
            QCOMPARE(arguments.at(1), QStringLiteral("-o"));
            QCOMPARE(arguments.at(2), QStringLiteral("-"));
            // The open photo, never its name.
            QVERIFY2(arguments.at(3).startsWith(QStringLiteral("/proc/%1/fd/").arg(QCoreApplication::applicationPid())),
                     qPrintable(arguments.at(3)));
        }
        QCOMPARE(done.size(), tool.size());
        QVERIFY(done.contains(first.filePath(QStringLiteral("a.jpg"))));
        for (auto it = done.cbegin(); it != done.cend(); ++it) {
            QFile photo(it.key());
            QVERIFY(photo.open(QIODevice::ReadOnly));
            // Only "updated" photos gain "SHIFTED"; unchanged, refused, timed-out and empty ones
            // keep their "x".
            QCOMPARE(photo.readAll(), QByteArray(it.value() == QLatin1String("updated") ? "xSHIFTED\n" : "x"));
        }
        // Nothing is left beside the photos.
        QCOMPARE(QDir(first.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 qMin(int(tool.size()), 2));
        // d.mov always stays, and c.heic joins it for three rows, giving 2 entries then and 1
        // otherwise.
        QCOMPARE(QDir(second.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 tool.size() > 2 ? 2 : 1);
        // The last progress report counts every photo handed to the tool.
        QCOMPARE(progress.last().done, int(tool.size()));
        QCOMPARE(finalMessage(counts, hours), message);
    }

    void refusedWithoutExifTool()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        QWidget window;
        DateCorrectionView sheet({dir.path()}, &window);
        int calls = 0;
        sheet.setRunner([&calls](const QStringList &, int, int) {
            ++calls;
            return updatedOutput();
        });
        sheet.setExifToolAvailable([] { return false; });
        sheet.applyQuickSet(5);
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        // Without ExifTool the sheet finishes at once, inside applyShift: the spy has its signal
        // without a wait, and the runner is never called.
        sheet.applyShift();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(calls, 0);
        QVERIFY(sheet.statusText().contains(QStringLiteral("ExifTool is not installed")));
        // The message must not begin with "Done".
        QVERIFY(!sheet.statusText().startsWith(QStringLiteral("Done")));
    }

    void oneShiftAtATimeAndClosingMidRun()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        touch(dir.filePath(QStringLiteral("b.jpg")));
        std::mutex gate;
        // The test thread holds the gate, so every call of the first shift's runner blocks on it
        // until it is unlocked. calls is atomic because the runner runs off the test thread.
        gate.lock();
        std::atomic<int> calls{0};
        QWidget holder;
        QWidget *window = &holder;
        QPointer<DateCorrectionView> first = new DateCorrectionView({dir.path()}, window);
        first->setExifToolAvailable([] { return true; });
        first->setRunner([&](const QStringList &arguments, int outputFd, int) {
            std::lock_guard<std::mutex> wait(gate);
            ++calls;
            return writeShifted(arguments, outputFd) ? updatedOutput() : ToolOutput{};
        });
        first->applyQuickSet(5);
        first->applyShift();
        // Waits until the shift holds the service, so the second sheet is sure to meet it.
        QTRY_VERIFY(ExifDateShift::isRunning());

        DateCorrectionView second({dir.path()}, window);
        second.setExifToolAvailable([] { return true; });
        second.setRunner([](const QStringList &, int, int) { return updatedOutput(); });
        second.applyQuickSet(5);
        // Refused at once while the first shift runs, so the second runner is never reached.
        second.applyShift();
        QVERIFY(second.statusText().contains(QStringLiteral("Another date shift")));

        // The first sheet goes away while its shift is still waiting on a file.
        delete first.data();
        // With its sheet gone, the shift still runs to its end.
        gate.unlock();
        QTRY_VERIFY(!ExifDateShift::isRunning());
        // 2 calls, one each for a.jpg and b.jpg.
        QCOMPARE(calls.load(), 2);
        QCoreApplication::processEvents();
    }

    void realShiftIsReadBack()
    {
        // exifToolCommand() gives nothing when ExifTool cannot be found, and the test then skips.
        if (!exifToolCommand())
            QSKIP("ExifTool is not installed");
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("shot.jpg"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(photo, "JPEG"));
        // Gives the photo a capture time of 10:00 to shift.
        QProcess::execute(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                       QStringLiteral("-DateTimeOriginal=2020:01:15 10:00:00"), photo});
        // A read-only original beside it: the tool itself would replace it.
        const QString locked = dir.filePath(QStringLiteral("locked.jpg"));
        QVERIFY(QFile::copy(photo, locked));
        // The copy is read-only for everyone.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // identityOf records device, inode, size and times; the same identity afterwards means the
        // copy was not rewritten.
        const auto lockedBefore = ExifDateShift::identityOf(locked);
        Counts counts;
        QVERIFY(run({dir.path()}, 5, runExifToolInto, {}, &counts));
        QCOMPARE(counts.updated, 1);
        QCOMPARE(counts.readOnly, 1);
        const auto dateOf = [](const QString &path) {
            QProcess read;
            // -s3 prints the value alone.
            read.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-DateTimeOriginal"), path});
            read.waitForFinished();
            return QString::fromUtf8(read.readAllStandardOutput()).trimmed();
        };
        // +5 hours turns 10:00 into 15:00 in the writable photo, while the read-only copy keeps
        // 10:00.
        QCOMPARE(dateOf(photo), QStringLiteral("2020:01:15 15:00:00"));
        QCOMPARE(dateOf(locked), QStringLiteral("2020:01:15 10:00:00"));
        QCOMPARE(ExifDateShift::identityOf(locked), lockedBefore);
    }

    void screenshot()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        QWidget window;
        // Four folders fill the sheet's list for the picture. The count of one photo is awaited so
        // that the footer shows it.
        DateCorrectionView sheet({dir.path(), QStringLiteral("/media/anna/EOS_DIGITAL/DCIM"),
                                  QStringLiteral("/home/anna/Pictures/Trips"), QStringLiteral("/srv/photos")},
                                 &window);
        sheet.applyQuickSet(-5);
        QTRY_COMPARE(sheet.fileCount(), 1);
        sheet.resize(DateCorrectionView::minimumSheetSize.width() + 40, 640);
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("DateCorrectionView")).isEmpty());
    }

    // --- Targets that overlap ------------------------------------------------

    void overlappingTargetsShiftEachPhotoOnce_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<int>("shifted");
        QTest::addColumn<QString>("message");
        const QString done = QStringLiteral("Done — shifted 3 files by +1 hour");
        // Photos holds x.jpg, and Photos/Trip holds a.jpg and b.jpg: 3 photos, whatever the order,
        // repetition or link among the targets.
        QTest::newRow("a folder, then a folder inside it") << QStringList{"Photos", "Photos/Trip"} << false << 3 << done;
        QTest::newRow("the inner folder first") << QStringList{"Photos/Trip", "Photos"} << false << 3 << done;
        QTest::newRow("a link to the folder as a third target")
            << QStringList{"Photos", "Photos/Trip", "Link"} << false << 3 << done;
        QTest::newRow("one folder named twice") << QStringList{"Photos", "Photos/"} << false << 3 << done;
        // The shifted file would replace one name only: the photo is passed
        // over once, whichever name the walk meets.
        QTest::newRow("a second name of a photo") << QStringList{"Photos"} << true << 2
                                                  << "Shifted 2 of 3 files by +1 hour — 1 passed over";
    }

    void overlappingTargetsShiftEachPhotoOnce()
    {
        QFETCH(QStringList, targets);
        QFETCH(bool, hardLink);
        QFETCH(int, shifted);
        QFETCH(QString, message);
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("Photos/x.jpg")));
        touch(dir.filePath(QStringLiteral("Photos/Trip/a.jpg")));
        touch(dir.filePath(QStringLiteral("Photos/Trip/b.jpg")));
        // Link is a symbolic link to Photos, used only by the third row.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("Photos")), dir.filePath(QStringLiteral("Link"))));
        // With a-again.jpg, Photos holds four names for three photos. a.jpg is passed over,
        // leaving x.jpg and b.jpg: "2 of 3".
        if (hardLink)
            QCOMPARE(::link(QFile::encodeName(dir.filePath(QStringLiteral("Photos/Trip/a.jpg"))).constData(),
                            QFile::encodeName(dir.filePath(QStringLiteral("Photos/a-again.jpg"))).constData()),
                     0);
        for (QString &target : targets)
            target = dir.filePath(target);

        RecordingRunner tool;
        Counts counts;
        QVERIFY(run(targets, 1, tool.runner(), {}, &counts));
        // As many distinct inodes as calls means no photo reached the tool twice under any of its
        // names.
        QSet<quint64> inodes;
        for (const QString &path : tool.calls())
            inodes.insert(ExifDateShift::identityOf(path)->inode);
        QCOMPARE(tool.calls().size(), shifted);
        QCOMPARE(inodes.size(), shifted);
        QCOMPARE(finalMessage(counts, 1), message);
        // a-again.jpg shares a.jpg's inode, so its "x" shows that neither name was shifted.
        if (hardLink)
            QCOMPARE(stateOf(dir.filePath(QStringLiteral("Photos/a-again.jpg"))).bytes, QByteArray("x"));
    }

    // --- Read-only photos and failures -----------------------------------------

    void readOnlyAndFailedPhotosAreNamed()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Card"));
        touch(folder + QStringLiteral("/a.jpg"));
        touch(folder + QStringLiteral("/locked.jpg"));
        touch(folder + QStringLiteral("/sub/broken.jpg"));
        // locked.jpg is read-only and is never handed to the tool, and broken.jpg is refused by
        // name, giving "1 of 3 — 1 read-only, 1 failed".
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/locked.jpg"),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QWidget window;
        DateCorrectionView sheet({folder}, &window);
        RecordingRunner tool({QStringLiteral("broken.jpg")});
        sheet.setRunner(tool.runner());
        sheet.setExifToolAvailable([] { return true; });
        sheet.applyQuickSet(5);
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        // Waits for the count, which APPLY SHIFT needs.
        QTRY_VERIFY(sheet.canApply());
        sheet.applyShift();
        QVERIFY(finished.wait());

        QCOMPARE(sorted(tool.calls()), sorted({folder + QStringLiteral("/a.jpg"), folder + QStringLiteral("/sub/broken.jpg")}));
        QCOMPARE(sheet.statusText(), QStringLiteral("Shifted 1 of 3 files by +5 hours — 1 read-only, 1 failed"));
        // Each problem names its file relative to the target's parent, with read-only files before
        // failures.
        QCOMPARE(sheet.problemsText(), QStringLiteral("Read-only, left unchanged: Card/locked.jpg\n"
                                                      "Failed: Card/sub/broken.jpg"));
        // The record is removed once the shift ends, failures included.
        QVERIFY(!QFileInfo::exists(ExifDateShift::recordPath()));
    }

    // --- The record of an unfinished shift -------------------------------------

    void stoppedShiftIsFinishedWithoutDoubling()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            touch(dir.filePath(QString::fromLatin1(name)));
        const QStringList targets{dir.path()};
        RecordingRunner first;
        // The user quits while the second photo is being shifted.
        first.onCall([](int calls) {
            // The stop is requested inside the second call: that photo is finished and none after
            // it is begun, so 2 of the 4 are shifted.
            if (calls == 2)
                ExifDateShift::stopAfterCurrentFile();
        });
        // claimGuard and releaseGuard bracket runClaimed, which runs the shift directly on this
        // thread without a sheet. The report is "stopped", and the record stays.
        QVERIFY(ExifDateShift::claimGuard());
        const Report stopped = ExifDateShift::runClaimed({targets, 24}, first.runner(), {});
        ExifDateShift::releaseGuard();
        QCOMPARE(stopped.status, Report::Status::stopped);
        QCOMPARE(first.calls().size(), 2);

        // Another shift of other folders or by another amount must wait.
        RecordingRunner other;
        Counts counts;
        // While the record of a 24-hour shift of these folders remains, a 5-hour run is refused
        // before any call.
        QVERIFY(!run(targets, 5, other.runner(), {}, &counts));
        QVERIFY(other.calls().isEmpty());

        QWidget window;
        DateCorrectionView sheet({dir.path()}, &window);
        RecordingRunner second;
        sheet.setRunner(second.runner());
        sheet.setExifToolAvailable([] { return true; });
        // The sheet's own 3 hours do not count while the record is there: the text describes the
        // 24-hour shift, and APPLY SHIFT is off.
        sheet.applyQuickSet(3);
        QTRY_VERIFY(sheet.hasUnfinishedShift());
        QVERIFY(!sheet.canApply());
        const QString text = sheet.unfinishedShiftText();
        QVERIFY2(text.contains(QStringLiteral("A shift by +24 hours of ") + dir.path()), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("stopped after 2 of 4 files")), qPrintable(text));
        const QString base = QFileInfo(dir.path()).fileName();
        // The two shifted files are named as folder/name, sorted and joined by ", ".
        QVERIFY2(text.contains(QStringLiteral("Already shifted: ") + sorted({base + QStringLiteral("/")
                     + QFileInfo(first.calls().at(0)).fileName(), base + QStringLiteral("/")
                     + QFileInfo(first.calls().at(1)).fileName()}).join(QStringLiteral(", "))),
                 qPrintable(text));

        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        // Finishing uses the record's 24 hours, not the sheet's 3, and shifts only the two photos
        // left, so the calls of both runners together equal the four photos, each once.
        sheet.finishUnfinishedShift();
        QVERIFY(finished.wait());
        QCOMPARE(sorted(first.calls() + second.calls()), sorted(ExifDateShift::collectImageFiles(targets)));
        QCOMPARE(sheet.statusText(), QStringLiteral("Done — shifted 4 files by +24 hours"));
        QVERIFY(!sheet.hasUnfinishedShift());
        // Once the record is gone, the sheet's own 3 hours may be applied.
        QVERIFY(sheet.canApply());
        QVERIFY(!QFileInfo::exists(ExifDateShift::recordPath()));
    }

    void killedPhotoIsSettled_data()
    {
        // The columns are: whether the photo was replaced before the kill, what stands at the new
        // file's name, the record's form, whether that name was taken before the shift, whether
        // the photo is shifted again, and whether the leftover remains.
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("leftover");
        QTest::addColumn<bool>("earlierVersion"); // the record of a version that had ExifTool write in place
        QTest::addColumn<bool>("leftoverWasThere");
        QTest::addColumn<bool>("shiftedAgain");
        QTest::addColumn<bool>("leftoverRemains");
        // Killed before the rename: the photo is as it was, and the
        // half-written new file beside it is removed.
        QTest::newRow("killed before the rename") << false << "file" << false << false << true << false;
        // Killed after it: the photo at the path is the shifted one.
        QTest::newRow("killed after the rename") << true << "" << false << false << false << false;
        // Only the shift's own regular file is ever removed.
        QTest::newRow("a link where the new file would be") << false << "link" << false << false << true << true;
        QTest::newRow("a folder where the new file would be") << false << "folder" << false << false << true << true;
        // In the "tmp" form, a leftover not marked as there before is removed like the shift's own
        // file; marked true, it predates the shift and stays.
        QTest::newRow("an earlier version's record") << false << "file" << true << false << true << false;
        QTest::newRow("a leftover from before the earlier version's shift")
            << false << "file" << true << true << true << true;
    }

    void killedPhotoIsSettled()
    {
        QFETCH(bool, replaced);
        QFETCH(QString, leftover);
        QFETCH(bool, earlierVersion);
        QFETCH(bool, leftoverWasThere);
        QFETCH(bool, shiftedAgain);
        QFETCH(bool, leftoverRemains);
        QTemporaryDir dir;
        const QString done = dir.filePath(QStringLiteral("done.jpg"));
        const QString killed = dir.filePath(QStringLiteral("sub/killed.jpg"));
        // The leftover's name follows the record's form: "killed.jpg_exiftool_tmp" beside the
        // photo, or ".killed.jpg.shifting-1".
        const QString temporary = earlierVersion ? killed + QStringLiteral("_exiftool_tmp")
                                                 : dir.filePath(QStringLiteral("sub/.killed.jpg.shifting-1"));
        touch(done);
        touch(killed);
        if (leftover == QLatin1String("file"))
            touch(temporary);
        else if (leftover == QLatin1String("link"))
            QVERIFY(QFile::link(done, temporary));
        else if (leftover == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(temporary));

        // The record as a kill leaves it: one photo done, the next begun.
        ExifDateShift::FileIdentity identity = *ExifDateShift::identityOf(killed);
        // An inode one off makes the recorded identity miss the file at the path. The run takes
        // that file as the shifted photo already renamed into place and does not shift it again.
        if (replaced)
            identity.inode += 1;
        writeKilledRecord({dir.path()}, -5, done, killed, identity, earlierVersion, leftoverWasThere,
                          QFileInfo(temporary).fileName());

        RecordingRunner tool;
        Counts counts;
        // The same targets and -5 hours as the record, so the run finishes the record's shift
        // rather than refusing.
        QVERIFY(run({dir.path()}, -5, tool.runner(), {}, &counts));
        QCOMPARE(tool.calls(), shiftedAgain ? QStringList{killed} : QStringList{});
        // The done photo and the killed one both count as updated, whether shifted now or before
        // the kill.
        QCOMPARE(counts.updated, 2);
        // exists() follows links and would miss a dangling one, hence the isSymLink check as well.
        QCOMPARE(QFileInfo::exists(temporary) || QFileInfo(temporary).isSymLink(), leftoverRemains);
        QVERIFY(QFileInfo::exists(done));
        QVERIFY(!QFileInfo::exists(ExifDateShift::recordPath()));
    }

    void forgettingReachesNoFolderThroughALink_data()
    {
        QTest::addColumn<bool>("earlierVersion");
        QTest::newRow("this version's record") << false;
        QTest::newRow("an earlier version's record") << true;
    }

    // The folder of the photo a killed shift had begun is swapped for a link
    // to a private folder that holds a file named as the new file the shift
    // had begun to write: forgetting the shift removes nothing there.
    void forgettingReachesNoFolderThroughALink()
    {
        QFETCH(bool, earlierVersion);
        QTemporaryDir dir;
        const QString done = dir.filePath(QStringLiteral("Sorted/done.jpg"));
        const QString killed = dir.filePath(QStringLiteral("Sorted/2019/killed.jpg"));
        const QString temporaryName = earlierVersion ? QStringLiteral("killed.jpg_exiftool_tmp")
                                                     : QStringLiteral(".killed.jpg.shifting-1");
        touch(done);
        touch(killed);
        touch(dir.filePath(QStringLiteral("Sorted/2019/") + temporaryName));
        // The record names the killed photo and its new file in Sorted/2019. Afterwards that
        // folder is moved aside and a link to the private folder takes its name, so a removal by
        // path would land in the private folder.
        writeKilledRecord({dir.filePath(QStringLiteral("Sorted"))}, 2, done, killed, *ExifDateShift::identityOf(killed),
                          earlierVersion, false, temporaryName);
        const QString decoy = dir.filePath(QStringLiteral("private"));
        writeFile(decoy + QStringLiteral("/other.jpg"), "private\n");
        writeFile(decoy + QLatin1Char('/') + temporaryName, "private too\n");
        // stateOf covers bytes, inode and both times, so a rewrite, or a removal followed by a
        // remake, would show.
        const FileState photoBefore = stateOf(decoy + QStringLiteral("/other.jpg"));
        const FileState temporaryBefore = stateOf(decoy + QLatin1Char('/') + temporaryName);
        QVERIFY(QDir().rename(dir.filePath(QStringLiteral("Sorted/2019")), dir.filePath(QStringLiteral("Sorted/2019.away"))));
        QVERIFY(QFile::link(decoy, dir.filePath(QStringLiteral("Sorted/2019"))));

        QString error;
        QVERIFY(ExifDateShift::forgetRecord(&error));
        QCOMPARE(stateOf(decoy + QStringLiteral("/other.jpg")), photoBefore);
        QCOMPARE(stateOf(decoy + QLatin1Char('/') + temporaryName), temporaryBefore);
        QVERIFY(!QFileInfo::exists(ExifDateShift::recordPath()));
    }

    void finishWaitsForAMissingFolder()
    {
        QTemporaryDir dir;
        const QString card = dir.filePath(QStringLiteral("card"));
        touch(card + QStringLiteral("/a.jpg"));
        touch(card + QStringLiteral("/b.jpg"));
        RecordingRunner first;
        // Every call asks for a stop, so only the first photo is shifted, and run still returns
        // true.
        first.onCall([](int) { ExifDateShift::stopAfterCurrentFile(); });
        Counts counts;
        QVERIFY(run({card}, 3, first.runner(), {}, &counts));
        QCOMPARE(first.calls().size(), 1);

        // The card is taken out before the shift is finished.
        QVERIFY(QDir().rename(card, dir.filePath(QStringLiteral("elsewhere"))));
        QWidget window;
        // A sheet with no folders: the unfinished shift is found from the record alone.
        DateCorrectionView sheet({}, &window);
        RecordingRunner second;
        sheet.setRunner(second.runner());
        sheet.setExifToolAvailable([] { return true; });
        QTRY_VERIFY(sheet.hasUnfinishedShift());
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.finishUnfinishedShift();
        QVERIFY(finished.wait());
        // The message names the card's old path, and the record keeps its one done photo for a
        // later finish.
        QCOMPARE(sheet.statusText(), QStringLiteral("A folder of the unfinished shift is not there: ") + card
                                         + QStringLiteral(" — connect it, then finish the shift."));
        QVERIFY(second.calls().isEmpty());
        QTRY_VERIFY(sheet.hasUnfinishedShift());
        QCOMPARE(ExifDateShift::readRecord(ExifDateShift::recordPath())->doneCount(), 1);
    }

    void shiftOfAnotherProcessIsLeftAlone()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("a.jpg")));
        // Another instance of the application is in the middle of a shift:
        // it holds the record's lock, and its record looks unfinished.
        ExifDateShift::RecordLock theirs;
        // theirs holds the record lock for the whole test, as the other instance would. The header
        // carries no start time.
        QCOMPARE(theirs.tryLock(), ExifDateShift::RecordLock::Result::locked);
        ExifDateShift::Record header;
        header.targets = {dir.path()};
        header.totalHours = 1;
        header.photoCount = 1;
        ExifDateShift::RecordWriter writer;
        QVERIFY(writer.create(header));

        QWidget window;
        DateCorrectionView sheet({dir.path()}, &window);
        sheet.applyQuickSet(1);
        // The service is the application's one: a look at the record that an
        // earlier sheet asked for may still arrive first, so the sheet's own
        // look is awaited by what it shows.
        QTRY_VERIFY(sheet.unfinishedShiftText().contains(QStringLiteral("running in another Brindell window")));
        // A shift running elsewhere is not offered for finishing here, and APPLY SHIFT stays off.
        QVERIFY(!sheet.hasUnfinishedShift());
        QVERIFY(!sheet.canApply());
        RecordingRunner tool;
        Counts counts;
        // Refused while the lock is held.
        QVERIFY(!run({dir.path()}, 1, tool.runner(), {}, &counts));
        QVERIFY(tool.calls().isEmpty());
    }

    void forgettingTheUnfinishedShift()
    {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("a.jpg"));
        const QString temporary = dir.filePath(QStringLiteral(".a.jpg.shifting-1"));
        touch(photo);
        touch(temporary);
        ExifDateShift::Record header;
        header.targets = {dir.path()};
        header.totalHours = 2;
        header.photoCount = 1;
        header.started = QDateTime::currentDateTimeUtc();
        {
            // The writer is destroyed at the end of this block, before the sheet reads the record.
            // The record holds the header and the begin line for a.jpg with its new file
            // ".a.jpg.shifting-1".
            ExifDateShift::RecordWriter writer;
            QVERIFY(writer.create(header));
            QVERIFY(writer.begin(photo, *ExifDateShift::identityOf(photo), QFileInfo(temporary).fileName()));
        }
        QWidget window;
        DateCorrectionView sheet({dir.path()}, &window);
        sheet.applyQuickSet(1);
        QTRY_VERIFY(sheet.hasUnfinishedShift());
        // The photo was begun but not done, so the text reads 0 of 1.
        QVERIFY(sheet.unfinishedShiftText().contains(QStringLiteral("stopped after 0 of 1 files")));
        QVERIFY(!sheet.canApply());
        // Forgetting removes the record and the begun photo's new file, keeps the photo, and turns
        // APPLY SHIFT back on.
        sheet.forgetUnfinishedShift();
        QTRY_VERIFY(!sheet.hasUnfinishedShift());
        QVERIFY(sheet.canApply());
        QVERIFY(sheet.unfinishedShiftText().isEmpty());
        QVERIFY(!QFileInfo::exists(ExifDateShift::recordPath()));
        QVERIFY(QFileInfo::exists(photo));
        QVERIFY(!QFileInfo::exists(temporary));
    }

    // --- Folders and files that change during a shift ------------------------

    // Someone who can write in the target swaps a folder of it for a link to
    // the user's private photos once the first photo is done: no file there
    // is read or changed (its bytes and times stay), the photos of the
    // swapped folder are skipped and named, and the message counts only the
    // photo that was shifted.
    void folderSwappedForALinkMidShift()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Sorted"));
        const QString decoy = dir.filePath(QStringLiteral("private"));
        // first.jpg, at the top of the target, is walked before the 2019 folder, so it is call 1
        // and the swap follows it.
        writeFile(target + QStringLiteral("/first.jpg"), "first photo\n");
        QStringList names{QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.JPG")};
        QList<FileState> decoyBefore;
        for (const QString &name : names) {
            writeFile(target + QStringLiteral("/2019/") + name, "chosen " + name.toUtf8() + '\n');
            writeFile(decoy + QLatin1Char('/') + name, "private " + name.toUtf8() + '\n');
            QFile file(decoy + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The private photos get a fixed modification time, and their state is taken after it,
            // so any write or time change made through the link would show.
            QVERIFY(file.setFileTime(QDateTime(QDate(2015, 3, 1), QTime(9, 0), Qt::UTC),
                                     QFileDevice::FileModificationTime));
        }
        for (const QString &name : names)
            decoyBefore << stateOf(decoy + QLatin1Char('/') + name);
        // After call 1 only, the folder is moved to 2019.away and a symbolic link to the private
        // folder takes its name.
        const StandInExifTool tool(QString(), QStringLiteral("[ $n = 1 ] && mv '%1/2019' '%1/2019.away' && ln -s '%2' '%1/2019'")
                                                  .arg(target, decoy));

        QWidget window;
        DateCorrectionView sheet({target}, &window);
        sheet.setExifToolAvailable([] { return true; });
        sheet.applyQuickSet(1);
        QTRY_VERIFY(sheet.canApply());
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.applyShift();
        QVERIFY(finished.wait(30'000));

        for (qsizetype i = 0; i < names.size(); ++i)
            QCOMPARE(stateOf(decoy + QLatin1Char('/') + names.at(i)), decoyBefore.at(i));
        // The private folder still holds just its two photos, so no new file was left in it.
        QCOMPARE(QDir(decoy).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), names);
        QCOMPARE(stateOf(target + QStringLiteral("/first.jpg")).bytes, QByteArray("first photo\nSHIFTED\n"));
        // The photos under 2019.away keep their bytes: they were skipped, not shifted.
        for (const QString &name : names)
            QCOMPARE(stateOf(target + QStringLiteral("/2019.away/") + name).bytes, "chosen " + name.toUtf8() + '\n');
        QCOMPARE(sheet.statusText(), QStringLiteral("Shifted 1 of 3 files by +1 hour — 2 skipped"));
        sheet.resize(DateCorrectionView::minimumSheetSize.width() + 40, 640);
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("DateCorrectionView_skipped"))
                     .isEmpty());
        // Sorted because the two lines may come in either order.
        QCOMPARE(sorted(sheet.problemsText().split(QLatin1Char('\n'))),
                 (QStringList{QStringLiteral("Skipped, its folder changed during the shift: Sorted/2019/IMG_0001.JPG"),
                              QStringLiteral("Skipped, its folder changed during the shift: Sorted/2019/IMG_0002.JPG")}));
    }

    void photoSwappedForALinkWhileTheToolRuns_data()
    {
        QTest::addColumn<bool>("swappedBack");
        QTest::addColumn<QString>("message");
        // The link stays: the photo is not replaced, and the private photo
        // the link names is neither changed nor copied into the target.
        QTest::newRow("the link stays") << false << "Shifted 1 of 2 files by +1 hour — 1 skipped";
        // The photo is put back before the tool ends: it is the photo that
        // was read, and it is shifted (the private photo is not).
        QTest::newRow("the photo is put back") << true << "Done — shifted 2 files by +1 hour";
    }

    // Someone swaps the photo the tool was given for a link to a private
    // photo while the tool runs (its command line shows which one).
    void photoSwappedForALinkWhileTheToolRuns()
    {
        QFETCH(bool, swappedBack);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Shared"));
        const QString victim = target + QStringLiteral("/victim.jpg");
        const QString away = target + QStringLiteral("/.victim.away");
        const QString decoy = dir.filePath(QStringLiteral("private/secret.jpg"));
        writeFile(target + QStringLiteral("/a.jpg"), "a\n");
        writeFile(victim, "victim\n");
        writeFile(decoy, "secret\n");
        const FileState decoyBefore = stateOf(decoy);
        // $name is readlink -f of the /proc link, the path of the file the shift opened. Only for
        // victim.jpg is that file moved away and a link to the private photo put at its name,
        // before the tool copies.
        const QString swap = QStringLiteral("[ \"$name\" = '%1' ] && mv '%1' '%2' && ln -s '%3' '%1'").arg(victim, away, decoy);
        // Runs after the tool's work: removes the link and puts the photo back.
        const QString back = swappedBack ? QStringLiteral("[ -e '%2' ] && rm -f '%1' && mv '%2' '%1'").arg(victim, away)
                                         : QString();
        const StandInExifTool tool(swap, back);

        QWidget window;
        DateCorrectionView sheet({target}, &window);
        sheet.setExifToolAvailable([] { return true; });
        sheet.applyQuickSet(1);
        QTRY_VERIFY(sheet.canApply());
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.applyShift();
        QVERIFY(finished.wait(30'000));

        QCOMPARE(stateOf(decoy), decoyBefore);
        QCOMPARE(sheet.statusText(), message);
        // No file of the target holds the private photo.
        QDirIterator files(target, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Links are left out because stateOf reads through them and would find the private
            // bytes in a link rather than in a file of the target.
            if (!QFileInfo(path).isSymLink())
                QVERIFY2(!stateOf(path).bytes.startsWith("secret"), qPrintable(path));
        }
        QCOMPARE(stateOf(target + QStringLiteral("/a.jpg")).bytes, QByteArray("a\nSHIFTED\n"));
        if (swappedBack) {
            QCOMPARE(stateOf(victim).bytes, QByteArray("victim\nSHIFTED\n"));
            QVERIFY(sheet.problemsText().isEmpty());
        } else {
            QVERIFY(QFileInfo(victim).isSymLink());
            // Without the return, the photo moved aside stays untouched.
            QCOMPARE(stateOf(away).bytes, QByteArray("victim\n"));
            QCOMPARE(sheet.problemsText(), QStringLiteral("Skipped, the photo changed during the shift: Shared/victim.jpg"));
        }
    }

    // --- Hidden files and the count ---------------------------------------------

    void countFollowsTheTargetAndNamesHiddenFiles()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first"));
        const QString second = dir.filePath(QStringLiteral("second"));
        for (const char *name : {"a.jpg", "b.jpg", "c.png", ".hidden.jpg", ".cache/d.jpg"})
            touch(first + QLatin1Char('/') + QString::fromLatin1(name));
        touch(second + QStringLiteral("/e.jpg"));
        touch(second + QStringLiteral("/.f.heic"));

        QWidget window;
        DateCorrectionView sheet({first}, &window);
        // The visible images are a.jpg, b.jpg and c.png: 3.
        QTRY_COMPARE(sheet.countText(), QStringLiteral("3 images found"));
        // .hidden.jpg is a hidden image and .cache a hidden folder; the d.jpg inside it is not
        // counted separately.
        QCOMPARE(sheet.passedOverText(), QStringLiteral("1 hidden image and 1 hidden folder passed over"));

        sheet.findChild<QLineEdit *>()->setText(second);
        // The old count is cleared as soon as the text changes, before the new one arrives.
        QCOMPARE(sheet.countText(), QString()); // the count of the other folder no longer holds
        QTRY_COMPARE(sheet.countText(), QStringLiteral("1 image found"));
        QCOMPARE(sheet.passedOverText(), QStringLiteral("1 hidden image passed over"));
    }

    // --- The sheet at its own size ------------------------------------------------

    void quickSetButtonsStayInSight()
    {
        QWidget window;
        DateCorrectionView sheet({QDir::tempPath()}, &window);
        // At the minimum size no button may run past the right edge of the viewport. Only the
        // width is checked, since the body may scroll vertically.
        sheet.resize(DateCorrectionView::minimumSheetSize);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QList<FlatButton *> buttons = sheet.findChild<QWidget *>(QStringLiteral("quickSet"))->findChildren<FlatButton *>();
        // One button per quickSetHours entry.
        QCOMPARE(buttons.size(), int(DateCorrectionView::quickSetHours.size()));
        auto *scroll = sheet.findChild<QScrollArea *>();
        for (FlatButton *button : buttons) {
            const QRect rect(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(rect.right() < scroll->viewport()->width(), qPrintable(button->text()));
        }
    }

    // Opened over a 900×600 window: the control with focus is in sight (Space
    // there changed the shift unseen), also at the smallest size a short
    // screen leaves it; at the size it takes itself the whole shift, Quick
    // Set included, is in sight.
    void opensWithItsFocusAndQuickSetInSight_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("its own size") << false;
        QTest::newRow("its smallest size") << true;
    }

    void opensWithItsFocusAndQuickSetInSight()
    {
        QFETCH(bool, smallest);
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        DateCorrectionView sheet({QDir::tempPath()}, &window);
        if (smallest)
            sheet.resize(DateCorrectionView::minimumSheetSize);
        sheet.open();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Made active so that keyboard focus settles in the sheet; the QTRY waits for it.
        QApplication::setActiveWindow(&sheet);
        QTRY_VERIFY(QApplication::focusWidget() && sheet.isAncestorOf(QApplication::focusWidget()));
        auto *scroll = sheet.findChild<QScrollArea *>();
        QWidget *focus = QApplication::focusWidget();
        const QRect focusRect(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
        QVERIFY2(scroll->viewport()->rect().contains(focusRect),
                 qPrintable(QStringLiteral("%1 at y %2, body in sight %3 high")
                                .arg(focus->accessibleName()).arg(focusRect.y()).arg(scroll->viewport()->height())));
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  smallest ? QStringLiteral("DateCorrectionView_smallest")
                                           : QStringLiteral("DateCorrectionView_opened")).isEmpty());
        // At the smallest size only the focused control has to be in sight.
        if (smallest)
            return;
        QWidget *quickSet = sheet.findChild<QWidget *>(QStringLiteral("quickSet"));
        for (FlatButton *button : quickSet->findChildren<FlatButton *>()) {
            const QRect inView(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(scroll->viewport()->rect().contains(inView),
                     qPrintable(QStringLiteral("%1 at %2,%3, body in sight %4x%5")
                                    .arg(button->text()).arg(inView.x()).arg(inView.y())
                                    .arg(scroll->viewport()->width()).arg(scroll->viewport()->height())));
        }
    }

    void resultIsInSightWhenTheShiftEnds_data()
    {
        QTest::addColumn<QStringList>("refuse");
        QTest::addColumn<QString>("message");
        QTest::newRow("all shifted") << QStringList{} << "Done — shifted 3 files by -5 hours";
        QTest::newRow("one failed") << QStringList{"b.jpg"} << "Shifted 2 of 3 files by -5 hours — 1 failed";
    }

    void resultIsInSightWhenTheShiftEnds()
    {
        QFETCH(QStringList, refuse);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("DCIM"));
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            touch(folder + QLatin1Char('/') + QString::fromLatin1(name));
        // Four folders, as many lines as the sheet lists; a shift refuses a
        // folder that is not there, so all of them are.
        QStringList folders{folder};
        for (const char *other : {"EOS_DIGITAL/DCIM", "Pictures/Trips", "srv/photos"}) {
            folders << dir.filePath(QString::fromLatin1(other));
            QVERIFY(QDir().mkpath(folders.last()));
        }
        QWidget window;
        DateCorrectionView sheet(folders, &window);
        RecordingRunner tool(refuse);
        sheet.setRunner(tool.runner());
        sheet.setExifToolAvailable([] { return true; });
        sheet.show(); // at the size the sheet takes by itself
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.applyQuickSet(-5);
        QTRY_VERIFY(sheet.canApply());
        QTRY_COMPARE(sheet.fileCount(), 3);
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.applyShift();
        QVERIFY(finished.wait());
        QCOMPARE(sheet.statusText(), message);

        auto *scroll = sheet.findChild<QScrollArea *>();
        auto *status = sheet.findChild<QWidget *>(QStringLiteral("status"));
        QWidget *body = scroll->widget();
        // A body no shorter than its heightForWidth was not squeezed to bring the status into
        // view.
        QTRY_VERIFY(insideViewport(scroll, status) && body->height() >= body->heightForWidth(body->width()));
        // With a failure, the list of problems is shown.
        if (!refuse.isEmpty())
            QVERIFY(sheet.findChild<QPlainTextEdit *>()->isVisible());
        else
            QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                      QStringLiteral("DateCorrectionView_done")).isEmpty());
    }

    // --- File times, missing folders, a shift pressed twice ----------------

    void shiftKeepsFileTimes_data()
    {
        QTest::addColumn<bool>("realTool");
        QTest::newRow("a stand-in tool") << false;
        QTest::newRow("ExifTool") << true;
    }

    // The time a photo was last written is date evidence of its own: the
    // shift rewrites the tags and leaves that time as it was.
    void shiftKeepsFileTimes()
    {
        QFETCH(bool, realTool);
        if (realTool && !exifToolCommand())
            QSKIP("ExifTool is not installed");
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("IMG_0042.jpg"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(photo, "JPEG"));
        if (realTool) {
            QCOMPARE(QProcess::execute(QStringLiteral("exiftool"),
                                       {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                        QStringLiteral("-DateTimeOriginal=2019:06:01 12:00:00"), photo}),
                     0);
        }
        // The modification time is set in its own block, so the file is closed before its identity
        // is read.
        const QDateTime taken(QDate(2019, 6, 1), QTime(12, 0), Qt::UTC);
        {
            QFile file(photo);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(taken, QFileDevice::FileModificationTime));
        }
        const auto before = ExifDateShift::identityOf(photo);
        QVERIFY(before);
        // chmod 0640 comes after the identity: it changes ctime but not the inode or size, which
        // decide "rewritten" below.
        QVERIFY(::chmod(QFile::encodeName(photo).constData(), 0640) == 0);
        const Runner standIn = [](const QStringList &arguments, int outputFd, int) {
            return writeShifted(arguments, outputFd) ? updatedOutput() : ToolOutput{};
        };
        Counts counts;
        // Runner(runExifToolInto) gives both branches of ?: the same type.
        QVERIFY(run({dir.path()}, 5, realTool ? Runner(runExifToolInto) : standIn, {}, &counts));
        QCOMPARE(counts.updated, 1);
        const auto after = ExifDateShift::identityOf(photo);
        QVERIFY(after);
        // A new inode or size shows the photo was rewritten, yet its modification time and 0640
        // mode are kept, and nothing is left beside it.
        QVERIFY(after->inode != before->inode || after->size != before->size); // rewritten
        QCOMPARE(QFileInfo(photo).lastModified().toUTC(), taken);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(photo).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("IMG_0042.jpg")});
    }

    void missingAndTypedFolders_data()
    {
        QTest::addColumn<QString>("typed");   // "{home}" stands for the test's home folder
        QTest::addColumn<QString>("target");  // what sourcesToProcess() gives
        QTest::addColumn<int>("shifted");     // photos handed to the tool
        QTest::addColumn<QString>("message");
        // "{home}" is replaced at run time by the temporary home, and "~" is expanded through
        // HOME, which is set below.
        QTest::newRow("a folder that does not exist") << "{home}/Nope" << "{home}/Nope" << 0
                                                      << "No such folder: {home}/Nope — no file was changed.";
        QTest::newRow("a folder typed with ~") << "~/Trip" << "{home}/Trip" << 1 << "Done — shifted 1 file by +5 hours";
        QTest::newRow("~ to a folder that does not exist")
            << "~/Trip 2019" << "{home}/Trip 2019" << 0 << "No such folder: {home}/Trip 2019 — no file was changed.";
        QTest::newRow("a folder without images") << "{home}/Empty" << "{home}/Empty" << 0
                                                 << "No image files found in {home}/Empty — no file was changed.";
        // A photo typed as a target counts as no folder.
        QTest::newRow("a photo, not a folder") << "{home}/Trip/a.jpg" << "{home}/Trip/a.jpg" << 0
                                               << "No such folder: {home}/Trip/a.jpg — no file was changed.";
    }

    // Nothing is called done that did nothing: a folder that is not there is
    // refused, "~" is the home folder, and a folder without images says so.
    void missingAndTypedFolders()
    {
        QFETCH(QString, typed);
        QFETCH(QString, target);
        QFETCH(int, shifted);
        QFETCH(QString, message);
        QTemporaryDir home;
        touch(home.filePath(QStringLiteral("Trip/a.jpg")));
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Empty")));
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        // HOME points at the temporary home and is restored even when a check returns early.
        const auto restoreHome = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });
        const auto expand = [&home](QString text) { return text.replace(QStringLiteral("{home}"), home.path()); };

        QWidget window;
        DateCorrectionView sheet({}, &window);
        RecordingRunner tool;
        sheet.setRunner(tool.runner());
        sheet.setExifToolAvailable([] { return true; });
        sheet.findChild<QLineEdit *>()->setText(expand(typed));
        QCOMPARE(sheet.sourcesToProcess(), QStringList{expand(target)});
        sheet.applyQuickSet(5);
        QTRY_VERIFY(sheet.canApply());
        QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
        sheet.applyShift();
        QVERIFY(finished.wait(30'000));
        QCOMPARE(sheet.statusText(), expand(message));
        QCOMPARE(tool.calls().size(), shifted);
        // No entry named "~" appears in the home folder, so the tilde was never taken as a name.
        QCOMPARE(QFileInfo::exists(home.filePath(QStringLiteral("~"))), false);
    }

    void missingFolderIsSaidBeforeApply_data()
    {
        QTest::addColumn<QString>("folder"); // the sheet's folder from the window, or empty
        QTest::addColumn<QString>("typed");  // "{home}" stands for the test's home folder
        QTest::addColumn<QString>("missing");
        QTest::newRow("typed, not there") << "" << "{home}/Nope" << "{home}/Nope";
        QTest::newRow("typed with ~, not there") << "" << "~/Trip 2019" << "{home}/Trip 2019";
        QTest::newRow("a photo, not a folder") << "" << "{home}/Trip/a.jpg" << "{home}/Trip/a.jpg";
        QTest::newRow("the window's folder, not there") << "{home}/Card" << "" << "{home}/Card";
    }

    // A folder that is not there is said in the footer as soon as it is
    // known, before APPLY SHIFT, which stays off; once the folder is there
    // (the card inserted, the folder made) the footer counts again and
    // APPLY SHIFT is on.
    void missingFolderIsSaidBeforeApply()
    {
        QFETCH(QString, folder);
        QFETCH(QString, typed);
        QFETCH(QString, missing);
        QTemporaryDir home;
        touch(home.filePath(QStringLiteral("Trip/a.jpg")));
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&savedHome] { qputenv("HOME", savedHome); });
        const auto expand = [&home](QString text) { return text.replace(QStringLiteral("{home}"), home.path()); };

        QWidget window;
        DateCorrectionView sheet(folder.isEmpty() ? QStringList{} : QStringList{expand(folder)}, &window);
        RecordingRunner tool;
        sheet.setRunner(tool.runner());
        sheet.setExifToolAvailable([] { return true; });
        sheet.applyQuickSet(5);
        if (!typed.isEmpty())
            sheet.findChild<QLineEdit *>()->setText(expand(typed));
        // Allows up to 30 seconds for the footer to notice the missing folder.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.countText(), QStringLiteral("No such folder: ") + expand(missing), 30'000);
        QCOMPARE(sheet.missingTarget(), expand(missing));
        // The note has room in the footer beside the buttons.
        sheet.resize(DateCorrectionView::minimumSheetSize.width() + 40, 640);
        // One row leaves a picture. The others still lay out and render the sheet, so the note's
        // elided text is computed at this width.
        if (QTest::currentDataTag() == QLatin1String("typed, not there")) {
            QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                      QStringLiteral("DateCorrectionView_missingFolder"))
                         .isEmpty());
        } else {
            sheet.layout()->activate();
            (void)sheet.grab();
        }
        // The note is the ElidedLabel whose full text begins "No such folder: ", and its elided
        // text must still begin "No such".
        ElidedLabel *note = nullptr;
        for (ElidedLabel *label : sheet.findChildren<ElidedLabel *>()) {
            if (label->text().startsWith(QStringLiteral("No such folder: ")))
                note = label;
        }
        QVERIFY(note);
        QVERIFY(note->elidedText().startsWith(QStringLiteral("No such")));
        QVERIFY(!sheet.canApply());
        auto *apply = findButton(&sheet, QStringLiteral("APPLY SHIFT"));
        QVERIFY(apply);
        QVERIFY(!apply->isEnabled());
        // Pressed while off, nothing happens: no call and no status.
        sheet.applyShift();
        QVERIFY(tool.calls().isEmpty());
        QVERIFY(sheet.statusText().isEmpty());

        // The folder comes (a file in the way goes first).
        const QString path = expand(missing);
        // In the photo row the file is removed so that a folder can take its name.
        if (QFileInfo(path).isFile())
            QVERIFY(QFile::remove(path));
        touch(path + QStringLiteral("/b.jpg"));
        // The footer counts the new folder without being told, and APPLY SHIFT turns on.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.countText(), QStringLiteral("1 image found"), 30'000);
        QVERIFY(sheet.missingTarget().isEmpty());
        QVERIFY(sheet.canApply());
        QVERIFY(apply->isEnabled());
    }

    // A second press of the shift that was just applied would shift the same
    // photos twice: the sheet says it was applied, and only another amount or
    // another folder starts a shift.
    void sameShiftIsNotAppliedTwice()
    {
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("Sorted/a.jpg")));
        const QString folder = dir.filePath(QStringLiteral("Sorted"));
        RecordingRunner tool;
        QWidget window;
        {
            DateCorrectionView sheet({folder}, &window);
            sheet.setRunner(tool.runner());
            sheet.setExifToolAvailable([] { return true; });
            sheet.applyQuickSet(5);
            QTRY_VERIFY(sheet.canApply());
            QVERIFY(sheet.alreadyAppliedText().isEmpty());
            QSignalSpy finished(&sheet, &DateCorrectionView::shiftFinished);
            sheet.applyShift();
            QVERIFY(finished.wait(30'000));
            QCOMPARE(sheet.statusText(), QStringLiteral("Done — shifted 1 file by +5 hours"));
            QVERIFY(!sheet.canApply());
            // After the shift, the same amount on the same folder is off, with a note that it was
            // applied.
            QVERIFY(sheet.alreadyAppliedText().startsWith(QStringLiteral("Already applied")));

            // A second press still emits shiftFinished, with "Already applied" in place of a
            // shift: 2 signals, 1 call.
            sheet.applyShift();
            QCOMPARE(finished.count(), 2);
            QVERIFY(sheet.statusText().startsWith(QStringLiteral("Already applied")));
            QCOMPARE(tool.calls().size(), 1);

            // Any other amount turns APPLY SHIFT on; back at +5 it is off again.
            sheet.stepHours(1);
            QVERIFY(sheet.canApply());
            sheet.stepHours(-1);
            QVERIFY(!sheet.canApply());
        }
        // Opened again: the same folder, also typed with a trailing slash,
        // and the same amount are still the shift that was applied.
        DateCorrectionView again({folder}, &window);
        again.setRunner(tool.runner());
        again.setExifToolAvailable([] { return true; });
        again.applyQuickSet(5);
        QTRY_COMPARE(again.fileCount(), 1);
        QVERIFY(!again.canApply());
        // The trailing slash names the same folder.
        again.findChild<QLineEdit *>()->setText(folder + QLatin1Char('/'));
        QVERIFY(!again.canApply());
        // -5 is another amount, so it may be applied.
        again.applyQuickSet(-5);
        QVERIFY(again.canApply());
        QCOMPARE(tool.calls().size(), 1);
    }

    // A shift's progress and result belong to its folders. Typed in, shifted,
    // and the sheet closed and opened again during the shift: the sheet shows
    // that folder and its count, not the window's folder under the shift's
    // result; the same for FINISH SHIFT of an unfinished shift. With another
    // folder shown, the result is not shown.
    void resultBelongsToTheTargetShown_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("target"); // the folder shown at the end
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("count");
        const QString done = QStringLiteral("Done — shifted 2 files by +3 hours");
        QTest::newRow("reopened while a typed folder's shift runs") << "reopened" << "Trip" << done << "2 images found";
        QTest::newRow("an unfinished shift of a typed folder finished") << "finished" << "Trip" << done
                                                                        << "2 images found";
        QTest::newRow("the typed folder cleared after its shift") << "cleared" << "Sorted" << "" << "1 image found";
        QTest::newRow("the typed folder typed again") << "typed again" << "Trip" << done << "2 images found";
    }

    void resultBelongsToTheTargetShown()
    {
        QFETCH(QString, route);
        QFETCH(QString, target);
        QFETCH(QString, status);
        QFETCH(QString, count);
        QTemporaryDir dir;
        const QString sortedFolder = dir.filePath(QStringLiteral("Sorted")); // the window's folder
        const QString trip = dir.filePath(QStringLiteral("Trip"));
        touch(sortedFolder + QStringLiteral("/a.jpg"));
        touch(trip + QStringLiteral("/b.jpg"));
        touch(trip + QStringLiteral("/c.jpg"));
        RecordingRunner tool;
        QWidget window;
        std::unique_ptr<DateCorrectionView> sheet;
        // open() makes a new sheet on the window's folder, Sorted, replacing any sheet the pointer
        // held before.
        const auto open = [&] {
            sheet = std::make_unique<DateCorrectionView>(QStringList{sortedFolder}, &window);
            sheet->setRunner(tool.runner());
            sheet->setExifToolAvailable([] { return true; });
        };
        // shiftTyped types Trip, sets +3 hours and applies the shift once the count allows it.
        const auto shiftTyped = [&] {
            sheet->findChild<QLineEdit *>()->setText(trip);
            sheet->applyQuickSet(3);
            QTRY_VERIFY(sheet->canApply());
            sheet->applyShift();
        };
        std::mutex gate;
        if (route == QLatin1String("reopened")) {
            gate.lock();
            // Every call blocks until the gate is unlocked, which keeps the shift running across
            // the close and the reopen.
            tool.onCall([&gate](int) { std::lock_guard<std::mutex> wait(gate); });
            open();
            shiftTyped();
            QTRY_VERIFY(ExifDateShift::isRunning());
            // Destroyed while its shift waits; the new sheet must take up the shift's folder and
            // its result.
            sheet.reset(); // closed during the shift
            open();        // and opened again
            QSignalSpy finished(sheet.get(), &DateCorrectionView::shiftFinished);
            gate.unlock();
            QVERIFY(finished.wait(30'000));
        } else if (route == QLatin1String("finished")) {
            // A shift of the typed folder stopped after its first photo.
            tool.onCall([](int calls) {
                if (calls == 1)
                    ExifDateShift::stopAfterCurrentFile();
            });
            Counts counts;
            // Runs straight through the service: the shift of Trip stops after its first photo and
            // leaves a record.
            QVERIFY(run({trip}, 3, tool.runner(), {}, &counts));
            QCOMPARE(tool.calls().size(), 1);
            // The hook is cleared so that the finish is not stopped again.
            tool.onCall({});
            open();
            QTRY_VERIFY(sheet->hasUnfinishedShift());
            QSignalSpy finished(sheet.get(), &DateCorrectionView::shiftFinished);
            sheet->finishUnfinishedShift();
            QVERIFY(finished.wait(30'000));
        } else {
            open();
            QSignalSpy finished(sheet.get(), &DateCorrectionView::shiftFinished);
            shiftTyped();
            QVERIFY(finished.wait(30'000));
            QCOMPARE(sheet->statusText(), QStringLiteral("Done — shifted 2 files by +3 hours"));
            // Clearing the typed text goes back to Sorted, whose count replaces Trip's and under
            // which no result is shown.
            sheet->findChild<QLineEdit *>()->clear();
            if (route == QLatin1String("typed again"))
                sheet->findChild<QLineEdit *>()->setText(trip);
        }
        QCOMPARE(sheet->sourcesToProcess(), QStringList{dir.filePath(target)});
        QTRY_COMPARE(sheet->countText(), count);
        QCOMPARE(sheet->statusText(), status);
        // Every route ends with b.jpg and c.jpg shifted once each.
        QCOMPARE(sorted(tool.calls()), sorted({trip + QStringLiteral("/b.jpg"), trip + QStringLiteral("/c.jpg")}));
        if (route == QLatin1String("reopened")) {
            sheet->resize(DateCorrectionView::minimumSheetSize.width() + 40, 640);
            QVERIFY(!Screenshot::save(sheet.get(), QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                      QStringLiteral("DateCorrectionView_reopened"))
                         .isEmpty());
        }
    }

    // --- Quitting during a shift (last: the application counts as quitting
    // from here on) ---------------------------------------------------------------

    void quitFinishesTheCurrentPhotoAndKeepsTheRest()
    {
        QTemporaryDir dir;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            touch(dir.filePath(QString::fromLatin1(name)));
        QWidget window;
        DateCorrectionView sheet({dir.path()}, &window);
        RecordingRunner tool;
        std::atomic<bool> finishedItsPhoto{false};
        // The hook keeps the first photo's call busy, polling every 5 ms, until a stop is
        // requested or 10 seconds pass, like a photo that takes long to shift.
        tool.onCall([&](int) {
            // The quit arrives while the tool works on the first photo.
            QDeadlineTimer patience(10'000);
            while (!ExifDateShift::stopRequested() && !patience.hasExpired())
                QThread::msleep(5);
            finishedItsPhoto = true;
        });
        sheet.setRunner(tool.runner());
        sheet.setExifToolAvailable([] { return true; });
        sheet.applyQuickSet(8);
        QTRY_VERIFY(sheet.canApply());
        sheet.applyShift();
        QTRY_COMPARE(tool.calls().size(), 1);

        // quit is queued, and exec() runs the loop until it returns. On its way out the loop emits
        // aboutToQuit, which the test expects to stop the shift after its current photo.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // emits aboutToQuit on its way out
        // The current photo is finished, not cut off, and no other photo is begun.
        QVERIFY(finishedItsPhoto);
        QVERIFY(!ExifDateShift::isRunning());
        QCOMPARE(tool.calls().size(), 1);
        const std::optional<ExifDateShift::Record> record = ExifDateShift::readRecord(ExifDateShift::recordPath());
        QVERIFY(record);
        // The record keeps that one photo as done and nothing as begun, ready for a later finish.
        QCOMPARE(record->doneCount(), 1);
        QVERIFY(record->isDone(tool.calls().first()));
        QVERIFY(record->begun.isEmpty());
    }

private:
    // XDG_DATA_HOME points here for the whole run; as a member, the folder lives as long as the
    // test object.
    QTemporaryDir m_dataHome;
};

QTEST_MAIN(TestDateCorrection)
#include "tst_datecorrection.moc"
