// This account's own writers of a file, found by their open descriptors
// where leases cannot tell: a descriptor open for writing on the file's
// device and inode is a writer, one open for reading only or on another
// file is not; a process of this account whose descriptors cannot be read
// leaves it untold (unless a writer is found anyway); a process that ended
// and another account's process are passed over.
//
// The folder of processes is the test's own: a link to this process's real
// folder under /proc (so the kernel says what it holds open), beside
// processes made up of folders, links and fdinfo files.

#include "TestFiles.h"

#include "OwnWriters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A made-up process of this account in `processes`, holding `file` as its
// descriptor 7 with the open flags `flags` (octal text); `withInode` puts
// the "ino:" line a kernel since 5.14 writes.
bool makeProcess(const QString &processes, const QString &pid, const QString &file, const QByteArray &flags,
                 bool withInode)
{
    const QString folder = processes + QLatin1Char('/') + pid;
    if (!QDir().mkpath(folder + QStringLiteral("/fd")) || !QDir().mkpath(folder + QStringLiteral("/fdinfo")))
        return false;
    if (!QFile::link(file, folder + QStringLiteral("/fd/7")))
        return false;
    struct stat status = {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return false;
    QByteArray info = "pos:\t0\nflags:\t" + flags + "\nmnt_id:\t29\n";
    if (withInode)
        info += "ino:\t" + QByteArray::number(quint64(status.st_ino)) + '\n';
    return writeFile(folder + QStringLiteral("/fdinfo/7"), info);
}

} // namespace

class OwnWritersTest : public QObject
{
    Q_OBJECT

private slots:
    void writersAreFoundByTheirDescriptors_data();
    void writersAreFoundByTheirDescriptors();
    void writerOfThisProcessIsFoundAmongAllProcesses();
};

void OwnWritersTest::writersAreFoundByTheirDescriptors_data()
{
    // How this process holds the file: "nothing", "read", "write",
    // "read-write", "append", "other file" (another file, for writing).
    QTest::addColumn<QString>("held");
    // Made-up processes beside it: "unreadable" (its descriptors cannot be
    // read), "ended" (gone while looked at), "writer" / "writer, no inode"
    // (of this account, holding the file for writing), "reader link" (a
    // link that says nothing of its access, open for reading), "other
    // account's writer" (root only).
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("expected"); // "none", "writing", "unknown"
    QTest::newRow("no descriptor") << "nothing" << QStringList() << "none";
    QTest::newRow("open for reading only") << "read" << QStringList() << "none";
    QTest::newRow("open for writing") << "write" << QStringList() << "writing";
    QTest::newRow("open for reading and writing") << "read-write" << QStringList() << "writing";
    QTest::newRow("open for appending") << "append" << QStringList() << "writing";
    QTest::newRow("another file open for writing") << "other file" << QStringList() << "none";
    QTest::newRow("a process whose descriptors cannot be read") << "read" << QStringList{"unreadable"} << "unknown";
    QTest::newRow("a process that cannot be read, and a writer") << "write" << QStringList{"unreadable"} << "writing";
    QTest::newRow("a process that ended") << "nothing" << QStringList{"ended"} << "none";
    QTest::newRow("another process of this account writing it") << "nothing" << QStringList{"writer"} << "writing";
    QTest::newRow("a writer on a kernel that gives no inode number") << "nothing" << QStringList{"writer, no inode"}
                                                                     << "writing";
    QTest::newRow("a reader whose link says nothing of its access") << "nothing" << QStringList{"reader link"}
                                                                    << "none";
    QTest::newRow("another account's process writing it") << "nothing" << QStringList{"other account's writer"}
                                                           << "none";
    QTest::newRow("no folder of processes") << "nothing" << QStringList{"no folder"} << "unknown";
}

void OwnWritersTest::writersAreFoundByTheirDescriptors()
{
    QFETCH(QString, held);
    QFETCH(QStringList, others);
    QFETCH(QString, expected);
    if (others.contains(QLatin1String("other account's writer")) && ::getuid() != 0)
        QSKIP("only root can give a folder to another account");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    const QString otherFile = dir.filePath(QStringLiteral("IMG_0002.jpg"));
    QVERIFY(writeFile(file, "the first part of a photo"));
    QVERIFY(writeFile(otherFile, "another photo"));
    QString processes = dir.filePath(QStringLiteral("processes"));
    QVERIFY(QDir().mkpath(processes));
    const QString self = QString::number(qint64(::getpid()));
    QVERIFY(QFile::link(QStringLiteral("/proc/") + self, processes + QLatin1Char('/') + self));
    for (const QString &other : std::as_const(others)) {
        if (other == QLatin1String("unreadable")) {
            QVERIFY(writeFile(processes + QStringLiteral("/999999999/fd"), "not a folder"));
        } else if (other == QLatin1String("ended")) {
            QVERIFY(QDir().mkpath(processes + QStringLiteral("/999999998")));
        } else if (other == QLatin1String("writer")) {
            QVERIFY(makeProcess(processes, QStringLiteral("999999997"), file, "0100001", true));
        } else if (other == QLatin1String("writer, no inode")) {
            QVERIFY(makeProcess(processes, QStringLiteral("999999996"), file, "0100002", false));
        } else if (other == QLatin1String("reader link")) {
            QVERIFY(makeProcess(processes, QStringLiteral("999999995"), file, "0100000", true));
        } else if (other == QLatin1String("other account's writer")) {
            QVERIFY(makeProcess(processes, QStringLiteral("999999994"), file, "0100001", true));
            QCOMPARE(::chown(QFile::encodeName(processes + QStringLiteral("/999999994")).constData(), 65534, 65534), 0);
        } else if (other == QLatin1String("no folder")) {
            processes = dir.filePath(QStringLiteral("no such folder"));
        }
    }

    int fd = -1;
    const QByteArray name = QFile::encodeName(held == QLatin1String("other file") ? otherFile : file);
    if (held == QLatin1String("read"))
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    else if (held == QLatin1String("write") || held == QLatin1String("other file"))
        fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
    else if (held == QLatin1String("read-write"))
        fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    else if (held == QLatin1String("append"))
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(held == QLatin1String("nothing") || fd >= 0);

    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
    const WriterState state = writersAmongOwnProcesses(status.st_dev, status.st_ino, processes);
    if (fd >= 0)
        ::close(fd);
    const QString got = state == WriterState::none ? QStringLiteral("none")
        : state == WriterState::writing            ? QStringLiteral("writing")
                                                   : QStringLiteral("unknown");
    QCOMPARE(got, expected);
}

// Among all the processes of the machine, a writer in this very process is
// found (whatever else the machine runs, and whether or not some process of
// this account cannot be looked at).
void OwnWritersTest::writerOfThisProcessIsFoundAmongAllProcesses()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    QVERIFY(writeFile(file, "the first part of a photo"));
    struct stat status = {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    const WriterState state = writersAmongOwnProcesses(status.st_dev, status.st_ino);
    ::close(fd);
    QVERIFY(state == WriterState::writing);
    QVERIFY(writersAmongOwnProcesses(status.st_dev, status.st_ino) != WriterState::writing);
}

QTEST_GUILESS_MAIN(OwnWritersTest)
#include "tst_ownwriters.moc"
