#pragma once
// Reads an undo manifest from an open file a block at a time: only one
// entry's text is held at once, so a run of hundreds of thousands of files
// is listed from its header and counts without its entries in memory, and
// read whole without the file's text and a parsed copy of it beside the
// entries. The digest of the bytes is taken on the way, which tells whether
// the manifest is this account's own (RecordProvenance.h).
//
// It takes what the manifest's JSON form allows (keys in any order, any
// whitespace) and refuses what a whole-file JSON reader refuses: each key,
// value and entry is decoded as JSON on its own; anything after the closing
// brace other than whitespace makes the file unreadable. A key given twice
// counts with its last value. Any thread.

#include "Records.h"

#include <QString>

#include <optional>

struct ManifestStreamRead {
    // Nothing when the file is no manifest (or could not be read). Its
    // entries are left out unless they were asked for.
    std::optional<UndoManifest> manifest;
    qint64 moved = 0;
    qint64 copied = 0;
    qint64 sidecars = 0; // carried with a photo (CarriedSidecars.h), not in moved or copied
    // The SHA-256 of every byte read, when the file was read to its end.
    std::optional<QString> sha256;
    // More than `maxBytes` bytes were there: nothing was kept.
    bool tooLarge = false;
};

// Reads the manifest open at `fd` from its start (its own offset moves),
// reading at most `maxBytes` bytes; `keepEntries` keeps the entries, else
// they are checked and counted only.
ManifestStreamRead readManifestStream(int fd, bool keepEntries, qint64 maxBytes);
