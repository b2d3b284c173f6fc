#include "collect/seller_collection.h"

#include <cstdio>

#include "collect/collection.h"
#include "collect/collector.h"
#include "login/login_tab.h"
#include "text/gbk.h"
#include "text/text.h"
#include "web/cookies.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

constexpr Ctl kList = Ctl::超级列表框1;

// The seller's window as a collection's view: the result list, the status bar, the collect button
// and the end mark, and the choices read from their controls whenever asked, so that a change
// during the run counts.
class SellerView : public CollectionView {
public:
    // Counted from its making until its collection's end. The view may outlive the window (a
    // collection the closing window cut off goes with its pool run, later): it touches the shell
    // only when told something.
    explicit SellerView(Shell& shell) : m_shell(shell) { ++m_shell.activeCollections; }

    CollectionChoices Choices(const CollectionRequest&) override { return WindowChoices(m_shell); }
    bool LooksUp(const CollectionRequest&) override { return !m_shell.ui.IsChecked(Ctl::单选框不采集); }
    int AppendRows(int count) override {
        const int before = m_shell.ui.ListRowCount(kList);
        m_shell.ui.ListAppendRows(kList, count);
        if (m_firstAppend.exchange(false)) m_shell.baseRowCount = before;
        return before;
    }
    void WriteRow(int row, const std::vector<std::string>& cells) override {
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            if (!cells[static_cast<std::size_t>(c)].empty())
                m_shell.ui.ListSetCell(kList, row - 1, c, cells[static_cast<std::size_t>(c)]);
    }
    void WriteCell(int row, int column, const std::string& text) override {
        m_shell.ui.ListSetCell(kList, row - 1, column, text);
    }
    void RemoveRows(const std::vector<int>& rows) override {
        std::vector<int> indexes;
        indexes.reserve(rows.size());
        for (const int row : rows) indexes.push_back(row - 1);
        m_shell.ui.ListRemoveRows(kList, indexes);
    }
    void Say(StatusPart part, const std::string& text) override {
        m_shell.ui.StatusSetText(Ctl::状态条1, part, text);
    }
    // Tells the seller why the collection stopped at page and what to do.
    bool AskToContinue(PushBack kind, int page) override {
        Controls& ui = m_shell.ui;
        ui.StatusSetText(Ctl::状态条1, kPagesPart, PausedText(kind, page));
        const bool goOn = AskSellerToGoOn(m_shell, kind, page, {});
        if (goOn) ui.StatusSetText(Ctl::状态条1, kPagesPart, GoingOnText(page));
        return goOn;
    }
    void Failed(const std::string& why) override { m_shell.ui.MessageBox(why); }

    void Ended(const CollectionEnd& end) override {
        // The button reads "采集" again only once nothing runs: until then a click on it stops.
        if (--m_shell.activeCollections == 0 && !end.cutOff) m_shell.ui.WriteText(Ctl::按钮采集, Gbk("采集"));
        if (end.cutOff) return;
        // A stop after the last page leaves the lookups unfinished: the pages' summary says so.
        std::string pages = end.pagesText;
        if (end.stopped && !end.collectorStopped) pages += Gbk("已停止");
        if (!end.historyNote.empty()) pages += (pages.empty() ? "" : " ") + end.historyNote;
        if (pages != end.pagesText) m_shell.ui.StatusSetText(Ctl::状态条1, kPagesPart, pages);
        // The box is answered before the state label changes: the label unlocks the list's menu and
        // the price bands.
        m_shell.ui.MessageBox(Gbk("数据采集完毕!"));
        m_shell.ui.WriteText(Ctl::标签是否结束, Gbk("已结束"));
    }

private:
    Shell& m_shell;
    std::atomic<bool> m_firstAppend{true};
};

// The request as the window asks it now.
CollectionRequest requestOf(Shell& shell, CollectionView& view) {
    CollectionRequest request;
    request.keyword = shell.ui.ReadText(Ctl::编辑框1);
    request.pages = shell.ui.SliderPosition(Ctl::滑块条1);
    request.tuning = shell.tuning;
    request.choices = view.Choices(request);
    return request;
}

}  // namespace

void OnCollectClicked(Shell& shell) {
    Controls& ui = shell.ui;
    // While a collection runs the button reads "停止". Its text decides, not the count of running
    // collections: the text changes back only after the last has ended, so a click never starts a
    // collection the label did not offer.
    if (ui.ReadText(Ctl::按钮采集) == Gbk("停止")) {
        if (shell.queue->CancelWait()) {
            // It never started: nothing to stop but the wait.
            ui.WriteText(Ctl::按钮采集, Gbk("采集"));
            ui.StatusSetText(Ctl::状态条1, kPagesPart, "");
            return;
        }
        StopCollections(shell);
        return;
    }
    if (!KeywordAccepted(shell)) return;
    if (CollectionQueue::Turn turn = shell.queue->Take()) {
        StartSellerCollection(shell, std::move(turn));
        return;
    }
    // One collection at a time: the one under way (a watched run) ends first, and this one starts
    // then, with the keyword as it stands then.
    shell.queue->Wait([&shell](CollectionQueue::Turn turn) {
        if (!KeywordAccepted(shell) || !StartSellerCollection(shell, std::move(turn))) {
            shell.ui.WriteText(Ctl::按钮采集, Gbk("采集"));
            shell.ui.StatusSetText(Ctl::状态条1, kPagesPart, "");
        }
    });
    ui.WriteText(Ctl::按钮采集, Gbk("停止"));
    ui.StatusSetText(Ctl::状态条1, kPagesPart, Gbk("监控采集进行中，结束后开始采集"));
}

bool KeywordAccepted(Shell& shell) {
    Controls& ui = shell.ui;
    const std::string keyword = ui.ReadText(Ctl::编辑框1);
    if (keyword.empty()) {
        ui.MessageBox(Gbk("请检查是关键词是否为空！"));
        return false;
    }
    if (keyword.size() > kMaxKeywordBytes) {
        ui.MessageBox(Gbk("关键词太长了，请不要超过100个汉字！"));
        return false;
    }
    return KeywordSearchable(ui, Ctl::编辑框1);
}

bool KeywordSearchable(Controls& ui, Ctl field) {
    const std::vector<char32_t> outside = CharactersOutsideGbk(ui.ReadTextUtf8(field));
    if (outside.empty()) return true;
    std::string codes;
    for (const char32_t u : outside) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(u));
        codes += (codes.empty() ? "" : Gbk("、")) + code;
    }
    ui.MessageBox(Gbk("关键词里有无法搜索的字符（") + codes + Gbk("），请删去或换成别的字后再试。"));
    return false;
}

std::shared_ptr<Collection> StartSellerCollection(Shell& shell, CollectionQueue::Turn turn) {
    auto view = std::make_shared<SellerView>(shell);
    CollectionRequest request = requestOf(shell, *view);
    // Before the collector can end the collection and bring the button back.
    shell.ui.WriteText(Ctl::按钮采集, Gbk("停止"));
    const std::shared_ptr<Collection> collection =
        StartCollection(shell, std::move(request), std::move(view), std::move(turn));
    if (!collection) {
        --shell.activeCollections;  // its view is gone untold: no end will count it out
        shell.ui.WriteText(Ctl::按钮采集, Gbk("采集"));
        return nullptr;
    }
    std::lock_guard lock(shell.running.mutex);
    std::erase_if(shell.running.stops, [](const auto& stop) { return stop.expired(); });
    shell.running.stops.push_back(collection->SharedStopFlag());
    return collection;
}

CollectionChoices WindowChoices(Shell& shell) {
    Controls& ui = shell.ui;
    return {.tmall = !ui.IsChecked(Ctl::单选框全网),
            .bySales = !ui.IsChecked(Ctl::单选框人气),
            .lookups = !ui.IsChecked(Ctl::单选框不采集),
            .pauseSeconds = ui.SliderPosition(Ctl::调节器翻页间隔),
            .cookie = SellerCookie(shell)};
}

std::string SellerCookie(Shell& shell) {
    std::string cookie = shell.ui.ReadText(Ctl::编辑框Cookie), login = shell.login.Cookies();
    if (!login.empty()) MergeCookies(cookie, login);
    return cookie;
}

void StopCollections(Shell& shell) {
    std::lock_guard lock(shell.running.mutex);
    for (const auto& stop : shell.running.stops)
        if (const auto flag = stop.lock()) *flag = true;
}

bool AskSellerToGoOn(Shell& shell, PushBack kind, int page, const std::string& about) {
    const bool login = kind == PushBack::LoginWall;
    for (;;) {
        const int answer =
            shell.ui.MessageBox(about + PauseQuestion(kind, page),
                                login ? kButtonsScanOkCancel : kButtonsOkCancel, Gbk("采集暂停"));
        if (ScopedCancelFlag::cancelled()) return false;
        // A scan that did not log in asks again.
        if (answer == kResultYes && login) {
            if (ScanToContinue(shell)) return true;
            continue;
        }
        return answer == kResultOk;
    }
}

std::string PauseQuestion(PushBack kind, int page) {
    const std::string at = NumberToText(page);
    const std::string why = kind == PushBack::LoginWall
                                ? Gbk("淘宝要求登录后才能继续搜索，采集停在第") + at +
                                      Gbk("页。\r\n\r\n点“扫码登录”用手机淘宝扫码，登录后从第") + at +
                                      Gbk("页继续；或者在浏览器中登录淘宝，")
                                : Gbk("淘宝要求验证（拖动滑块）后才能继续搜索，采集停在第") + at +
                                      Gbk("页。\r\n\r\n请在浏览器中打开淘宝搜索并完成验证，");
    return why + Gbk("复制浏览器里淘宝的Cookie，粘贴到【4】小工具合集的“采集设置”中，然后点“确定”从第") + at +
           Gbk("页继续；点“取消”停止采集。");
}

std::string PausedText(PushBack kind, int page) {
    return PushBackText(kind) + Gbk("，采集停在第") + NumberToText(page) + Gbk("页");
}

std::string GoingOnText(int page) { return Gbk("继续采集第") + NumberToText(page) + Gbk("页"); }

void OnPageCountChanged(Shell& shell) {
    shell.ui.WriteText(Ctl::透明标签_显示数,
                       Gbk("前") + NumberToText(shell.ui.SliderPosition(Ctl::滑块条1)) + Gbk("页"));
}

}  // namespace shopvane
