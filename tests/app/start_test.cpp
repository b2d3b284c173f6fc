#include <QCheckBox>
#include <QSignalSpy>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/single_instance.h"
#include "support/fixtures.h"
#include "support/window_fixture.h"

using namespace shopvane;
using shopvane::testing::TempPath;
using shopvane::testing::WaitFor;
using shopvane::testing::WindowTest;

namespace fs = std::filesystem;

// One copy per history: a second start finds the first, asks it forward and goes; once the first
// has gone, the next start is the one.
TEST(SingleInstance, ASecondStartBringsTheFirstForward) {
    const QString folder = QString::fromStdString(TempPath("instance"));
    fs::remove_all(folder.toStdString());
    auto first = SingleInstance::Claim(folder);
    ASSERT_TRUE(first);
    QSignalSpy forward(first.get(), &SingleInstance::activated);
    EXPECT_FALSE(SingleInstance::Claim(folder));
    EXPECT_TRUE(WaitFor([&] { return forward.count() == 1; }, 5000));
    EXPECT_FALSE(SingleInstance::Claim(folder + QStringLiteral("/.")));  // the same folder spelled otherwise
    EXPECT_TRUE(WaitFor([&] { return forward.count() == 2; }, 5000));
    first.reset();
    EXPECT_TRUE(SingleInstance::Claim(folder));
    fs::remove_all(folder.toStdString());
}

namespace {

class StartWithSessionTest : public WindowTest {
protected:
    void SetUp() override {
        config = TempPath("autostart-config");
        fs::remove_all(config);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        fs::remove_all(config);
    }
    fs::path entry() const { return fs::path(config) / "autostart" / "shopvane.desktop"; }

    std::string config;
};

}  // namespace

// The setting writes the session's start entry, which starts this program in the tray, and takes
// it away again; a refusal unticks the box and says so.
TEST_F(StartWithSessionTest, TheSettingWritesAndRemovesTheEntry) {
    auto* box = widget<QCheckBox>("选择框开机启动");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isChecked()) << "off by default";
    box->click();
    ASSERT_TRUE(fs::exists(entry()));
    std::stringstream text;
    text << std::ifstream(entry()).rdbuf();
    EXPECT_NE(text.str().find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() +
                              "\" \"--tray\"\n"),
              std::string::npos)
        << text.str();
    box->click();
    EXPECT_FALSE(fs::exists(entry()));

    setenv("XDG_CONFIG_HOME", "/dev/null/config", 1);  // nothing can be made under a device
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(window().notifications().back(), QStringLiteral("没能设置开机启动：系统拒绝了"));
}
