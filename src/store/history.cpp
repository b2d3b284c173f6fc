#include "store/history.h"

namespace shopvane {

std::unique_ptr<History> History::Open(const std::string& folder, std::string* movedAside,
                                       std::string* error) {
    auto writer = HistoryStore::Open(folder, movedAside, error);
    if (!writer) {
        auto reader = HistoryStore::OpenReadOnly(folder);
        if (!reader) return nullptr;
        return std::unique_ptr<History>(new History(nullptr, std::move(reader)));
    }
    // The first connection has made the file sound; the second only opens it.
    auto reader = HistoryStore::Open(folder, nullptr, error);
    if (!reader) return nullptr;
    return std::unique_ptr<History>(new History(std::move(writer), std::move(reader)));
}

}  // namespace shopvane
