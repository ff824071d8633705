#pragma once
// Groups each RAW file with the JPEG and sidecar files of the same base name
// in the same folder. The pairing only counts pairs and maps sidecars; it
// never adds, removes or reorders files of the run. Reads no file; any
// thread.

#include "Records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Lower-case extensions without the dot.
const QStringList &rawExtensions();     // 12 entries: "arw", "cr2", ... "x3f"
const QStringList &jpegExtensions();    // "jpg", "jpeg"
const QStringList &sidecarExtensions(); // "xmp", "pp3", "dop", "cos", "on1"

struct RawJpegPairing {
    // RAW files whose group holds at least one JPEG.
    qint64 pairCount = 0;
    // RAW path -> the sidecar files of its group, in file-list order, and
    // its XMP sidecar under its whole name (NAME.EXT.xmp) when the group has
    // no NAME.xmp; only RAW files with a sidecar have an entry. Each sidecar
    // goes with one RAW file only, the first of its group in list order.
    QHash<QString, QStringList> sidecars;
    // The twins of every member of a pair: a RAW path -> the JPEGs of its
    // group, a JPEG path -> the RAW files of its group, in file-list order.
    // The decisions use it to date a pair alike.
    QHash<QString, QStringList> twins;
};

// Groups the files by folder path (case kept) and lower-cased base name
// (split at the last dot). "IMG_1.CR2" and "img_1.jpg" in one folder pair;
// "IMG_1.CR2.xmp" is not in the group of "IMG_1.CR2", but is its sidecar
// when no "IMG_1.xmp" is there.
RawJpegPairing pairRawAndJpeg(const QList<TaggedFile> &files);
