// Posting from threads, the GUI-thread wait, worker message boxes, window calls
// carried over from workers, timers and idle work.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "UiTestSupport.h"

namespace {

constexpr UINT WM_T_PING = WM_APP + 7;
constexpr UINT ID_T_COMMAND = 4000;

class Receiver : public UiNoteDialog {
public:
    std::vector<std::pair<WPARAM, LPARAM>> pings;
    std::vector<UINT> commands;
    std::vector<UINT_PTR> timers;
    int idles = 0;
    Receiver() {
        MapMessage(WM_T_PING, &Receiver::OnPing);
        MapMessage(WM_KICKIDLE, &Receiver::OnKickIdle);
        MapCommand(ID_T_COMMAND, &Receiver::OnCommandId);
    }
    LRESULT OnPing(WPARAM w, LPARAM l) {
        pings.emplace_back(w, l);
        return 0;
    }
    LRESULT OnKickIdle(WPARAM, LPARAM) {
        ++idles;
        return 0;
    }
    void OnCommandId() { commands.push_back(ID_T_COMMAND); }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
};

TEST(Posting, EightThreadsArriveInPostingOrder) {
    Receiver receiver;
    ASSERT_TRUE(receiver.Create(uiTestSampleTemplate()));
    HWND target = receiver.GetSafeHwnd();
    constexpr int kThreads = 8, kEach = 250;
    std::mutex order;
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t]() {
            for (int i = 0; i < kEach; ++i) {
                std::lock_guard<std::mutex> lock(order);  // the order of posting is the order under this lock
                ASSERT_TRUE(PostMessage(target, WM_T_PING, static_cast<WPARAM>(t), i));
                posted.emplace_back(t, i);
            }
        });
    }
    for (auto &w : workers) w.join();
    ASSERT_TRUE(UiPumpUntil([&]() { return receiver.pings.size() == posted.size(); }, 10000));
    EXPECT_EQ(receiver.pings, posted);
}

void freeCounter(UINT, WPARAM, LPARAM l) { ++*reinterpret_cast<std::atomic<int> *>(l); }

TEST(Posting, MessagesToAGoneWindowAreDropped) {
    std::atomic<int> dropped{0};
    HWND gone = nullptr;
    {
        Receiver receiver;
        ASSERT_TRUE(receiver.Create(uiTestSampleTemplate()));
        gone = receiver.GetSafeHwnd();
        ASSERT_TRUE(UiPostMessage(gone, WM_T_PING, 1, reinterpret_cast<LPARAM>(&dropped), freeCounter));
        ASSERT_TRUE(PostMessage(gone, WM_COMMAND, ID_T_COMMAND, 0));
    }  // destroyed before the loop ran
    UiPumpFor(50);
    EXPECT_EQ(dropped.load(), 1);
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessage(gone, WM_T_PING, 2, 0));  // refused at once now
    EXPECT_EQ(CWnd::FromHandle(gone), nullptr);
}

TEST(Posting, WaitKeepsPostsForAfterwardsAndServesWorkerBoxes) {
    Receiver receiver;
    ASSERT_TRUE(receiver.Create(uiTestSampleTemplate()));
    receiver.SetTimer(3, 10);
    HWND target = receiver.GetSafeHwnd();
    std::atomic<bool> flag{true};
    std::atomic<int> boxAnswer{0};
    std::thread worker([&]() {
        PostMessage(target, WM_T_PING, 1, 0);
        PostMessage(target, WM_COMMAND, ID_T_COMMAND, 0);
        // No hook: the box is shown by the GUI thread (which answers at once offscreen).
        boxAnswer = AfxMessageBox("from a worker", MB_OKCANCEL);
        PostMessage(target, WM_T_PING, 2, 0);
        flag = false;
    });
    bool done = UiWaitWhile([&]() { return flag.load(); }, 5000, 10);
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(boxAnswer.load(), IDCANCEL);
    EXPECT_TRUE(receiver.pings.empty());     // nothing ran during the wait
    EXPECT_TRUE(receiver.commands.empty());
    EXPECT_TRUE(receiver.timers.empty());
    ASSERT_TRUE(UiPumpUntil([&]() { return receiver.pings.size() == 2; }, 2000));
    EXPECT_EQ(receiver.pings[0].first, 1u);
    EXPECT_EQ(receiver.pings[1].first, 2u);
    EXPECT_EQ(receiver.commands, std::vector<UINT>{ID_T_COMMAND});
    receiver.KillTimer(3);

    // A wait that runs out answers false after about its time.
    auto start = GetTickCount();
    EXPECT_FALSE(UiWaitWhile([]() { return true; }, 120, 20));
    EXPECT_GE(GetTickCount() - start, 110u);
}

TEST(Posting, WindowCallsFromWorkersRunOnTheGuiThreadInOrder) {
    Receiver receiver;
    ASSERT_TRUE(receiver.Create(uiTestSampleTemplate()));
    receiver.ShowWindow(SW_SHOW);
    CWnd *name = receiver.GetDlgItem(IDC_T_NAME);
    CWnd *apply = receiver.GetDlgItem(IDC_T_APPLY);
    HWND target = receiver.GetSafeHwnd();
    std::thread worker([&]() {
        EXPECT_TRUE(IsWindow(target));
        name->SetWindowText("un");
        name->SetWindowText("deux");
        apply->EnableWindow(FALSE);
        apply->ShowWindow(SW_HIDE);
        name->Invalidate();
        PostMessage(target, WM_T_PING, 9, 0);
    });
    worker.join();
    ASSERT_TRUE(UiPumpUntil([&]() { return !receiver.pings.empty(); }, 2000));
    CString text;
    name->GetWindowText(text);
    EXPECT_STREQ(text, "deux");
    EXPECT_FALSE(apply->IsWindowEnabled());
    EXPECT_FALSE(apply->IsWindowVisible());
    // The other calls are refused off the GUI thread.
    std::thread refused([&]() {
        CString t;
        name->GetWindowText(t);
        EXPECT_TRUE(t.IsEmpty());
        EXPECT_EQ(receiver.GetDlgItem(IDC_T_NAME), nullptr);
    });
    refused.join();
}

TEST(Posting, TimersAndIdleWork) {
    Receiver receiver;
    UiScriptedDialogs script([&](CDialog &d) {
        d.SetTimer(7, 5);
        EXPECT_TRUE(UiPumpUntil([&]() { return receiver.timers.size() >= 3; }, 2000));
        d.KillTimer(7);
        size_t seen = receiver.timers.size();
        UiPumpFor(40);
        EXPECT_EQ(receiver.timers.size(), seen);
        EXPECT_EQ(receiver.timers.front(), 7u);
        // Idle work goes to the running modal dialog after activity.
        int before = receiver.idles;
        UiKickIdle();
        EXPECT_EQ(receiver.idles, before + 1);
        PostMessage(d.GetSafeHwnd(), WM_T_PING, 0, 0);
        EXPECT_TRUE(UiPumpUntil([&]() { return receiver.idles > before + 1; }, 2000));
    });
    receiver.DoModal();
}

// A handler that throws (the drawing code throws its errors by pointer and nothing
// catches them) stops at its message: the failure is logged and the loop goes on.
class Thrower : public Receiver {
public:
    Thrower() { MapMessage(WM_T_PING + 1, &Thrower::OnThrow); }
    LRESULT OnThrow(WPARAM, LPARAM) {
        static int seven = 7;  // thrown by pointer, as the drawing code does, without a leak
        throw &seven;
    }
};

TEST(Posting, HandlersThatThrowStopAtTheirMessage) {
    LogCapture log;
    Thrower window;
    ASSERT_TRUE(window.Create(uiTestSampleTemplate()));
    EXPECT_EQ(window.SendMessage(WM_T_PING + 1), 0);
    window.PostMessage(WM_T_PING + 1);
    window.PostMessage(WM_T_PING, 5);
    ASSERT_TRUE(UiPumpUntil([&]() { return !window.pings.empty(); }, 1000));
    EXPECT_EQ(window.pings[0].first, 5u);
    EXPECT_TRUE(log.contains("failed with an exception"));
}

// A command the window does not handle goes on to the application.
class App : public CWinApp {
public:
    App() : CWinApp("QVUiTest") { MapCommand(ID_T_COMMAND + 1, &App::OnAppCommand); }
    int handled = 0;
    void OnAppCommand() { ++handled; }
};

TEST(Posting, UnhandledCommandsReachTheApplication) {
    App *app = dynamic_cast<App *>(AfxGetApp());
    std::unique_ptr<App> own;
    if (!app) {
        own = std::make_unique<App>();
        app = own.get();
    }
    ASSERT_EQ(AfxGetApp(), app);
    Receiver receiver;
    ASSERT_TRUE(receiver.Create(uiTestSampleTemplate()));
    receiver.SendMessage(WM_COMMAND, ID_T_COMMAND + 1, 0);
    receiver.SendMessage(WM_COMMAND, ID_T_COMMAND, 0);
    EXPECT_EQ(app->handled, 1);
    EXPECT_EQ(receiver.commands, std::vector<UINT>{ID_T_COMMAND});
}

}  // namespace

// The thread check answers on the GUI thread and logs an ERROR line naming the caller off it.
TEST(GuiThread, CheckLogsCallersOffTheGuiThread) {
    EXPECT_TRUE(UI_CHECK_GUI_THREAD());
    LogCapture log;
    bool answer = true;
    std::thread([&] { answer = UiCheckGuiThread("CSomePage::OnPaint"); }).join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(log.contains("CSomePage::OnPaint: called off the GUI thread"));
}
