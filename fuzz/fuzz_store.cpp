// The history's read path over whatever file lies at the store's path: opened, it is a store that
// lists and reads its collections, or it is moved aside byte for byte and a new store started.
// The seed corpus (corpus/store/seed.db) is a store of two collections with 512-byte pages, made
// with the sqlite3 tool from the schema's first version, so that whole stores fit the fuzzer's
// 8 KB inputs.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_input.h"
#include "store/history_store.h"

using namespace shopvane;

namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("shopvane-fuzz-store-" + std::to_string(getpid()));
    return path;
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(folder() / HistoryStore::kFileName, std::ios::binary) << bytes;

    std::string aside, error;
    auto store = HistoryStore::Open(folder().string(), &aside, &error);
    if (!aside.empty()) FUZZ_CHECK(readAll(aside) == bytes);  // kept for the seller, untouched
    if (!store) return 0;
    for (const CollectionRecord& record : store->Collections()) {
        store->Collection(record.id);
        for (const auto& row : store->Rows(record.id))
            FUZZ_CHECK(row.size() == static_cast<std::size_t>(HistoryStore::kRowCells));
    }
    // What a store that opened takes (a damage its check missed may refuse it), it gives back.
    CollectionRecord record;
    record.keyword = "k";
    record.started = "2026-12-13 08:00:00";
    if (const std::int64_t id = store->BeginCollection(record)) {
        if (store->WriteRows(id, {{1, {"1", "1", "9", "", "1.00", "2", "", ""}}})) {
            const auto back = store->Rows(id);
            FUZZ_CHECK(back.size() == 1 && back[0][2] == "9");
        }
    }
    return 0;
}
