#include "collect/list_sort.h"

#include <cstdint>

#include "text/datetime.h"
#include "text/text.h"

namespace shopvane {
namespace {

int normalKind(int kind) { return kind < 0 || kind > 3 ? Text : kind; }

char foldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A key made ready for repeated comparison: its number (Numeric, DateTime) or its text.
struct SortKey {
    double number = 0;
    const std::string* text = nullptr;
};

SortKey makeKey(const std::string& text, int kind) {
    SortKey key;
    key.text = &text;
    if (kind == Numeric) key.number = TextToNumber(text);
    else if (kind == DateTimeKind) key.number = DateTimeSerial(ReadDateTime(text));
    return key;
}

// d of "key against probe": a number whose sign, after the tolerance, says how they compare.
struct Comparer {
    int kind;
    bool caseSensitive;

    // -1, 0 or 1 with the tolerance applied to numbers.
    int operator()(const SortKey& key, const SortKey& probe) const {
        if (kind == Text) {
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
        if (c < 0) hi = mid;
        else lo = mid;
    }
    return lo + 1;
}

// An implicit treap: a sequence with O(log n) access by position and insertion at a position.
class Sequence {
public:
    explicit Sequence(std::size_t capacity) { m_nodes.reserve(capacity + 1); m_nodes.push_back({}); }

    int size() const { return m_nodes[static_cast<std::size_t>(m_root)].size; }

    // The value at position (from 1).
    int at(int position) const {
        int node = m_root;
        for (;;) {
            const Node& n = m_nodes[static_cast<std::size_t>(node)];
            const int leftSize = m_nodes[static_cast<std::size_t>(n.left)].size;
            if (position <= leftSize) node = n.left;
            else if (position == leftSize + 1) return n.value;
            else position -= leftSize + 1, node = n.right;
        }
    }

    // Inserts value so that it becomes the position-th (from 1).
    void insert(int position, int value) {
        m_seed = m_seed * 6364136223846793005ULL + 1442695040888963407ULL;  // fixed seed: repeatable
        m_nodes.push_back({value, static_cast<std::uint32_t>(m_seed >> 33), 1, 0, 0});
        const int fresh = static_cast<int>(m_nodes.size() - 1);
        int left = 0, right = 0;
        split(m_root, position - 1, left, right);
        m_root = merge(merge(left, fresh), right);
    }

    // All values in sequence order.
    std::vector<int> values() const {
        std::vector<int> out;
        out.reserve(static_cast<std::size_t>(size()));
        std::vector<int> stack;
        int node = m_root;
        while (node || !stack.empty()) {
            while (node) stack.push_back(node), node = m_nodes[static_cast<std::size_t>(node)].left;
            node = stack.back();
            stack.pop_back();
            out.push_back(m_nodes[static_cast<std::size_t>(node)].value);
            node = m_nodes[static_cast<std::size_t>(node)].right;
        }
        return out;
    }

private:
    struct Node {
        int value = 0;
        std::uint32_t priority = 0;
        int size = 0, left = 0, right = 0;  // node 0 is the empty tree
    };

    void update(int node) {
        Node& n = m_nodes[static_cast<std::size_t>(node)];
        n.size = 1 + m_nodes[static_cast<std::size_t>(n.left)].size + m_nodes[static_cast<std::size_t>(n.right)].size;
    }

    // The first count values go to left, the rest to right.
    void split(int node, int count, int& left, int& right) {
        if (!node) {
            left = right = 0;
            return;
        }
        Node& n = m_nodes[static_cast<std::size_t>(node)];
        const int leftSize = m_nodes[static_cast<std::size_t>(n.left)].size;
        if (count <= leftSize) {
            split(n.left, count, left, m_nodes[static_cast<std::size_t>(node)].left);
            right = node;
        } else {
            split(n.right, count - leftSize - 1, m_nodes[static_cast<std::size_t>(node)].right, right);
            left = node;
        }
        update(node);
    }

    int merge(int left, int right) {
        if (!left || !right) return left ? left : right;
        if (m_nodes[static_cast<std::size_t>(left)].priority > m_nodes[static_cast<std::size_t>(right)].priority) {
            const int merged = merge(m_nodes[static_cast<std::size_t>(left)].right, right);
            m_nodes[static_cast<std::size_t>(left)].right = merged;
            update(left);
            return left;
        }
        const int merged = merge(left, m_nodes[static_cast<std::size_t>(right)].left);
        m_nodes[static_cast<std::size_t>(right)].left = merged;
        update(right);
        return right;
    }

    std::vector<Node> m_nodes;
    int m_root = 0;
    std::uint64_t m_seed = 0x5EED;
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

int SortedInsertPosition(const std::vector<std::string>& keys, const std::string& key, int kind, bool caseSensitive) {
    kind = normalKind(kind);
    const Comparer compare{kind, caseSensitive};
    const SortKey k = makeKey(key, kind);
    return insertPosition(static_cast<int>(keys.size()), k, compare,
                          [&](int i) { return makeKey(keys[static_cast<std::size_t>(i - 1)], kind); });
}

std::vector<int> InsertionSortOrder(const std::vector<std::string>& keys, int kind, bool caseSensitive) {
    kind = normalKind(kind);
    const int n = static_cast<int>(keys.size());
    Sequence order(keys.size());
    if (kind == Logical) {
        static const std::string 假 = Gbk("假");
        for (int i = 1; i <= n; ++i) order.insert(keys[static_cast<std::size_t>(i - 1)] == 假 ? i : 1, i - 1);
        return order.values();
    }
    std::vector<SortKey> prepared;
    prepared.reserve(keys.size());
    for (const std::string& key : keys) prepared.push_back(makeKey(key, kind));
    const Comparer compare{kind, caseSensitive};
    for (int i = 0; i < n; ++i) {
        const int position = insertPosition(order.size(), prepared[static_cast<std::size_t>(i)], compare,
                                            [&](int p) -> const SortKey& { return prepared[static_cast<std::size_t>(order.at(p))]; });
        order.insert(position, i);
    }
    return order.values();
}

}  // namespace shopvane
