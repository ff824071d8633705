/*
 * Loads a packed, compressed list of places into memory and answers nearest-place queries against
 * it. load() unpacks the file and parse() validates it into regions and entries, whose names stay
 * as offsets into the unpacked bytes. buildGrid() then sorts the entries into one-degree cells
 * with a start index per cell. nearest() scans only the cells that a box around the cut-off can
 * touch. shared() starts one background load on its first call, and every caller afterwards waits
 * on the same result.
 */
#include "Gazetteer.h"

#include "ExifTool.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>

namespace {

constexpr double earthRadiusKm = 6371.0088;
constexpr double degree = std::numbers::pi / 180.0;
constexpr int latCells = 180;
constexpr int lonCells = 360;
// Marks a place with no region; region counts must stay below it, so no real index can equal it.
constexpr std::uint16_t noRegion = 0xFFFF;

int latCell(double latitudeDegrees)
{
    // Latitude rows 0 to 179 from the south; exactly 90 degrees floors to 180 and is clamped into
    // row 179.
    return std::clamp(int(std::floor(latitudeDegrees)) + 90, 0, latCells - 1);
}

int lonCell(double longitudeDegrees)
{
    // Wraps any longitude into columns 0 to 359; for example, -190 gives -10, and the double
    // modulo turns that into 350.
    const int cell = int(std::floor(longitudeDegrees)) + 180;
    return ((cell % lonCells) + lonCells) % lonCells;
}

double haversineKm(double lat1, double lon1, double lat2, double lon2)
{
    // Expects radians; the inputs are the stored entry angles and the query converted by degree.
    const double dLat = std::sin((lat2 - lat1) / 2);
    const double dLon = std::sin((lon2 - lon1) / 2);
    const double h = dLat * dLat + std::cos(lat1) * std::cos(lat2) * dLon * dLon;
    // Clamping to 1 keeps asin defined when rounding pushes the root just past 1.
    return 2 * earthRadiusKm * std::asin(std::min(1.0, std::sqrt(h)));
}

// A little-endian reader over the unpacked file that notices running short.
class Reader
{
public:
    // Holds a reference, so the array must outlive the reader.
    explicit Reader(const QByteArray &data) : m_data(data) {}
    bool ok() const { return m_ok; }
    qsizetype position() const { return m_pos; }
    template<typename T> T read()
    {
        // A read past the end returns a zero value, marks the reader failed and leaves the
        // position unchanged.
        T value{};
        if (m_pos + qsizetype(sizeof(T)) > m_data.size()) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_data.constData() + m_pos, sizeof(T)); // the file is little-endian, as is the host
        m_pos += sizeof(T);
        return value;
    }
    bool skip(qsizetype bytes)
    {
        // A negative count or one running past the end fails without moving the position.
        if (bytes < 0 || m_pos + bytes > m_data.size())
            return m_ok = false;
        m_pos += bytes;
        return true;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

} // namespace

std::unique_ptr<Gazetteer> Gazetteer::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray packed = file.readAll();
    // qUncompress() needs at least its four-byte length header; shorter files are rejected before
    // unpacking.
    if (packed.size() < 4)
        return nullptr;
    std::unique_ptr<Gazetteer> gazetteer(new Gazetteer);
    // A failed unpack yields an empty array, which parse() rejects at the header check.
    if (!gazetteer->parse(qUncompress(packed)))
        return nullptr;
    gazetteer->buildGrid();
    return gazetteer;
}

bool Gazetteer::parse(const QByteArray &data)
{
    // The header check also guarantees the four bytes that skip(4) steps over.
    if (!data.startsWith("BGZ1"))
        return false;
    m_data = data;
    Reader reader(m_data);
    reader.skip(4);
    const auto regionCount = reader.read<std::uint32_t>();
    const auto placeCount = reader.read<std::uint32_t>();
    // Each place record takes at least 12 bytes, so a place count above size / 12 cannot fit and
    // is refused before reserving memory.
    if (!reader.ok() || regionCount >= noRegion || placeCount > std::uint32_t(m_data.size() / 12))
        return false;
    m_regions.reserve(regionCount);
    for (std::uint32_t i = 0; i < regionCount; ++i) {
        const auto length = reader.read<std::uint16_t>();
        const qsizetype at = reader.position();
        if (!reader.skip(length))
            return false;
        // Region names are copied out now; place names are read later from m_data by offset.
        m_regions.push_back(QString::fromUtf8(m_data.constData() + at, length));
    }
    m_places.reserve(placeCount);
    for (std::uint32_t i = 0; i < placeCount; ++i) {
        const auto lat = reader.read<std::int32_t>();
        const auto lon = reader.read<std::int32_t>();
        const auto region = reader.read<std::uint16_t>();
        const auto length = reader.read<std::uint16_t>();
        const qsizetype at = reader.position();
        if (!reader.skip(length) || (region != noRegion && region >= regionCount))
            return false;
        // Coordinates are stored as whole units of 1e-5 degree and are kept here in radians.
        m_places.push_back({lat * 1e-5 * degree, lon * 1e-5 * degree, std::uint32_t(at), length, region});
    }
    // Any failed read, or bytes left over after the last place, makes the file invalid.
    return reader.ok() && reader.position() == m_data.size();
}

void Gazetteer::buildGrid()
{
    const auto cellOf = [](const Entry &entry) {
        return latCell(entry.latitude / degree) * lonCells + lonCell(entry.longitude / degree);
    };
    // The sort must come before counting, since m_cellStart indexes the sorted order; stable keeps
    // file order within a cell.
    std::stable_sort(m_places.begin(), m_places.end(),
                     [&cellOf](const Entry &a, const Entry &b) { return cellOf(a) < cellOf(b); });
    // Counts go one slot ahead, so after the running sum m_cellStart[c] is where cell c begins and
    // m_cellStart[c + 1] where it ends.
    m_cellStart.assign(latCells * lonCells + 1, 0);
    for (const Entry &entry : m_places)
        ++m_cellStart[cellOf(entry) + 1];
    // For example, a place at 48.85 N, 2.35 E falls in row 138 and column 182, so it lands in cell
    // 138 * 360 + 182 = 49862.
    for (std::size_t i = 1; i < m_cellStart.size(); ++i)
        m_cellStart[i] += m_cellStart[i - 1];
}

QString Gazetteer::name(const Entry &entry) const
{
    return QString::fromUtf8(m_data.constData() + entry.nameOffset, entry.nameLength);
}

std::optional<Gazetteer::Place> Gazetteer::nearest(double latitude, double longitude, double cutoffKm) const
{
    // Non-finite input, latitude beyond the poles or an empty list give no place.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90 || m_places.empty())
        return std::nullopt;
    // Any longitude is accepted; remainder brings, for example, 370 to 10.
    longitude = std::remainder(longitude, 360.0); // into [-180, 180]
    // The cut-off as degrees of latitude: 25 km over about 111.2 km per degree gives roughly
    // 0.225.
    const double spanLat = cutoffKm / (earthRadiusKm * degree);
    const double lowLat = std::max(-90.0, latitude - spanLat);
    const double highLat = std::min(90.0, latitude + spanLat);
    // The box is widened by the cosine at the latitude farthest from the equator, where a degree
    // of longitude is shortest.
    const double widest = std::cos(std::max(std::fabs(lowLat), std::fabs(highLat)) * degree);
    // Near a pole the cosine vanishes, and the search spans the whole ring of longitude.
    const double spanLon = widest > 1e-6 ? spanLat / widest : 360.0;
    const int lonFrom = int(std::floor(longitude - spanLon));
    // A span of 180 or more covers exactly the 360 columns once; otherwise the columns may leave
    // the range and are wrapped by lonCell().
    const int lonTo = spanLon >= 180 ? lonFrom + lonCells - 1 : int(std::floor(longitude + spanLon));

    const double lat = latitude * degree;
    const double lon = longitude * degree;
    const Entry *best = nullptr;
    // Starting at the cut-off means only places within it can be chosen.
    double bestKm = cutoffKm;
    for (int row = latCell(lowLat); row <= latCell(highLat); ++row) {
        for (int column = lonFrom; column <= lonTo; ++column) {
            const int cell = row * lonCells + lonCell(column + 0.5);
            for (std::uint32_t i = m_cellStart[cell]; i < m_cellStart[cell + 1]; ++i) {
                const Entry &entry = m_places[i];
                const double km = haversineKm(lat, lon, entry.latitude, entry.longitude);
                // With <=, a place exactly at the cut-off counts, and among equal distances the
                // one scanned last wins.
                if (km <= bestKm) {
                    bestKm = km;
                    best = &entry;
                }
            }
        }
    }
    if (!best)
        return std::nullopt;
    return Place{name(*best), best->region == noRegion ? QString() : m_regions[best->region], bestKm};
}

QStringList Gazetteer::candidatePaths()
{
    QStringList paths;
    const QString resources = exifToolResourceFolder();
    // With no resource folder the list is empty, and shared() ends up with no place list.
    if (!resources.isEmpty())
        paths.append(resources + QStringLiteral("/gazetteer.bin"));
    return paths;
}

const Gazetteer *Gazetteer::shared(int waitMs)
{
    static std::once_flag once;
    static std::shared_future<std::shared_ptr<const Gazetteer>> loaded;
    std::call_once(once, [] {
        auto promise = std::make_shared<std::promise<std::shared_ptr<const Gazetteer>>>();
        loaded = promise->get_future().share();
        // A thread of its own: the inspector's loads wait for the list on the
        // file-work pool, and must never wait for a thread of that pool.
        std::thread([promise] {
            std::shared_ptr<const Gazetteer> result;
            for (const QString &path : candidatePaths()) {
                if (QFileInfo::exists(path)) {
                    result = load(path);
                    break;
                }
            }
            promise->set_value(result);
        }).detach();
    });
    // A negative wait is treated as zero, so the call only checks whether loading has finished.
    if (loaded.wait_for(std::chrono::milliseconds(std::max(0, waitMs))) != std::future_status::ready)
        return nullptr;
    // The shared_future is static, so the pointer stays valid for the rest of the program; it is
    // null when no candidate file existed or loading failed.
    return loaded.get().get();
}
