#pragma once
// The offline place list behind the inspector's place names: GeoNames cities
// (population above 1,000 and seats of administrative divisions) with their
// first-level region names, packed by scripts/make_gazetteer.py. Answers the
// nearest place to a position within a cut-off distance.
//
// A loaded Gazetteer is read-only: nearest() may be called from any number of
// threads at once.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class Gazetteer
{
public:
    struct Place {
        QString locality;
        QString region;     // empty when the place has no known region
        double distanceKm = 0;
    };

    // The cut-off the inspector uses.
    static constexpr double defaultCutoffKm = 25.0;

    // Reads a packed place list. Nothing when the file is missing, is not a
    // place list or is damaged. File work: call it off the GUI thread.
    static std::unique_ptr<Gazetteer> load(const QString &path);

    // The place nearest to the position (degrees, south and west negative)
    // by great-circle distance, when one lies within `cutoffKm`.
    std::optional<Place> nearest(double latitude, double longitude, double cutoffKm = defaultCutoffKm) const;

    std::size_t size() const { return m_places.size(); }

    // Where the application's place list is looked for: the resource folder
    // beside the executable ("<exe dir>/../share/brindell/gazetteer.bin"),
    // which an install and the build tree (bin/ beside share/brindell) both
    // provide. No path is compiled in, so a copied install finds its own.
    static QStringList candidatePaths();

    // The application's place list, loaded once in the background on the
    // first call. Waits at most `waitMs` for the loading; null when the list
    // is not loaded by then or no file could be read. Any thread.
    static const Gazetteer *shared(int waitMs);

private:
    struct Entry {
        double latitude;  // radians
        double longitude; // radians
        std::uint32_t nameOffset;
        std::uint16_t nameLength;
        std::uint16_t region;
    };

    Gazetteer() = default;
    bool parse(const QByteArray &data);
    void buildGrid();
    QString name(const Entry &entry) const;

    QByteArray m_data;              // the unpacked file; names are read from it on demand
    std::vector<QString> m_regions;
    std::vector<Entry> m_places;    // sorted by grid cell
    std::vector<std::uint32_t> m_cellStart; // one per 1-degree cell, plus the end
};
