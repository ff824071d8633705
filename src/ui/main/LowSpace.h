#pragma once
// The low-space warning shared by the destination column and the centre
// summary, and the free space behind it.
//
// `DestinationSpace` knows the free space of the volume that holds the
// destination. It asks the file system off the GUI thread whenever the
// destination changes, after every run (a run uses space), and whenever its
// owner calls refresh(): the window does when the mounts change (a drive
// plugged in or taken away) and as a run sheet opens. An answer for an
// older question is dropped. GUI thread only.

#include "Records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class OrganizerEngine;
class SettingsStore;
class SourceStore;

// "Only 3.2 GB free — need 12.5 GB" when `freeBytes` is less than the
// estimate's total bytes; nothing without a known free space or an estimate.
std::optional<QString> lowSpaceText(std::optional<qint64> freeBytes, const std::optional<RunEstimate> &estimate);

class DestinationSpace : public QObject
{
    Q_OBJECT
public:
    // `engine` may be null (then only destination changes ask again).
    DestinationSpace(SourceStore *sources, SettingsStore *settings, OrganizerEngine *engine,
                     QObject *parent = nullptr);

    // The free bytes of the destination's volume: nothing while the question
    // is open, without a destination, or where the volume cannot be asked.
    std::optional<qint64> freeBytes() const { return m_freeBytes; }

    // The low-space text for the destination as it stands, once its answer
    // is in; nothing before that or when the space suffices.
    std::optional<QString> warning(const std::optional<RunEstimate> &estimate) const;

    // Asks again for the current destination. The last answer for the same
    // destination stays until the new one is in; a new destination voids it.
    void refresh();

    // What asks the file system (off the GUI thread); ::freeBytes() unless
    // replaced (tests stand in for drives).
    using Reader = std::function<std::optional<qint64>(const QString &path)>;
    void setReader(Reader reader) { m_reader = std::move(reader); }

signals:
    // An answer arrived (or the destination changed and the old one is void).
    void changed();

private:
    void followDestination();

    SourceStore *m_sources;
    QString m_path;
    std::optional<qint64> m_freeBytes;
    quint64 m_request = 0;
    Reader m_reader;
};
