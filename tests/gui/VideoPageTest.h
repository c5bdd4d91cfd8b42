#pragma once
// The fixture of the video setup and camera group page tests: the main window shown, the pages found,
// rows found by their text, the idle update run, and the source dialogs answered by a script.

#include <functional>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "VideoTestSupport.h"
#include "app/AppInternal.h"
#include "app/CameraGroupDlg.h"
#include "app/CameraGroupEdit.h"
#include "app/CameraSelectionDlg.h"
#include "app/VideoInputEdit.h"
#include "app/VideoSetupDlg.h"

namespace videotest {

class VideoPageTest : public apptest::AppTest {
protected:
    // The window without a connection, its pages unlocked over the record the test fills.
    void open_offline(const std::string &serverInfo) {
        open_window(false);
        main->ShowWindow(SW_SHOW);
        parse_server_info(app->m_serverInfo, serverInfo);
        pump_for(50);
    }
    // A load from the test server; the sends answered with success.
    void load(const apptest::ServerSetup &setup) {
        route_load(setup);
        answer_sends();
        open_window();
        main->ShowWindow(SW_SHOW);
        ASSERT_TRUE(wait_loads(1));
        settle_on_video_page(setup.streams);
    }
    // After a load: the pictures (which show the scene page) answered, then back on the video page.
    void settle_on_video_page(int streams) {
        pump_until([&] { return app->m_nImagesAnswered.load() >= streams; });
        pump_for(100);
        main->SwitchToVideoSetup();
        pump_for(50);
        calls.clear();
        boxes->Clear();
    }
    void answer_sends() {
        qvtest::HttpReply ok = qvtest::HttpReply::commandStatus(200, "OK", 0, "", "");
        for (const char *page : {"/setVideoConfig.xml", "/changeVideoConfig.xml", "/setConfiguration.xml",
                                 "/setControl.xml"})
            server.route(page, ok);
    }
    CVideoSetupDlg *video() const { return dynamic_cast<CVideoSetupDlg *>(main->GetPage(QV_PAGE_VIDEO_SETUP)); }
    CCameraGroupDlg *groups() const { return dynamic_cast<CCameraGroupDlg *>(main->GetPage(QV_PAGE_CAMERA_GROUPS)); }
    CListCtrl *list() const { return static_cast<CListCtrl *>(video()->GetDlgItem(IDC_VIDEO_LIST)); }
    _qv_config *config() const { return app->GetConfig(); }

    // The first row whose first column holds the text, -1 when none.
    int row_with(const std::string &text) const {
        const CTreeViewRoot &tree = video()->GetTree();
        for (int row = 0; row < tree.GetListRowCount(); ++row)
            if (std::string(tree.GetColumnText(row, 0).GetString()).find(text) != std::string::npos) return row;
        return -1;
    }
    int row_of_channel(int channelId) const {
        const CTreeViewRoot &tree = video()->GetTree();
        for (int row = 0; row < tree.GetListRowCount(); ++row)
            if (tree.GetRow(row)->GetChannelId() == channelId) return row;
        return -1;
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> texts;
        const CTreeViewRoot &tree = video()->GetTree();
        for (int row = 0; row < tree.GetListRowCount(); ++row) texts.emplace_back(tree.GetColumnText(row, 0).GetString());
        return texts;
    }
    // Program selection of a row (-1 clears).
    void select_row(int row) {
        for (int r = 0; r < list()->GetItemCount(); ++r) list()->SetItemState(r, 0, LVIS_SELECTED);
        if (row >= 0) list()->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    // The main window's idle update of every page.
    void idle() { main->SendMessage(WM_KICKIDLE, 0, 0); }
    CWnd *control(UINT id) const { return video()->GetDlgItem(id); }
    bool enabled(UINT id) const { return control(id)->IsWindowEnabled() != FALSE; }
    std::string caption(UINT id) const {
        CString text;
        control(id)->GetWindowText(text);
        return text.GetString();
    }
    // As the user: the row, the idle update, then the button.
    void click(UINT id) {
        idle();
        UiUserClick(control(id));
    }
    void user_row(int row) {
        UiUserSelectRow(list(), row);
        idle();
    }
    std::string message(const char *code, std::initializer_list<QV_MsgArg> args = {}) const {
        return qv_app_message(code, args).GetString();
    }
};

// A dialog hook for one kind of dialog; other dialogs are cancelled.
template <class Dialog>
UiDialogHook on(std::function<void(Dialog &dialog)> act) {
    return [act](CDialog &dialog) {
        if (auto *typed = dynamic_cast<Dialog *>(&dialog))
            act(*typed);
        else
            dialog.EndDialog(IDCANCEL);
    };
}

inline void type_text(CDialog &dialog, UINT id, const char *text) { dialog.GetDlgItem(id)->SetWindowText(text); }
inline void press(CDialog &dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

}  // namespace videotest
