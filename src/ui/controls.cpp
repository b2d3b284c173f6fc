#include "ui/controls.h"

namespace shopvane {

const char* ResultColumnTitle(int column) {
    static constexpr const char* kTitles[kResultColumnCount] = {
        "序号",          "页数",     "商品ID",   "一口价", "促销价",
        "付款数/收货数", "下架时间", "商品网址", "店铺",   "所在地"};
    return column >= 0 && column < kResultColumnCount ? kTitles[column] : "";
}

const char* ControlName(Ctl control) {
    // One row of names per group of the window, as the enum lists them.
    // clang-format off
    switch (control) {
#define NAME(c) \
    case Ctl::c: return #c;
        NAME(高级选择夹1) NAME(状态条1) NAME(超文本浏览框1) NAME(标签是否结束) NAME(菜单)
        NAME(分组框4) NAME(透明标签1) NAME(编辑框1) NAME(按钮采集) NAME(按钮清空) NAME(按钮导出) NAME(通用对话框1)
        NAME(分组框2) NAME(单选框全网) NAME(单选框天猫) NAME(分组框3) NAME(单选框人气) NAME(单选框销量)
        NAME(分组框1) NAME(透明标签_显示数) NAME(滑块条1) NAME(分组框5) NAME(单选框采集) NAME(单选框不采集)
        NAME(超级列表框1) NAME(标签2) NAME(超级列表框2) NAME(按钮最佳时段) NAME(窗口最佳时段) NAME(标签最佳时段)
        NAME(超级列表框3) NAME(按钮时段导出)
        NAME(分组框6) NAME(单选框默认筛选) NAME(单选框自定义筛选) NAME(透明标签2) NAME(编辑框最低) NAME(透明标签3)
        NAME(编辑框最高) NAME(分组框7) NAME(单选框五等分) NAME(单选框十等分) NAME(按钮定价分析) NAME(柱状图控件1)
        NAME(编辑框数据展示) NAME(按钮区间导出)
        NAME(分组框8) NAME(透明标签4) NAME(编辑框商品网址) NAME(按钮时间查询) NAME(透明标签5) NAME(编辑框上下架时间)
        NAME(按钮时间清空)
        NAME(分组框9) NAME(透明标签6) NAME(编辑框Cookie) NAME(按钮Cookie清空) NAME(透明标签7) NAME(调节器翻页间隔)
        NAME(分组框登录) NAME(标签登录状态) NAME(按钮扫码登录) NAME(按钮退出登录) NAME(选择框记住登录) NAME(窗口扫码登录)
        NAME(图片二维码) NAME(标签扫码状态)
        NAME(按钮历史打开) NAME(按钮历史对比) NAME(按钮历史删除) NAME(按钮历史全部删除) NAME(标签历史大小) NAME(超级列表框4)
        NAME(标签对比) NAME(按钮对比导出) NAME(超级列表框5) NAME(按钮历史趋势) NAME(单选框趋势宝贝数) NAME(单选框趋势价格)
        NAME(单选框趋势付款) NAME(柱状图控件2)
        NAME(透明标签监控关键词) NAME(编辑框监控关键词) NAME(选择框监控天猫) NAME(选择框监控销量) NAME(透明标签监控页数)
        NAME(调节器监控页数) NAME(透明标签监控时间) NAME(调节器监控时) NAME(透明标签监控间隔) NAME(调节器监控间隔)
        NAME(按钮监控添加) NAME(按钮监控修改) NAME(按钮监控删除) NAME(按钮监控开关) NAME(超级列表框6)
        NAME(编辑框监控摘要) NAME(按钮监控对比) NAME(透明标签降价) NAME(调节器降价阈值) NAME(选择框托盘) NAME(选择框开机启动) NAME(标签监控通知)
        NAME(标签关注) NAME(按钮取消关注) NAME(超级列表框7) NAME(单选框关注价格) NAME(单选框关注付款) NAME(柱状图控件3)
        NAME(菜单对比)
#undef NAME
    }
    // clang-format on
    return "";
}

std::vector<Ctl> AllControls() {
    std::vector<Ctl> all;
    // Relies on the enum running from 0 without gaps and on 菜单对比 being its last entry; a control
    // added after it would be left out.
    for (int c = 0; c <= static_cast<int>(Ctl::菜单对比); ++c) all.push_back(static_cast<Ctl>(c));
    return all;
}

}  // namespace shopvane
