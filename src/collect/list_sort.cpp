#include "collect/list_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/datetime.h"
#include "text/text.h"

namespace shopvane {
namespace {

// A kind outside the four compares as text.
SortKind normalKind(SortKind kind) {
    return kind == SortKind::Numeric || kind == SortKind::DateTime || kind == SortKind::Logical
               ? kind
               : SortKind::Text;
}

char foldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A key made ready for repeated comparison: its number (Numeric, DateTime) or its text.
struct SortKey {
    double number = 0;
    const std::string* text = nullptr;
};

SortKey makeKey(const std::string& text, SortKind kind) {
    SortKey key;
    key.text = &text;
    if (kind == SortKind::Numeric)
        key.number = TextToNumber(text);
    else if (kind == SortKind::DateTime)
        key.number = DateTimeSerial(ReadDateTime(text));
    return key;
}

// d of "key against probe": a number whose sign, after the tolerance, says how they compare.
struct Comparer {
    SortKind kind;
    bool caseSensitive;

    // -1, 0 or 1 with the tolerance applied to numbers.
    int operator()(const SortKey& key, const SortKey& probe) const {
        if (kind == SortKind::Text) {
            const int c = CompareText(*key.text, *probe.text, caseSensitive);
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        const double d = key.number - probe.number;
        return d < -kTolerance ? -1 : d > kTolerance ? 1 : 0;
    }
};

// Where key goes among the ascending keys, given access to the i-th key (from 1).
template <typename KeyAt>
int insertPosition(int m, const SortKey& key, const Comparer& compare, KeyAt&& keyAt) {
    if (m == 0) return 1;
    if (compare(key, keyAt(m)) >= 0) return m + 1;
    if (compare(key, keyAt(1)) <= 0) return 1;
    int lo = 1, hi = m;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        const int c = compare(key, keyAt(mid));
        if (c == 0) {
            lo = mid;
            break;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid;
    }
    return lo + 1;
}

// A sequence in blocks of about the square root of its final size: access by position is a binary
// search over the blocks' starts and an index, insertion moves at most one block's values and the
// later blocks' starts. For the insertion sort's many probes this beats a balanced tree, whose
// every probe chases tens of pointers through memory (100,000 keys: 40 ms against 250).
class Sequence {
public:
    explicit Sequence(std::size_t capacity)
        : m_blockSize(
              std::max<std::size_t>(64, static_cast<std::size_t>(std::sqrt(static_cast<double>(capacity))))),
          m_blocks(1) {}

    int size() const { return m_size; }

    // The value at position (from 1).
    int at(int position) const {
        const std::size_t block = blockOf(position - 1);
        return m_blocks[block][static_cast<std::size_t>(position - 1 - m_starts[block])];
    }

    // Inserts value so that it becomes the position-th (from 1).
    void insert(int position, int value) {
        const std::size_t block = blockOf(position - 1);
        std::vector<int>& values = m_blocks[block];
        values.insert(values.begin() + (position - 1 - m_starts[block]), value);
        ++m_size;
        for (std::size_t b = block + 1; b < m_starts.size(); ++b) ++m_starts[b];
        if (values.size() < 2 * m_blockSize) return;
        // A full block becomes two halves.
        std::vector<int> upper(values.begin() + static_cast<std::ptrdiff_t>(m_blockSize), values.end());
        values.resize(m_blockSize);
        m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(block) + 1, std::move(upper));
        m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(block) + 1,
                        m_starts[block] + static_cast<int>(m_blockSize));
    }

    // All values in sequence order.
    std::vector<int> values() const {
        std::vector<int> out;
        out.reserve(static_cast<std::size_t>(m_size));
        for (const std::vector<int>& block : m_blocks) out.insert(out.end(), block.begin(), block.end());
        return out;
    }

private:
    // The block that holds index (from 0); the last block for the index just past the end.
    std::size_t blockOf(int index) const {
        return static_cast<std::size_t>(std::upper_bound(m_starts.begin(), m_starts.end(), index) -
                                        m_starts.begin()) -
               1;
    }

    std::size_t m_blockSize;
    std::vector<std::vector<int>> m_blocks;
    std::vector<int> m_starts{0};  // the index (from 0) of each block's first value
    int m_size = 0;
};

}  // namespace

int CompareText(const std::string& a, const std::string& b, bool caseSensitive) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::size_t la = GbkCharLength(a, i), lb = GbkCharLength(b, j);
        // A double-byte character is compared whole; only single-byte letters fold.
        char ca = a[i], cb = b[j];
        if (!caseSensitive && la == 1) ca = foldAscii(ca);
        if (!caseSensitive && lb == 1) cb = foldAscii(cb);
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
        if (la == 2 && lb == 2 && a[i + 1] != b[j + 1])
            return static_cast<unsigned char>(a[i + 1]) < static_cast<unsigned char>(b[j + 1]) ? -1 : 1;
        if (la != lb) return la < lb ? -1 : 1;
        i += la;
        j += lb;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int SortedInsertPosition(const std::vector<std::string>& keys, const std::string& key, SortKind kind,
                         bool caseSensitive) {
    kind = normalKind(kind);
    const Comparer compare{kind, caseSensitive};
    const SortKey k = makeKey(key, kind);
    return insertPosition(static_cast<int>(keys.size()), k, compare,
                          [&](int i) { return makeKey(keys[static_cast<std::size_t>(i - 1)], kind); });
}

std::vector<int> InsertionSortOrder(const std::vector<std::string>& keys, SortKind kind, bool caseSensitive) {
    kind = normalKind(kind);
    const int n = static_cast<int>(keys.size());
    Sequence order(keys.size());
    if (kind == SortKind::Logical) {
        static const std::string 假 = Gbk("假");
        for (int i = 1; i <= n; ++i) order.insert(keys[static_cast<std::size_t>(i - 1)] == 假 ? i : 1, i - 1);
        return order.values();
    }
    std::vector<SortKey> prepared;
    prepared.reserve(keys.size());
    for (const std::string& key : keys) prepared.push_back(makeKey(key, kind));
    const Comparer compare{kind, caseSensitive};
    for (int i = 0; i < n; ++i) {
        const int position = insertPosition(
            order.size(), prepared[static_cast<std::size_t>(i)], compare,
            [&](int p) -> const SortKey& { return prepared[static_cast<std::size_t>(order.at(p))]; });
        order.insert(position, i);
    }
    return order.values();
}

}  // namespace shopvane
