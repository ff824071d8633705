#include "JobContext.h"

#include "EngineLink.h"
#include "EngineUpdates.h"

#include <QDataStream>
#include <QSemaphore>
#include <QTemporaryFile>

namespace {

// Lines handed to the engine between two looks at whether the window has
// taken them in, and how long one such look may wait.
constexpr qsizetype releasePart = 1000;
constexpr int windowWaitMs = 2000;

} // namespace

struct JobContext::HeldLines {
    qsizetype keepInMemory = 0;
    QStringList memory;                  // the first lines
    std::unique_ptr<QTemporaryFile> file; // the others, in order
    std::unique_ptr<QDataStream> out;
    qsizetype spilled = 0;
    bool fileFailed = false;

    void add(const QString &line)
    {
        if (memory.size() < keepInMemory || fileFailed || !openFile()) {
            memory.append(line);
            return;
        }
        *out << line;
        if (out->status() != QDataStream::Ok) {
            // The disk is full: the rest stays in memory, after what the file
            // holds, and is given out after it.
            fileFailed = true;
            memory.append(line);
            return;
        }
        ++spilled;
    }

    bool openFile()
    {
        if (file)
            return true;
        auto made = std::make_unique<QTemporaryFile>();
        if (!made->open()) {
            fileFailed = true;
            return false;
        }
        file = std::move(made);
        out = std::make_unique<QDataStream>(file.get());
        return true;
    }
};

JobContext::JobContext(std::shared_ptr<EngineLink> link, const Options &options)
    : m_options(options), m_link(std::move(link))
{
}

JobContext::~JobContext() = default;

void JobContext::abort()
{
    m_aborted.store(true, std::memory_order_release);
    cancel();
}

void JobContext::log(const QString &line) const
{
    {
        QMutexLocker lock(&m_heldMutex);
        if (m_held) {
            m_held->add(line);
            return;
        }
    }
    m_link->appendLog(line);
}

void JobContext::holdLog(qsizetype keepInMemory) const
{
    QMutexLocker lock(&m_heldMutex);
    if (!m_held) {
        m_held = std::make_unique<HeldLines>();
        m_held->keepInMemory = std::max<qsizetype>(keepInMemory, 0);
    }
}

void JobContext::releaseLog(const QStringList &first) const
{
    QMutexLocker lock(&m_heldMutex);
    std::unique_ptr<HeldLines> held = std::move(m_held);
    qsizetype given = 0;
    bool windowKeepsUp = true;
    const auto give = [&](const QString &line) {
        m_link->appendLog(line);
        if (++given % releasePart != 0 || !windowKeepsUp)
            return;
        // Thousands of lines at once would keep the window's thread busy for
        // a long moment; each part waits until the window has taken in the
        // one before. A window that does not answer (the engine is going
        // away) is not waited for again.
        m_link->flushLog();
        auto taken = std::make_shared<QSemaphore>();
        m_link->post([taken](EngineUpdates &) { taken->release(); });
        windowKeepsUp = taken->tryAcquire(1, windowWaitMs);
    };
    for (const QString &line : first)
        give(line);
    if (!held)
        return;
    // The memory holds the first lines, then, when the file failed part-way,
    // the lines that came once it could take no more.
    const qsizetype memoryBeforeFile =
        held->file ? std::min(held->memory.size(), held->keepInMemory) : held->memory.size();
    for (qsizetype i = 0; i < memoryBeforeFile; ++i)
        give(held->memory.at(i));
    if (held->file) {
        held->out.reset();
        if (held->file->flush() && held->file->seek(0)) {
            QDataStream in(held->file.get());
            for (qsizetype i = 0; i < held->spilled; ++i) {
                QString line;
                in >> line;
                if (in.status() != QDataStream::Ok)
                    break;
                give(line);
            }
        }
    }
    for (qsizetype i = memoryBeforeFile; i < held->memory.size(); ++i)
        give(held->memory.at(i));
}

qsizetype JobContext::heldLines() const
{
    QMutexLocker lock(&m_heldMutex);
    return m_held ? m_held->memory.size() + m_held->spilled : 0;
}

qsizetype JobContext::spilledLines() const
{
    QMutexLocker lock(&m_heldMutex);
    return m_held ? m_held->spilled : 0;
}

void JobContext::flushLog() const
{
    m_link->flushLog();
}

void JobContext::post(std::function<void(EngineUpdates &)> update) const
{
    m_link->post(std::move(update));
}

void JobContext::postStatus(const QString &text) const
{
    post([text](EngineUpdates &engine) { engine.setStatusText(text); });
}
