#include "app/qt_controls.h"

#include <qrcodegen/qrcodegen.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "app/bar_chart.h"
#include "app/event_wait.h"
#include "app/gui_queue.h"
#include "app/list_model.h"
#include "app/modal_responder.h"
#include "app/qt_text.h"
#include "text/text.h"
#include "web/http_request.h"

namespace shopvane {
namespace {

// How often a waiting caller looks whether the window is going away.
constexpr auto kShutdownPoll = std::chrono::milliseconds(20);

// A caller that goes to sleep at once waits for two wake-ups of idle cores, tens of microseconds
// each on a virtual machine. One caller at a time stays awake this long instead, so a thread
// calling operations back to back has each answer within microseconds, while every other caller
// sleeps and leaves the cores to the GUI thread.
constexpr auto kAwakeWait = std::chrono::microseconds(100);
// Shared by all callers in the process: true while one of them spins in waitAwhileAwake().
std::atomic<bool> g_callerAwake{false};

// Tells the core that this is a spin loop, so it saves power and leaves more to a sibling thread.
// On other processors it does nothing, and the loop still ends by its clock.
void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The meeting point of one waiting caller and the GUI thread. Both hold it by shared_ptr, because
// a caller that gives up at shutdown leaves while the queued work may still answer.
template <typename R>
struct Pending {
    // Guards value, so that an answer cannot slip in between the waiter's check and its going to
    // sleep.
    std::mutex mutex;
    std::condition_variable ready;
    // Empty means not answered yet. The first answer stays and later ones are dropped.
    std::optional<R> value;
    std::atomic<bool> done{false};  // value is set; read without the mutex by the awake caller
    std::exception_ptr failure;     // the work's exception, set before the value

    // Spins until the answer is there or 100 microseconds are over. It reports nothing: the caller
    // takes the mutex afterwards and looks at value itself, so returning early costs only a sleep.
    void waitAwhileAwake() {
        // exchange() hands back the old value: true means another caller holds the spinning place,
        // so this one goes straight to sleep. Testing and setting in one step keeps two callers
        // from both taking it.
        if (g_callerAwake.exchange(true, std::memory_order_acquire)) return;
        const auto until = std::chrono::steady_clock::now() + kAwakeWait;
        while (!done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) CpuRelax();
        // Given back whether the answer came or the time ran out; otherwise no later caller could
        // spin again.
        g_callerAwake.store(false, std::memory_order_release);
    }
};

// Windows' message box codes: buttons in the low four bits, the icon in the next four.
QMessageBox::StandardButtons buttonsFor(int code) {
    switch (code & 0xF) {
        case 1:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case 2:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case 3:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case 4:
            return QMessageBox::Yes | QMessageBox::No;
        case 5:
            return QMessageBox::Retry | QMessageBox::Cancel;
        case 6:
            return QMessageBox::Yes | QMessageBox::Ok | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

// The mask drops the button bits, so 0x31 and 0x34 both give the warning icon.
QMessageBox::Icon iconFor(int code) {
    switch (code & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// Turns Qt's button value into the program's result code. A value that is none of the listed
// buttons, such as NoButton from a box closed without a click, counts as cancel.
int resultFor(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return kResultOk;
        case QMessageBox::Abort:
            return kResultAbort;
        case QMessageBox::Retry:
            return kResultRetry;
        case QMessageBox::Ignore:
            return kResultIgnore;
        case QMessageBox::Yes:
            return kResultYes;
        case QMessageBox::No:
            return kResultNo;
        default:
            return kResultCancel;
    }
}

// The reverse of what textOf() does for a multi-line editor: Qt's text uses a bare LF between
// lines. An LF without a CR before it stays as it is.
QString lineBreaksToQt(const std::string& gbk) {
    return ToQt(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

// The GUI thread is taken to be the one the window belongs to. The shutdown flag lives in its own
// shared block, so a waiting caller can hold it independently of this object.
QtControls::QtControls(MainWindow& window)
    : m_window(&window),
      m_guiThread(window.thread()),
      m_queue(std::make_unique<GuiQueue>(nullptr)),
      m_shutdown(std::make_shared<std::atomic<bool>>(false)) {}

QtControls::~QtControls() { shutdown(); }

// Raises the flag before closing the boxes, so work still queued sees it and answers with its
// fallback. Waiting callers look at the flag at least every 20 ms or so. Called from another
// thread, it sets only the flag, as widgets may be closed only on the GUI thread. Calling it again
// does no harm, which the destructor relies on.
void QtControls::shutdown() {
    m_shutdown->store(true);
    // Boxes that background threads asked for belong to no window: close them with it.
    if (onGuiThread())
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->property("shopvaneBackgroundBox").toBool()) w->close();
}

bool QtControls::onGuiThread() const { return QThread::currentThread() == m_guiThread; }

// Queues work for the GUI thread and blocks the calling thread until done is called. The work may
// keep done and call it later, as a message box does when it is closed, so the GUI thread need not
// stand still meanwhile. Must not be called on the GUI thread, which would then wait for itself.
template <typename R>
R QtControls::callAsync(std::function<void(std::function<void(R)>)> work, R fallback) {
    // A copy of the pointer, so the waiting loop below reads the flag without going through this
    // object, which may be going away.
    const std::shared_ptr<std::atomic<bool>> shutdown = m_shutdown;
    if (shutdown->load()) return fallback;
    auto pending = std::make_shared<Pending<R>>();
    auto done = [pending](R value) {
        {
            std::lock_guard lock(pending->mutex);
            // A second call of done, such as the fallback after an exception, must not replace an
            // answer the caller may already be reading.
            if (!pending->value) pending->value = std::move(value);
            // Stored after value, with release order, so a spinning caller that sees true can rely
            // on value being set.
            pending->done.store(true, std::memory_order_release);
        }
        // Notified after the mutex is let go, so the woken caller need not block on it at once.
        pending->ready.notify_all();
    };
    m_queue->push([this, work, done, fallback, pending] {
        // Checked again here because the window may have gone between the push and this moment.
        if (m_shutdown->load() || !m_window) return done(fallback);
        try {
            work(done);
        } catch (...) {
            // No memory for a thousand rows, say: the exception goes back to the calling thread,
            // since the GUI thread's loop cannot carry it.
            pending->failure = std::current_exception();
            // Without an answer the caller would keep waiting. The failure is stored first, so the
            // caller finds it once it sees the value.
            done(fallback);
        }
    });
    // Done before taking the mutex: spinning with it held would keep the GUI thread from storing
    // the answer.
    pending->waitAwhileAwake();
    std::unique_lock lock(pending->mutex);
    // The loop tests value itself, so a spurious wake-up, or an answer given before the wait
    // began, is handled alike. The time limit is there because shutdown() sets its flag without
    // notifying anyone.
    while (!pending->value) {
        if (shutdown->load()) return fallback;
        pending->ready.wait_for(lock, kShutdownPoll);
    }
    // Tested before the value, which in this case is merely the fallback.
    if (pending->failure) std::rethrow_exception(pending->failure);
    return *pending->value;
}

// The usual way in for work that answers at once. On the GUI thread it runs in place, since
// queueing and waiting there would block the very thread that has to serve the queue; an exception
// then simply passes up to the caller.
template <typename R>
R QtControls::call(std::function<R()> work, R fallback) {
    if (onGuiThread()) return m_shutdown->load() || !m_window ? fallback : work();
    return callAsync<R>([work](std::function<void(R)> done) { done(work()); }, fallback);
}

bool QtControls::RunOnGuiUntilDone(std::function<void(std::function<void()>)> work) {
    if (onGuiThread()) return false;
    return callAsync<bool>([work](std::function<void(bool)> done) { work([done] { done(true); }); }, false);
}

// For work without a result. It still waits, so a write has taken effect before the caller's next
// step and a following read sees it. The bool only gives call() something to return; after
// shutdown the work is skipped silently.
void QtControls::run(std::function<void()> work) {
    call<bool>(
        [&work] {
            work();
            return true;
        },
        false);
}

namespace {

// What a control shows: an editor's text (its lines ending in CR LF), a label's, a button's, a
// group's title.
QString textOf(QWidget* w) {
    // Each cast gives null for a widget of another type and for a null pointer, so an unknown
    // control ends at the empty string.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    // Qt gives "a\nb" for two lines, and the caller receives "a\r\nb"; WriteText() turns it back.
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        return e->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

}  // namespace

std::string QtControls::ReadText(Ctl control) {
    return call<std::string>([this, control] { return FromQt(textOf(m_window->control(control))); }, {});
}

// Skips the conversion by FromQt() that ReadText() makes: toStdString() gives UTF-8 directly.
std::string QtControls::ReadTextUtf8(Ctl control) {
    return call<std::string>([this, control] { return textOf(m_window->control(control)).toStdString(); },
                             {});
}

// The setter is picked by the widget's real type, and a control of no listed type, or none at all,
// is left alone. For a spin box the text is read as a number: "abc" becomes 0, and setValue() then
// moves it into the box's range.
void QtControls::WriteText(Ctl control, const std::string& text) {
    run([this, control, text] {
        QWidget* w = m_window->control(control);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(ToQt(text));
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->setPlainText(lineBreaksToQt(text));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(ToQt(text));
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(ToQt(text));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(ToQt(text));
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(ToQt(text).toInt());
    });
}

// False also for a control that is missing or not a button, and after shutdown.
bool QtControls::IsChecked(Ctl radio) {
    return call<bool>(
        [this, radio] {
            auto* b = qobject_cast<QAbstractButton*>(m_window->control(radio));
            return b && b->isChecked();
        },
        false);
}

void QtControls::SetChecked(Ctl radio, bool checked) {
    run([this, radio, checked] {
        auto* b = qobject_cast<QAbstractButton*>(m_window->control(radio));
        if (!b) return;
        // Only this button changes; its group partner is the caller's business.
        const bool exclusive = b->autoExclusive();
        // With auto-exclusion on, Qt would uncheck the siblings when this button is checked, and
        // would refuse to uncheck the one that is checked. It is switched off for the change and
        // then put back as it was.
        b->setAutoExclusive(false);
        b->setChecked(checked);
        b->setAutoExclusive(exclusive);
    });
}

void QtControls::SetVisible(Ctl control, bool visible) {
    run([this, control, visible] {
        if (QWidget* w = m_window->control(control)) w->setVisible(visible);
    });
}

void QtControls::SetDisabled(Ctl control, bool disabled) {
    run([this, control, disabled] {
        if (QWidget* w = m_window->control(control)) w->setEnabled(!disabled);
    });
}

// Keeps the width; a negative height counts as 0.
void QtControls::SetHeight(Ctl control, int pixels) {
    run([this, control, pixels] {
        if (QWidget* w = m_window->control(control)) w->resize(w->width(), std::max(0, pixels));
    });
}

// Reads a slider or a spin box alike; any other control gives 0.
int QtControls::SliderPosition(Ctl slider) {
    return call<int>(
        [this, slider] {
            QWidget* w = m_window->control(slider);
            if (auto* s = qobject_cast<QSlider*>(w)) return s->value();
            if (auto* spin = qobject_cast<QSpinBox*>(w)) return spin->value();
            return 0;
        },
        0);
}

int QtControls::ListRowCount(Ctl list) {
    return call<int>(
        [this, list] {
            ListModel* m = m_window->listModel(list);
            return m ? m->rowCount() : 0;
        },
        0);
}

// Gives -1 when there is no such list or the window has gone, which cannot be mistaken for a row
// number.
int QtControls::ListInsertRow(Ctl list) {
    return call<int>(
        [this, list] {
            ListModel* m = m_window->listModel(list);
            return m ? m->insertRow() : -1;
        },
        -1);
}

// Adds all the rows in one trip to the GUI thread, where calling ListInsertRow() in a loop would
// wait once per row.
int QtControls::ListAppendRows(Ctl list, int count) {
    return call<int>(
        [this, list, count] {
            ListModel* m = m_window->listModel(list);
            return m ? m->appendRows(count) : -1;
        },
        -1);
}

// Cell texts pass to and from the model as they are, without ToQt() or FromQt(); hints and marks
// are converted.
std::string QtControls::ListGetCell(Ctl list, int row, int column) {
    return call<std::string>(
        [this, list, row, column] {
            ListModel* m = m_window->listModel(list);
            return m ? m->cell(row, column) : std::string();
        },
        {});
}

void QtControls::ListSetCell(Ctl list, int row, int column, const std::string& text) {
    run([this, list, row, column, text] {
        if (ListModel* m = m_window->listModel(list)) m->setCell(row, column, text);
    });
}

void QtControls::ListDeleteAll(Ctl list) {
    run([this, list] {
        if (ListModel* m = m_window->listModel(list)) m->clear();
    });
}

void QtControls::ListRemoveRows(Ctl list, const std::vector<int>& rows) {
    run([this, list, rows] {
        if (ListModel* m = m_window->listModel(list)) m->removeListedRows(rows);
    });
}

int QtControls::ListColumnCount(Ctl list) {
    return call<int>(
        [this, list] {
            ListModel* m = m_window->listModel(list);
            return m ? m->columnCount() : 0;
        },
        0);
}

// The selection model promises no row order, so the smallest is searched for: with rows 7, 3 and 5
// selected the answer is 3. Without a selection, a view or a window it is -1.
int QtControls::ListSelectedRow(Ctl list) {
    return call<int>(
        [this, list] {
            QTableView* view = m_window->listView(list);
            if (!view || !view->selectionModel()) return -1;
            int first = -1;
            for (const QModelIndex& index : view->selectionModel()->selectedRows())
                if (first < 0 || index.row() < first) first = index.row();
            return first;
        },
        -1);
}

std::vector<int> QtControls::ListSelectedRows(Ctl list) {
    return call<std::vector<int>>(
        [this, list] {
            std::vector<int> rows;
            QTableView* view = m_window->listView(list);
            if (!view || !view->selectionModel()) return rows;
            for (const QModelIndex& index : view->selectionModel()->selectedRows())
                rows.push_back(index.row());
            // Sorted for the same reason: rows selected as 7, 3, 5 come back as 3, 5, 7.
            std::sort(rows.begin(), rows.end());
            return rows;
        },
        {});
}

void QtControls::ListSetCellHint(Ctl list, int row, int column, const std::string& hint, double heat) {
    run([this, list, row, column, hint, heat] {
        if (ListModel* m = m_window->listModel(list)) m->setCellHint(row, column, ToQt(hint), heat);
    });
}

void QtControls::ListSetCellMark(Ctl list, int row, int column, const std::string& mark) {
    run([this, list, row, column, mark] {
        if (ListModel* m = m_window->listModel(list)) m->setCellMark(row, column, ToQt(mark));
    });
}

// Writes a whole block in one trip to the GUI thread, so no other queued work comes between its
// cells. With firstRow 10, rows[2][1] goes to row 12, column 1. The inner rows may differ in
// length; cells beyond a short one are not written.
void QtControls::ListSetRows(Ctl list, int firstRow, const std::vector<std::vector<std::string>>& rows) {
    run([this, list, firstRow, rows] {
        ListModel* m = m_window->listModel(list);
        if (!m) return;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                m->setCell(firstRow + static_cast<int>(r), static_cast<int>(c), rows[r][c]);
    });
}

void QtControls::ListReorderRows(Ctl list, const std::vector<int>& order) {
    run([this, list, &order] {
        if (ListModel* m = m_window->listModel(list)) m->reorderRows(order);
    });
}

// Copies whole columns in one trip, so they all show the same state of the list. An unknown list
// gives an empty result.
std::vector<std::vector<std::string>> QtControls::ListGetColumns(Ctl list, const std::vector<int>& columns) {
    return call<std::vector<std::vector<std::string>>>(
        [this, list, columns] {
            ListModel* m = m_window->listModel(list);
            return m ? m->columns(columns) : std::vector<std::vector<std::string>>();
        },
        {});
}

// The control's name is ignored, as the window has a single status bar.
std::string QtControls::StatusGetText(Ctl, StatusPart part) {
    return call<std::string>([this, part] { return FromQt(m_window->statusBar()->text(part)); }, {});
}

void QtControls::StatusSetText(Ctl, StatusPart part, const std::string& text) {
    run([this, part, text] { m_window->statusBar()->setText(part, ToQt(text)); });
}

// One entry point for all chart settings. The label, value, mark and hint carry no bar number and
// go to the chart's setCurrent methods, so a caller picks the bar with CurrentBar first.
void QtControls::ChartSetValues(Ctl control, ChartSetting setting, const ChartValue& value) {
    run([this, control, setting, value] {
        BarChart* chart = m_window->chart(control);
        // The value holds either a number or a text; the one it does not hold becomes 0 or empty,
        // so a mismatched setting does not throw.
        const double number = std::holds_alternative<double>(value) ? std::get<double>(value) : 0;
        const QString text =
            std::holds_alternative<std::string>(value) ? ToQt(std::get<std::string>(value)) : QString();
        auto toInt = [](double v) {
            // Converting a double outside int's range is undefined, so it is clamped first: 3e9
            // becomes 2147483647. NaN, the one value unequal to itself, becomes 0, and 2.9 is cut
            // to 2.
            return v != v ? 0 : static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
        };
        switch (setting) {
            case ChartSetting::BarCount:
                chart->setBarCount(toInt(number));
                break;
            case ChartSetting::CurrentBar:
                chart->setCurrentBar(toInt(number));
                break;
            case ChartSetting::BarLabel:
                chart->setCurrentLabel(text);
                break;
            case ChartSetting::BarValue:
                chart->setCurrentValue(number);
                break;
            case ChartSetting::XAxisTitle:
                chart->setXTitle(text);
                break;
            case ChartSetting::YAxisTitle:
                chart->setYTitle(text);
                break;
            case ChartSetting::ScaleMaximum:
                chart->setScaleMaximum(number);
                break;
            case ChartSetting::BarMarked:
                chart->setCurrentMarked(number != 0);
                break;
            case ChartSetting::BarHint:
                chart->setCurrentHint(text);
                break;
        }
    });
}

void QtControls::ShowQrCode(Ctl picture, const std::string& content) {
    run([this, picture, content] {
        auto* label = qobject_cast<QLabel*>(m_window->control(picture));
        if (!label) return;
        if (content.empty()) return label->clear();
        const qrcodegen::QrCode code =
            qrcodegen::QrCode::encodeText(content.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        // Whole pixels a module and the four-module quiet zone the standard asks for, as large as
        // the picture holds.
        const int modules = code.getSize() + 8;
        const int scale = std::max(1, std::min(label->width(), label->height()) / modules);
        QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int y = 0; y < code.getSize(); ++y)
            for (int x = 0; x < code.getSize(); ++x)
                if (code.getModule(x, y))
                    painter.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
        painter.end();
        label->setPixmap(QPixmap::fromImage(image));
    });
}

void QtControls::EditAppendText(Ctl edit, const std::string& text) {
    run([this, edit, text] {
        if (auto* e = qobject_cast<QPlainTextEdit*>(m_window->control(edit))) {
            // insertPlainText() works at the cursor and starts no new line, so the caller's text
            // has to bring its own line breaks.
            e->moveCursor(QTextCursor::End);
            e->insertPlainText(lineBreaksToQt(text));
            // The box is sized for all its lines: the first stays in view (moving to the end
            // would scroll the empty line after the last into view and push it out).
            e->verticalScrollBar()->setValue(0);
        } else if (auto* line = qobject_cast<QLineEdit*>(m_window->control(edit))) {
            // Moves to the end without selecting. This also drops an existing selection, which
            // insert() would otherwise replace.
            line->end(false);
            line->insert(ToQt(text));
        }
    });
}

int QtControls::showMessageBox(const std::string& text, int buttons, const std::string& title,
                               std::function<void(int)> done) {
    const QString qtText = ToQt(text), qtTitle = ToQt(title);
    if (m_responder) {
        if (auto answer = m_responder->messageBox(qtText.toStdString(), buttons, qtTitle.toStdString())) {
            if (done) done(*answer);
            return *answer;
        }
    }
    // The one button of its own: the login by scanning offered at a login wall.
    auto name = [buttons](QMessageBox& box) {
        if ((buttons & 0xF) == (kButtonsScanOkCancel & 0xF))
            box.button(QMessageBox::Yes)->setText(QStringLiteral("扫码登录"));
    };
    if (!done) {
        // Modal for the GUI thread: the window takes no input until the box is closed.
        QMessageBox box(iconFor(buttons), qtTitle, qtText, buttonsFor(buttons));
        name(box);
        return resultFor(box.exec());
    }
    // For a background thread: a box of its own, without owner; the GUI goes on.
    auto* box = new QMessageBox(iconFor(buttons), qtTitle, qtText, buttonsFor(buttons));
    name(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setProperty("shopvaneBackgroundBox", true);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, done](int) {
        QAbstractButton* clicked = box->clickedButton();
        done(clicked ? resultFor(box->standardButton(clicked))
                     : resultFor(box->standardButton(box->escapeButton())));
    });
    box->show();
    return 0;
}

// Blocks the calling thread until the box is answered. On the GUI thread the window is blocked
// too; for a background thread it stays usable, because callAsync() waits for done rather than for
// the closure to return. Shutdown counts as cancel.
int QtControls::MessageBox(const std::string& text, int buttons, const std::optional<std::string>& title) {
    const std::string caption = title.value_or(Gbk("信息："));
    if (onGuiThread())
        return m_shutdown->load() ? kResultCancel : showMessageBox(text, buttons, caption, nullptr);
    return callAsync<int>(
        [this, text, buttons, caption](std::function<void(int)> done) {
            showMessageBox(text, buttons, caption, std::move(done));
        },
        kResultCancel);
}

// Returns once the menu is closed, or the responder has answered, and the chosen item's handlers
// have run.
void QtControls::PopupMenu(Ctl which) {
    run([this, which] {
        QMenu* menu = m_window->menu(which);
        if (m_responder) {
            std::vector<std::string> items;
            for (QAction* a : menu->actions()) items.push_back(a->text().toStdString());
            if (auto chosen = m_responder->popupMenu(items)) {
                // An index outside the menu, such as -1 for none, triggers nothing, and the real
                // menu stays closed too.
                if (*chosen >= 0 && *chosen < menu->actions().size()) menu->actions().at(*chosen)->trigger();
                return;
            }
        }
        menu->exec(QCursor::pos() + QPoint(3, 3));
    });
}

// Qt's clipboard belongs to the GUI thread, hence the trip there.
void QtControls::SetClipboardText(const std::string& text) {
    run([text] { QGuiApplication::clipboard()->setText(ToQt(text)); });
}

// Returns false, with path and type untouched, when the dialog is cancelled or the window has
// gone.
bool QtControls::SaveFileDialog(Ctl, std::string& path, FileType& type) {
    const std::optional<SavedFile> chosen = call<std::optional<SavedFile>>(
        [this]() -> std::optional<SavedFile> {
            if (m_responder) {
                // Takes off only the outer optional: what remains is a file, or nullopt for a
                // cancelled dialog.
                if (auto answer = m_responder->saveFileDialog()) return *answer;
            }
            // In the order of FileType; a name typed without an extension gets the chosen type's.
            const QStringList filters = {QStringLiteral("CSV (GBK) (*.csv)"),
                                         QStringLiteral("CSV (UTF-8) (*.csv)"),
                                         QStringLiteral("Excel 工作簿 (*.xlsx)")};
            const QStringList suffixes = {QStringLiteral("csv"), QStringLiteral("csv"),
                                          QStringLiteral("xlsx")};
            QFileDialog dialog(m_window);
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setNameFilters(filters);
            dialog.selectNameFilter(filters.constFirst());
            dialog.setDefaultSuffix(suffixes.constFirst());
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
                // Keeps the extension in step with the filter. For a filter not in the list,
                // indexOf() gives -1 and value() falls back to the first suffix.
                dialog.setDefaultSuffix(
                    suffixes.value(static_cast<int>(filters.indexOf(filter)), suffixes[0]));
            });
            // Makes the dialog ask before an existing file is chosen.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            // The filter's place in the list is the FileType: the xlsx filter, third in the list,
            // gives 2. An unknown filter gives -1, raised to 0. Reordering the filters therefore
            // means reordering the enum and the suffixes.
            const auto index = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
            return SavedFile{dialog.selectedFiles().constFirst().toStdString(), static_cast<FileType>(index)};
        },
        std::nullopt);
    if (!chosen) return false;
    path = chosen->path;
    type = chosen->type;
    return true;
}

void QtControls::OpenUrl(const std::string& address) {
    run([this, address] {
        const QString url = ToQt(address);
        // The browser opens only when there is no responder or it declines the address.
        if (!(m_responder && m_responder->openUrl(url.toStdString()))) QDesktopServices::openUrl(QUrl(url));
    });
}

void QtControls::Notify(const std::string& text) {
    run([this, text] { m_window->notify(ToQt(text)); });
}

// A window hidden in the tray or minimized counts as absent; one merely covered by other windows
// still counts as present.
bool QtControls::SellerPresent() {
    return call<bool>([this] { return m_window->isVisible() && !m_window->isMinimized(); }, false);
}

void QtControls::ShowPage(Ctl tabs, int page) {
    run([this, tabs, page] {
        if (auto* t = qobject_cast<TabControl*>(m_window->control(tabs))) t->setCurrentIndex(page);
    });
}

void QtControls::ProcessEvents() {
    if (onGuiThread())
        QCoreApplication::processEvents();
    else
        std::this_thread::yield();  // a worker owns no window: a short yield
}

// Zero and negative times return at once, without serving any events.
void QtControls::Delay(int milliseconds) {
    if (milliseconds <= 0) return;
    if (!onGuiThread()) {
        // A worker owns no window: it just sleeps, but not past the window's going away nor past
        // the seller's stop.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Sleeps in slices of at most 20 ms, so 50 ms becomes about 20, 20 and 10, and a shutdown
        // or stop is noticed between slices.
        while (!m_shutdown->load() && !ScopedCancelFlag::cancelled() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                kShutdownPoll, until - std::chrono::steady_clock::now()));
        return;
    }
    // The window stays responsive for the whole wait.
    QEventLoop loop;
    // Handlers run inside this loop, so code that calls Delay() on the GUI thread must expect its
    // own state to change, or itself to be entered again, before the call returns.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs long work without freezing the window. On the GUI thread the work moves to a helper thread
// while this one serves events, so from the work's side it is a background thread, and its calls
// to this class take the queued way. The caller still waits for the end.
void QtControls::RunResponsive(const std::function<void()>& work) {
    if (!onGuiThread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    // Capturing by reference is fine because join() below comes before these locals go out of
    // scope.
    std::thread helper([&work, &done, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();  // the caller's to answer, on its own thread
        }
        // Set after failure is stored and also when the work threw, or the loop below would not
        // end.
        done = true;
    });
    // A false result only means that the limit passed first, so longer work gets another round.
    while (!ServeEventsUntil([&done] { return done.load(); }, 60000)) {
    }
    helper.join();  // its work is over: this returns at once
    // Read after join(), which makes the helper's write visible here without a lock.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace shopvane
