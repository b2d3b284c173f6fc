#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/shell.h"
#include "web/push_back.h"

namespace shopvane {

// What may change while a collection runs: it is asked again before every page and lookup.
struct CollectionChoices {
    bool tmall = false;
    bool bySales = false;
    bool lookups = true;   // the delisting times are looked up
    int pauseSeconds = 0;  // between two pages
    std::string cookie;    // the seller's (GBK bytes as pasted); a credential, never written anywhere
};

// What one collection is asked to collect.
struct CollectionRequest {
    std::string keyword;  // GBK
    int pages = 1;
    CollectionChoices choices;
    CollectorTuning tuning;
    std::int64_t watch = 0;  // the watch whose run it is; 0 for the seller's
};

// How a collection ended, told once.
struct CollectionEnd {
    std::int64_t keptId = 0;  // the history's id of it; 0 when the history kept none of it
    bool stopped = false;     // the seller's stop (or a watch's) ended it
    bool cutOff = false;      // the window went: nothing is there to tell
    // Whether the collector stopped before its last page; what it last said of the pages; what the
    // history adds ("历史记录不完整：被其他程序占用"), empty when it kept it all.
    bool collectorStopped = false;
    std::string pagesText, historyNote;
};

// What a collection reports to: the seller's window, a watch's row, a test. Called from the
// collector's thread and the lookups' threads at once: a view guards what its calls share.
class CollectionView {
public:
    virtual ~CollectionView() = default;

    // The choices as they stand now; the request's own where nobody can change them.
    virtual CollectionChoices Choices(const CollectionRequest& request) { return request.choices; }
    // Choices(request).lookups alone: asked at every lookup, where a window answers it with one read.
    virtual bool LooksUp(const CollectionRequest& request) { return Choices(request).lookups; }
    // count rows are appended for the collection; the rows the view held before them (the first
    // appended row is that number + 1).
    virtual int AppendRows(int count) = 0;
    // A row's cells (row numbered as AppendRows counts); an empty cell is left as it is.
    virtual void WriteRow(int row, const std::vector<std::string>& cells) = 0;
    virtual void WriteCell(int row, int column, const std::string& text) = 0;
    // Rows no item filled are taken back, by row number, ascending.
    virtual void RemoveRows(const std::vector<int>& rows) = 0;
    // What the collection says of its pages (kPagesPart) and of its lookups (kProgressPart).
    virtual void Say(StatusPart part, const std::string& text) = 0;
    // News worth telling someone away from the window (a rate limit waited out); a window sat at
    // shows it in its status texts already.
    virtual void Tell(const std::string& /*news*/) {}
    // The marketplace asks for a login or a verification at page: true to go on there (the seller
    // has logged in by scanning, or pasted a browser's cookie), false to stop.
    virtual bool AskToContinue(PushBack kind, int page) = 0;
    // The collector failed (no thread, no memory); why, in the seller's words.
    virtual void Failed(const std::string& why) = 0;
    virtual void Ended(const CollectionEnd& end) = 0;
};

}  // namespace shopvane
