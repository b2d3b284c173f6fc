/*
 * Carries a table through the save dialog into a file. ExportAnswerTable copies the answer and
 * hands the copy to ExportTable, which asks for path and type and passes both to WriteTableFile.
 * There the whole content is built before the target is touched, and only a failure brings a
 * message.
 */
#include "export/export_dialog.h"

#include <exception>
#include <mutex>
#include <optional>

#include "export/table_file.h"
#include "text/text.h"

namespace shopvane {

void WriteTableFile(Controls& ui, const std::string& path, FileType type, const Table& table) {
    bool written = false;
    std::string unusableFolder;
    std::exception_ptr failure;
    // A workbook of a big list takes a while: the window keeps answering meanwhile.
    try {
        ui.RunResponsive([&] {
            std::optional<std::string> content;
            switch (type) {
                case FileType::CsvGbk:
                    content = CsvBytes(table);
                    break;
                case FileType::CsvUtf8:
                    content = Utf8CsvBytes(table);
                    break;
                case FileType::Workbook:
                    // The folder stays empty when the workbook fails for another reason, so the
                    // general write message is shown then.
                    content = WorkbookBytes(table, &unusableFolder);
                    break;
            }
            // Without content the && skips WriteWholeFile, so a file already at path is kept and
            // written stays false.
            written = content && WriteWholeFile(path, *content);
        });
    } catch (...) {
        failure = std::current_exception();  // no memory for the file's bytes, say
    }
    // The message is GBK text; the paths are the file system's (UTF-8 here).
    if (failure)
        ui.MessageBox(Gbk("导出失败，") + FailureReason(failure) + Gbk("：") + Utf8ToGbk(path));
    else if (!unusableFolder.empty())
        ui.MessageBox(Gbk("导出失败，临时文件夹不存在或不可写：") + Utf8ToGbk(unusableFolder));
    else if (!written)
        ui.MessageBox(Gbk("导出失败，无法写入文件：") + Utf8ToGbk(path));
}

void ExportAnswerTable(Controls& ui, AnswerTable& answer, const std::string& nothingYet) {
    Table table;
    {
        // Held for the copy alone, so the mutex is free while the dialog is open and the file is
        // written.
        std::lock_guard lock(answer.mutex);
        table = answer.table;
    }
    if (table.rows.empty()) {
        ui.MessageBox(nothingYet);
        return;
    }
    ExportTable(ui, table);
}

void ExportTable(Controls& ui, const Table& table) {
    std::string path;
    FileType type = FileType::CsvGbk;
    if (ui.SaveFileDialog(Ctl::通用对话框1, path, type)) WriteTableFile(ui, path, type, table);
}

}  // namespace shopvane
