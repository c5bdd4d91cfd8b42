// A picture of a dialog made from a layout table, taken under a virtual X server,
// so that a person can look at what the layer draws.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "UiTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Puts visible content and selections into the sample dialog's controls. It reaches them by id, so
// they must exist already; OnInitDialog is the place it is called from. The accented texts show
// whether non-ASCII characters are drawn properly.
void fillSample(CDialog &d) {
    d.SetDlgItemText(IDC_T_NAME, "Entrée principale");
    d.SetDlgItemText(IDC_T_COUNT, "12");
    d.SetDlgItemText(IDC_T_RATIO, "1.5");
    d.SetDlgItemText(IDC_T_PASSWORD, "secret");
    d.CheckDlgButton(IDC_T_ENABLE, BST_CHECKED);
    d.CheckDlgButton(IDC_T_RADIO2, BST_CHECKED);
    auto *combo = static_cast<CComboBox *>(d.GetDlgItem(IDC_T_COMBO));
    for (const char *t : {"CIF", "QCIF"}) combo->AddString(t);
    combo->SetCurSel(0);
    auto *edit = static_cast<CComboBox *>(d.GetDlgItem(IDC_T_COMBOEDIT));
    for (const char *t : {"127.0.0.1:18081", "serveur:8080"}) edit->AddString(t);
    edit->SetCurSel(0);
    auto *list = static_cast<CListBox *>(d.GetDlgItem(IDC_T_LIST));
    for (const char *t : {"Caméra 1", "Caméra 2", "Caméra 3"}) list->AddString(t);
    list->SetCurSel(1);
    auto *multi = static_cast<CListBox *>(d.GetDlgItem(IDC_T_MULTI));
    for (const char *t : {"1: Entrée", "2: Parking", "5: Quai"}) multi->AddString(t);
    // Two separate rows are selected, which only a multiple-selection list can show.
    multi->SetSel(0), multi->SetSel(2);
    auto *report = static_cast<CListCtrl *>(d.GetDlgItem(IDC_T_REPORT));
    report->InsertColumn(0, "Source vidéo", LVCFMT_LEFT, 150);
    report->InsertColumn(1, "Canal", LVCFMT_LEFT, 50);
    for (int i = 0; i < 4; ++i) {
        CString t;
        t.Format("       Caméra %d", i + 1);
        report->InsertItem(i, t);
        t.Format("%d", i + 1);
        report->SetItemText(i, 1, t);
    }
    report->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    auto *tree = static_cast<CTreeCtrl *>(d.GetDlgItem(IDC_T_TREE));
    HTREEITEM group = tree->InsertItem("Groupe 1");
    tree->InsertItem("1: Entrée", group);
    tree->InsertItem("2: Parking", group);
    // Expanded after its children are in, so that there is something to open and both show in the
    // picture.
    tree->Expand(group, TVE_EXPAND);
    tree->InsertItem("Non attribuées");
    auto *tabs = static_cast<CTabCtrl *>(d.GetDlgItem(IDC_T_TABS));
    tabs->InsertItem(0, "Configuration vidéo");
    tabs->InsertItem(1, "Zones");
    static_cast<CProgressCtrl *>(d.GetDlgItem(IDC_T_PROGRESS))->SetPos(60);
    // Range 0 to 100, page 20, position 30: the thumb is drawn with a visible length and away from
    // both ends.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 100, 20, 30, 0};
    static_cast<CScrollBar *>(d.GetDlgItem(IDC_T_HSCROLL))->SetScrollInfo(&info);
    auto *slider = static_cast<CSliderCtrl *>(d.GetDlgItem(IDC_T_SLIDER));
    // The range comes first so that 50 is a valid position when it is set.
    slider->SetRange(1, 100);
    slider->SetPos(50);
}

// The picture static paints a small scene through the layer's DC.
class SampleWithPicture : public CDialog {
public:
    SampleWithPicture() : CDialog(uiTestSampleTemplate()) {}
    class Picture : public CStatic {
        void OnPaint() override {
            CPaintDC dc(this);
            CRect r;
            GetClientRect(&r);
            dc.FillSolidRect(&r, RGB(40, 60, 90));
            CBrush hatch(HS_DIAGCROSS, RGB(0, 255, 255));
            CPen pen(PS_SOLID, 3, RGB(255, 0, 0));
            // The former pen and brush are kept because both new ones are locals that are
            // destroyed before dc. They must be selected out again while they still exist.
            CPen *oldPen = dc.SelectObject(&pen);
            CBrush *oldBrush = dc.SelectObject(&hatch);
            // Leaves the gaps between the hatch lines unpainted, so the blue fill shows through
            // the polygon.
            dc.SetBkMode(TRANSPARENT);
            // Three of the corners are measured from the client size, so the zone follows the
            // control's size with a margin of 8 to 14 pixels.
            POINT zone[] = {{8, 8}, {r.Width() - 8, 12}, {r.Width() - 14, r.Height() - 8}, {12, r.Height() - 12}};
            dc.Polygon(zone, 4);
            dc.SelectObject(oldPen);
            dc.SelectObject(oldBrush);
        }
    } picture;
    BOOL OnInitDialog() override {
        // Has to come before the dialog is shown, so that the static's painting goes to
        // Picture::OnPaint from the start.
        picture.SubclassDlgItem(IDC_T_PICTURE, this);
        fillSample(*this);
        return TRUE;
    }
};

// Walks the PATH entries in order and answers the first file of that name that its owner may
// execute. An unset PATH or no match gives an empty string, which the test takes as not installed.
std::string findOnPath(const char *program) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir) / program;
        std::error_code ec;
        // The error_code forms keep an unreadable or missing directory from throwing; the search
        // just goes on to the next entry.
        if (fs::exists(candidate, ec) && (fs::status(candidate, ec).permissions() & fs::perms::owner_exec) != fs::perms::none)
            return candidate.string();
    }
    return std::string();
}

}  // namespace

// The half that runs inside the virtual display. It answers 0 for a saved picture, 2 when the
// dialog could not be created and 3 when grabbing failed.
int uiTestScreenshotChild(const char *pngPath) {
    SampleWithPicture dialog;
    if (!dialog.Create(uiTestSampleTemplate())) return 2;
    dialog.ShowWindow(SW_SHOW);
    // Showing the window only queues its painting; the loop has to run for a while before there is
    // anything to grab.
    UiPumpFor(400);
    return UiGrabWindow(&dialog, pngPath) ? 0 : 3;
}

// Starts the test program a second time under xvfb-run with the screenshot option, then judges the
// PNG file it leaves behind.
TEST(Screenshot, LayoutTableDialogUnderVirtualX) {
    std::string xvfb = findOnPath("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the screenshot of the layout dialog is SKIPPED ***\n");
        GTEST_SKIP() << "xvfb-run not found";
    }
    fs::path dir(QV_UI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path png = dir / "layout_dialog.png";
    fs::path log = dir / "layout_dialog.log";
    // A picture left by an earlier run would otherwise let a failed child pass.
    fs::remove(png, ec);
    // The child only takes the picture: the X libraries' own leaks and races are not ours.
    std::string command = "'" + xvfb + "' -a env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 '" +
                          g_uiTestProgram +
                          "' '--qv-screenshot=" +
                          png.string() + "' > '" + log.string() + "' 2>&1";
    int rc = std::system(command.c_str());
    // The child's output went to the log file, and it is read back so that a failure message can
    // show it.
    std::ifstream logFile(log);
    std::string output((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rc, 0) << output;
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull()) << output;
    EXPECT_GT(image.width(), 200);
    EXPECT_GT(image.height(), 200);
    // Samples every third pixel both ways, about one in nine, and counts distinct colours. A blank
    // or single-coloured window stays far below the limit.
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) colors.insert(image.pixel(x, y));
    }
    EXPECT_GT(colors.size(), 20) << "the picture looks empty";
    std::printf("screenshot of the layout dialog: %s\n", png.string().c_str());
}
