#pragma once
// Finds the pairs of 64-bit picture hashes that lie within a Hamming distance
// of each other without comparing every pair. The hashes are cut into
// disjoint bit blocks and each block is indexed by its value: when two hashes
// differ in at most t bits and are cut into m blocks, at least one block
// differs in at most t / m bits (rounded down), so only the hashes found
// under such a near block value are ever compared. Every candidate is then
// checked with its real distance, so the result is exactly what comparing
// every pair would give. Small inputs and very wide thresholds, where the
// index would not pay off, are compared pair by pair instead.

#include <QList>

#include <cstdint>
#include <vector>

class NearDuplicateIndex
{
public:
    struct Neighbour {
        qsizetype index; // position in the hash list
        int distance;    // Hamming distance to the hash asked about
    };

    // Indexes `hashes` (any values, repeats allowed) for pairing within
    // `maxDistance` bits. A negative maxDistance pairs nothing; 64 or more
    // pairs everything. `blockCount` forces the number of bit blocks (1 to
    // 64, for tests); 0 lets the index choose the cheapest layout.
    NearDuplicateIndex(std::vector<std::uint64_t> hashes, std::int64_t maxDistance, int blockCount = 0);

    qsizetype size() const { return qsizetype(m_hashes.size()); }

    // The positions j > i whose hash is within maxDistance of hash i, in
    // ascending order of j. Walking i from 0 upwards therefore visits the
    // pairs in the order of two nested loops over i < j. Not thread-safe
    // (it reuses a scratch table).
    QList<Neighbour> neighboursAfter(qsizetype i);

    // How many hash distances the queries so far have computed.
    std::int64_t distanceChecks() const { return m_distanceChecks; }
    // Whether the block index is in use (false: pair by pair).
    bool usesBlockIndex() const { return !m_blocks.empty(); }

private:
    struct Block {
        int shift = 0;
        int bits = 0;
        std::uint64_t mask = 0;
        // (block value, position) sorted by value, then position.
        std::vector<std::pair<std::uint64_t, std::int32_t>> entries;
    };

    int chooseBlockCount() const;
    void visitCandidate(qsizetype i, qsizetype j, QList<Neighbour> &found);

    std::vector<std::uint64_t> m_hashes;
    std::int64_t m_maxDistance;
    int m_blockRadius = 0; // largest block distance searched
    std::vector<Block> m_blocks;
    std::vector<qsizetype> m_lastSeenBy; // scratch: the query that last saw each position
    std::int64_t m_distanceChecks = 0;
};
