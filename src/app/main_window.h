#pragma once

#include <QAbstractItemView>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <vector>

class QDialog;
class QLabel;
class QMenu;
class QStackedWidget;
class QSystemTrayIcon;
class QTableView;

namespace shopvane {

class BarChart;
class ListModel;
struct Shell;
// Named in ui/controls.h, which moc cannot read (its names are Chinese).
enum class Ctl : int;

// A tab bar that reports a left button press on a header before it switches pages, also on
// the tab already shown.
class HeaderTabBar : public QTabBar {
    Q_OBJECT

public:
    using QTabBar::QTabBar;

signals:
    void headerPressed(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The advanced tab control: pages cover the whole control and the header sits on top of them,
// so controls on a page are placed relative to the tab control itself.
class TabControl : public QWidget {
    Q_OBJECT

public:
    explicit TabControl(QWidget* parent = nullptr);
    QWidget* addPage(const QString& caption);
    HeaderTabBar* bar() const { return m_bar; }
    QWidget* page(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HeaderTabBar* m_bar;
    QStackedWidget* m_pages;
};

// The six-part status bar.
class StatusBar : public QWidget {
    Q_OBJECT

public:
    // StatusPart's count, checked beside the constructor (moc cannot read ui/controls.h).
    static constexpr int kParts = 6;
    explicit StatusBar(QWidget* parent = nullptr);
    QString text(int part) const;
    void setText(int part, const QString& text);

private:
    std::array<QLabel*, kParts> m_parts{};
};

// The main window with every control in its start state. It knows nothing of the program's
// logic: wire() connects each control event to its handler.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 960;  // 966 x 582 with the frame
    static constexpr int kClientHeight = 553;

    explicit MainWindow(QWidget* parent = nullptr);

    void wire(Shell& shell);
    QWidget* control(Ctl control) const;
    ListModel* listModel(Ctl list) const;
    QTableView* listView(Ctl list) const;
    TabControl* tabs() const { return m_tabs; }
    StatusBar* statusBar() const { return m_status; }
    BarChart* chart() const { return m_chart; }
    BarChart* chart(Ctl chart) const;
    QMenu* menu(Ctl menu) const;
    // Tells the seller: the watch tab's line of news, and the desktop's own way, whatever the
    // close-to-tray choice: the tray's message where there is a tray (its icon shown for it), else
    // the taskbar's alert.
    void notify(const QString& text);
    const QStringList& notifications() const { return m_notifications; }
    // Messages the desktop was asked to show, by tray or taskbar.
    int desktopAlerts() const { return m_desktopAlerts; }
    // The tray icon, where the desktop has a tray; null elsewhere.
    QSystemTrayIcon* tray() const { return m_tray; }
    // Shown, raised and active: the tray's "打开", a second start of the program.
    void comeForward();
    // Closing hides the window into the tray (the seller chose so and there is a tray).
    bool closesToTray() const;
    // How often the watch looks at its clock.
    static constexpr int kWatchTickMs = 1000;

    // Runs when the window is about to close, before it does (the program's exit routine).
    void setCloseHook(std::function<void()> hook) { m_closeHook = std::move(hook); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    template <typename W>
    W* add(Ctl name, QWidget* parent, int x, int y, int w, int h);
    void buildTab1(QWidget* page);
    void buildTab2(QWidget* page);
    void buildTab3(QWidget* page);
    void buildTab4(QWidget* page);
    void buildTab5(QWidget* page);
    void buildTab6(QWidget* page);
    // A list of whole rows that are chosen, not edited, with its columns' widths.
    QTableView* addTable(Ctl name, QWidget* parent, ListModel* model, QRect where,
                         const std::vector<int>& widths, QAbstractItemView::SelectionMode selection);
    void buildTray();
    void buildBestSlots();
    void buildQrLogin();
    // A window of its own (the ranked slots, the QR login), opened from the tabs.
    QDialog* addWindow(Ctl name, const QString& title, QSize size);

    std::map<Ctl, QWidget*> m_controls;
    TabControl* m_tabs = nullptr;
    StatusBar* m_status = nullptr;
    BarChart* m_chart = nullptr;
    QMenu* m_menu = nullptr;
    ListModel* m_results = nullptr;
    ListModel* m_timeTable = nullptr;
    ListModel* m_bestSlots = nullptr;
    ListModel* m_kept = nullptr;
    ListModel* m_comparison = nullptr;
    BarChart* m_trend = nullptr;
    ListModel* m_watches = nullptr;
    ListModel* m_followed = nullptr;
    BarChart* m_followedTrend = nullptr;
    QMenu* m_compareMenu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    QStringList m_notifications;
    bool m_quitting = false;  // the tray's "退出": the window closes for good
    int m_desktopAlerts = 0;
    QDialog* m_bestSlotsWindow = nullptr;
    QDialog* m_qrWindow = nullptr;
    std::function<void()> m_closeHook;
};

}  // namespace shopvane
