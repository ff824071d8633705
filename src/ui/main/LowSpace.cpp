/*
 * Builds the low-space text and DestinationSpace, which tracks the free space of the destination
 * volume. Source or settings changes ask again only when the destination path differs from the
 * last one asked about, while the end of a run always asks again. Each refresh numbers its
 * question, reads the free space on the file-work pool and posts the answer back to the GUI
 * thread, where only the newest number is kept.
 */
#include "LowSpace.h"

#include "ByteSize.h"
#include "FileWorkPool.h"
#include "IntegrityCheck.h"
#include "OrganizerEngine.h"
#include "SettingsStore.h"
#include "SourceStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

std::optional<QString> lowSpaceText(std::optional<qint64> freeBytes, const std::optional<RunEstimate> &estimate)
{
    // Equal free and needed bytes count as enough: 5 GB free against 5 GB needed gives nothing.
    if (!freeBytes || !estimate || *freeBytes >= estimate->totalBytes)
        return std::nullopt;
    return QStringLiteral("Only ") + formatBytesDecimal(*freeBytes) + QStringLiteral(" free — need ")
        + formatBytesDecimal(estimate->totalBytes);
}

DestinationSpace::DestinationSpace(SourceStore *sources, SettingsStore *settings, OrganizerEngine *engine,
                                   QObject *parent)
    : QObject(parent)
    , m_sources(sources)
{
    // The destination is stored in the settings; the store announces its
    // source list.
    connect(sources, &SourceStore::changed, this, &DestinationSpace::followDestination);
    connect(settings, &SettingsStore::changed, this, &DestinationSpace::followDestination);
    if (engine) {
        connect(engine, &OrganizerEngine::isRunningChanged, this, [this, engine] {
            if (!engine->isRunning())
                refresh();
        });
    }
    refresh();
}

std::optional<QString> DestinationSpace::warning(const std::optional<RunEstimate> &estimate) const
{
    // Until refresh has followed a new destination, the stored answer belongs to the old one, so
    // no warning is given.
    if (m_path.isEmpty() || m_path != m_sources->destPath())
        return std::nullopt;
    return lowSpaceText(m_freeBytes, estimate);
}

void DestinationSpace::followDestination()
{
    if (m_sources->destPath() != m_path)
        refresh();
}

void DestinationSpace::refresh()
{
    const quint64 request = ++m_request;
    // With an empty destination, every refresh emits changed and asks nothing.
    if (m_sources->destPath() != m_path || m_path.isEmpty()) {
        m_path = m_sources->destPath();
        m_freeBytes.reset();
        emit changed();
    }
    if (m_path.isEmpty())
        return;
    // The QPointer drops the answer if this object is gone before it arrives. The reader is
    // copied, so a later setReader does not affect a job already running.
    QPointer<DestinationSpace> self(this);
    const QString path = m_path;
    const Reader reader = m_reader ? m_reader : Reader([](const QString &p) { return ::freeBytes(p); });
    (void)QtConcurrent::run(&fileWorkPool(), [self, path, request, reader] {
        const std::optional<qint64> free = reader(path);
        // Queuing on qApp runs the lambda on the GUI thread, where m_request is compared and
        // m_freeBytes is written.
        QMetaObject::invokeMethod(
            qApp,
            [self, request, free] {
                if (!self || request != self->m_request)
                    return; // a newer question is open
                self->m_freeBytes = free;
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}
