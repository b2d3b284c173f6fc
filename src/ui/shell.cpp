#include "ui/shell.h"

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {

bool StartThread(Workbench& bench, std::function<void()> work) {
    auto use = std::make_shared<ShellUse>(bench);  // counted from now, not from when it runs
    try {
        std::thread([&bench, use, work = std::move(work)] {
            ScopedCancelFlag cancel(bench.closing);
            // The last net: whatever the work let through ends the thread, never the program.
            try {
                work();
            } catch (...) {
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;  // the system gave no thread
    }
}

bool CollectionBusy(Shell& shell) { return shell.activeCollections.load() > 0; }

std::string FailureReason(std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::bad_alloc&) {
        return Gbk("内存不足");
    } catch (const std::length_error&) {
        return Gbk("内存不足");
    } catch (const std::filesystem::filesystem_error&) {
        return Gbk("文件操作失败");
    } catch (const std::system_error&) {
        return Gbk("系统资源不足");
    } catch (...) {
    }
    return Gbk("程序内部错误");
}

bool RunGuarded(Controls& ui, const std::function<void()>& work, const std::string& failure) {
    return RunGuarded(
        work, [&ui](const std::string& why) { ui.MessageBox(why); }, failure);
}

bool RunGuarded(const std::function<void()>& work, const std::function<void(const std::string&)>& tell,
                const std::string& failure) {
    std::exception_ptr thrown;
    try {
        work();
        return true;
    } catch (...) {
        thrown = std::current_exception();
    }
    // Outside the handler: telling may itself need memory, and must not throw from within it.
    try {
        tell(failure + FailureReason(thrown));
    } catch (...) {
    }
    return false;
}

}  // namespace shopvane
