#include "NearDuplicateIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// The number of values within `radius` bits of one `bits`-bit value.
double ballSize(int bits, int radius)
{
    double total = 0;
    double term = 1; // bits choose k
    for (int k = 0; k <= radius && k <= bits; ++k) {
        total += term;
        term = term * double(bits - k) / double(k + 1);
    }
    return total;
}

int blockBits(int blockCount, int block)
{
    return 64 / blockCount + (block < 64 % blockCount ? 1 : 0);
}

// Calls f on every value that differs from `value` in at most `radius` of
// the bits from `firstBit` to bits - 1, each value once (without `value`).
template<typename F>
void forEachFlip(std::uint64_t value, int bits, int firstBit, int radius, F &f)
{
    for (int bit = firstBit; bit < bits; ++bit) {
        const std::uint64_t flipped = value ^ (std::uint64_t(1) << bit);
        f(flipped);
        if (radius > 1)
            forEachFlip(flipped, bits, bit + 1, radius - 1, f);
    }
}

} // namespace

NearDuplicateIndex::NearDuplicateIndex(std::vector<std::uint64_t> hashes, std::int64_t maxDistance, int blockCount)
    : m_hashes(std::move(hashes)), m_maxDistance(maxDistance)
{
    // Pair by pair when nothing can pair, everything pairs, or there are too
    // many hashes for the 32-bit positions.
    if (m_maxDistance < 0 || m_maxDistance >= 64
        || m_hashes.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        return;
    const int count = blockCount > 0 ? std::min(blockCount, 64) : chooseBlockCount();
    if (count == 0)
        return;
    m_blockRadius = int(m_maxDistance) / count;
    int shift = 0;
    for (int k = 0; k < count; ++k) {
        Block block;
        block.shift = shift;
        block.bits = blockBits(count, k);
        block.mask = block.bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << block.bits) - 1;
        shift += block.bits;
        block.entries.reserve(m_hashes.size());
        for (std::size_t i = 0; i < m_hashes.size(); ++i)
            block.entries.emplace_back((m_hashes[i] >> block.shift) & block.mask, std::int32_t(i));
        std::sort(block.entries.begin(), block.entries.end());
        m_blocks.push_back(std::move(block));
    }
    m_lastSeenBy.assign(m_hashes.size(), -1);
}

int NearDuplicateIndex::chooseBlockCount() const
{
    // Too few hashes for an index to pay off.
    if (m_hashes.size() < 64)
        return 0;
    const auto n = double(m_hashes.size());
    const int t = int(m_maxDistance);
    // Estimated work of one query with m blocks: a binary search per block
    // value looked up, plus the hashes expected under those values when the
    // hashes are spread evenly. Pair by pair costs n distance checks; the
    // index must promise to do clearly better.
    const double searchCost = std::log2(n) + 1;
    double bestCost = n / 2;
    int bestCount = 0;
    for (int m = 1; m <= std::min(t + 1, 64); ++m) {
        const int radius = t / m;
        double cost = 0;
        for (int k = 0; k < m; ++k) {
            const int bits = blockBits(m, k);
            const double lookups = ballSize(bits, radius);
            cost += lookups * searchCost + lookups * n / std::ldexp(1.0, bits);
        }
        if (cost < bestCost) {
            bestCost = cost;
            bestCount = m;
        }
    }
    return bestCount;
}

void NearDuplicateIndex::visitCandidate(qsizetype i, qsizetype j, QList<Neighbour> &found)
{
    ++m_distanceChecks;
    const int distance = std::popcount(m_hashes[std::size_t(i)] ^ m_hashes[std::size_t(j)]);
    if (distance <= m_maxDistance)
        found.append(Neighbour{j, distance});
}

QList<NearDuplicateIndex::Neighbour> NearDuplicateIndex::neighboursAfter(qsizetype i)
{
    QList<Neighbour> found;
    const qsizetype n = size();
    if (i < 0 || i >= n || m_maxDistance < 0)
        return found;
    if (m_blocks.empty()) {
        for (qsizetype j = i + 1; j < n; ++j)
            visitCandidate(i, j, found);
        return found;
    }
    const std::uint64_t hash = m_hashes[std::size_t(i)];
    for (const Block &block : m_blocks) {
        auto lookUp = [&](std::uint64_t value) {
            auto it = std::lower_bound(block.entries.begin(), block.entries.end(),
                                       std::make_pair(value, std::int32_t(i + 1)));
            for (; it != block.entries.end() && it->first == value; ++it) {
                const qsizetype j = it->second;
                if (m_lastSeenBy[std::size_t(j)] == i)
                    continue;
                m_lastSeenBy[std::size_t(j)] = i;
                visitCandidate(i, j, found);
            }
        };
        const std::uint64_t value = (hash >> block.shift) & block.mask;
        lookUp(value);
        if (m_blockRadius > 0)
            forEachFlip(value, block.bits, 0, m_blockRadius, lookUp);
    }
    std::sort(found.begin(), found.end(), [](const Neighbour &a, const Neighbour &b) { return a.index < b.index; });
    return found;
}
