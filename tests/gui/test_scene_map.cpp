// The site map panel in the scene setup page against the test server: how a map sits in the view,
// drags of an icon and of its vertices, pans, the map list and the link button, map pictures of every
// kind and the broken ones, uploads, and the wait for the map downloads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "SceneHarness.h"
#include "app/AppInternal.h"
#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "domain/ZoneBase.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVFile.h"
#include "scene/MapDisplay.h"
#include "scene/SceneInternal.h"
#include "scene/ZoneDisplay.h"

namespace {

using namespace scenepage;

// Drives the site map panel of the scene setup page with scripted mouse and button input and with
// map pictures generated on disk. load_with_zone comes first: it loads a configuration with one
// zone, optionally linked to a map, and empties the map folder. Tests then write pictures, show
// the panel and often give the view a known size, so that window and map coordinates differ by a
// simple scale. Results are read from the display and from the zone's link in the configuration.
// The last tests hold back the download event to watch the wait and its cancelling.
std::string str(const CString &text) { return text.GetString(); }
bool same(CPoint a, int x, int y) { return a.x == x && a.y == y; }

// A JPEG of width x height.
void write_jpeg(const std::string &path, int width, int height) {
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, 3);
    QV_Image image{};
    ASSERT_EQ(qv_image_init(&image, &size, QV_COLOR_MODEL_RGB, nullptr, 1), QV_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are located by the image's stride, which may exceed 3 * width, and the offset
            // is widened before the multiplication so that it cannot overflow an int.
            unsigned char *p = image.data + static_cast<ptrdiff_t>(y) * image.size.stride + 3 * x;
            // Green and blue keep the low byte of x and y, so the pattern repeats every 256
            // pixels: x 300 gives 44.
            p[0] = 200, p[1] = static_cast<unsigned char>(x), p[2] = static_cast<unsigned char>(y);
        }
    ASSERT_EQ(qv_write_jpeg(&image, path.c_str()), QV_OK);
    qv_image_finish(&image);
}

// A 24-bit uncompressed BMP of one colour (bytes blue, green, red).
void write_bmp(const std::string &path, int width, int height, unsigned char b, unsigned char g, unsigned char r) {
    // Each BMP row is padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes (15 +
    // 3) / 4 * 4 = 16.
    const int stride = (3 * width + 3) / 4 * 4;
    const uint32_t pixels = static_cast<uint32_t>(stride * height), fileSize = 54 + pixels;
    std::string bytes(54, '\0');
    // Writes the low count bytes of value, least significant first, as BMP headers need whatever
    // the host's byte order: 54 in four bytes becomes 36 00 00 00 in hex.
    auto put = [&bytes](size_t at, uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B', bytes[1] = 'M';
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header. The bit
    // count goes to offset 28, the byte that the broken-map test patches.
    put(2, fileSize, 4), put(10, 54, 4), put(14, 40, 4), put(18, static_cast<uint32_t>(width), 4);
    put(22, static_cast<uint32_t>(height), 4), put(26, 1, 2), put(28, 24, 2), put(34, pixels, 4);
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) row[3 * x] = static_cast<char>(b), row[3 * x + 1] = static_cast<char>(g), row[3 * x + 2] = static_cast<char>(r);
    for (int y = 0; y < height; ++y) bytes += row;
    ASSERT_EQ(qv_file_write_all(path.c_str(), bytes.data(), bytes.size(), 0600), 0);
}

class SceneMap : public ScenePageTest {
protected:
    CZoneMapDialog *map() const { return page()->GetMapDialog(); }
    CMapDisplay &display() const { return map()->GetDisplay(); }
    CComboBox *list() const { return static_cast<CComboBox *>(map()->GetDlgItem(IDC_MAP_LIST)); }
    CWnd *item(UINT id) const { return map()->GetDlgItem(id); }
    std::string folder() const { return app->m_strMapFolder.GetString(); }
    std::string in_folder(const char *name) const { return folder() + "/" + name; }
    std::string link_text() const {
        CString text;
        item(IDC_MAP_LINK)->GetWindowText(text);
        return text.GetString();
    }
    // A zone linked to the map (map points as given) on a page with the map folder made.
    void load_with_zone(std::vector<POINT> mapPoints = {}, const char *mapName = "plan.jpg") {
        apptest::ServerSetup setup;
        setup.options = {"ZONE_MAP"};
        load([mapPoints, mapName](_qv_config *config) {
            add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
            if (mapPoints.empty()) return;
            QV_ZoneMapLink link;
            qv_zone_map_link_clear(&link);
            std::snprintf(link.name, sizeof link.name, "%s", mapName);
            // The count includes the closing point: the tests pass a square as five points, the
            // last repeating the first.
            link.count = static_cast<int>(mapPoints.size());
            for (int i = 0; i < link.count; ++i) link.points[i].x = mapPoints[i].x, link.points[i].y = mapPoints[i].y;
            qv_zone_set_map_link(qv_config_get_at_zone(config, 1, 0), &link);
        }, setup);
        ASSERT_EQ(qv_mkdirhier(app->m_strMapFolder), QV_OK);
        // The data folder outlives a test: its maps go.
        QV_DirWalk *walk = nullptr;
        QV_DirEntry entry{};
        // Names are gathered during the walk and unlinked after it is closed, so the folder does
        // not change while it is being read.
        std::vector<std::string> old;
        while (qv_dir_next(&walk, nullptr, app->m_strMapFolder, &entry) == QV_OK && walk != nullptr) old.push_back(in_folder(entry.name));
        qv_dir_close(&walk);
        for (const std::string &path : old) qv_unlink(path.c_str());
    }
    // The view made exactly width x height inside.
    void size_view(int width, int height) {
        CRect outer, client;
        display().GetWindowRect(&outer);
        map()->ScreenToClient(&outer);
        display().GetClientRect(&client);
        // MoveWindow takes the outer size in the parent's coordinates, so the rectangle is
        // converted first and the frame's thickness is added to the wanted inside. With an outer
        // width of 304 around 300 inside, asking for 400 gives an outer width of 404.
        display().MoveWindow(outer.left, outer.top, width + outer.Width() - client.Width(),
                             height + outer.Height() - client.Height());
    }
    // The view made width x height inside, and the map loaded again into it.
    void view_map(const char *name, int width, int height) {
        size_view(width, height);
        map()->FillMapList();
        map()->SelectMapByName(name);
    }
    // Shows the panel and waits for the end of its wait.
    void show_map_panel() {
        page()->ShowMapPanel(true);
        // The end of the wait is handled on this thread, so messages must be pumped here; a plain
        // sleep would leave the panel waiting.
        ASSERT_TRUE(pump_until([&] { return !map()->IsWaiting(); }));
    }
    QV_ZoneMapLink stored_link() const {
        QV_ZoneMapLink link{};
        qv_zone_get_map_link(qv_config_get_at_zone(config(), 1, 0), &link);
        return link;
    }
    void mouse(UINT message, int x, int y, UINT flags = 0) { UiUserMouse(&display(), message, CPoint(x, y), flags); }
};

// ---- geometry ----

TEST(SceneMapFit, OneScaleAndTheFillFactorsKeepTheAspect) {
    // One scale serves both axes, the smaller of cw / w and ch / h. The fill factor tells how many
    // times the scaled picture fits into the view along its axis: 800x400 in 400x400 gives scale
    // 0.5, a picture of 400x200 and fillY 400 / 200 = 2. A zero width gives scale 0 and factors of
    // 1 instead of a division by zero.
    struct Case {
        int w, h, cw, ch;
        float scale, fillX, fillY;
    } cases[] = {
        {800, 400, 400, 400, 0.5f, 1.0f, 2.0f},
        {300, 600, 400, 400, 400.0f / 600.0f, 2.0f, 1.0f},
        {800, 400, 400, 200, 0.5f, 1.0f, 1.0f},
        {0, 400, 400, 400, 0.0f, 1.0f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch);
        const QV_MapFit fit = qv_map_fit(c.w, c.h, c.cw, c.ch);
        EXPECT_FLOAT_EQ(fit.scaleX, c.scale);
        EXPECT_FLOAT_EQ(fit.scaleY, c.scale);
        EXPECT_FLOAT_EQ(fit.fillX, c.fillX);
        EXPECT_FLOAT_EQ(fit.fillY, c.fillY);
    }
}

TEST_F(SceneMap, LandscapeMapDragsAndMovesStayOnTheMap) {
    // A square icon whose left edge is at map x 3.
    load_with_zone({{3, 100}, {50, 100}, {50, 150}, {3, 150}, {3, 100}});
    write_jpeg(in_folder("plan.jpg"), 800, 400);
    show_map_panel();
    view_map("plan.jpg", 400, 400);
    ASSERT_EQ(str(map()->GetSelectedMapName()), std::string("plan.jpg"));
    EXPECT_FLOAT_EQ(display().GetMapScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(display().GetMapScaleY(), 0.5f);
    EXPECT_FLOAT_EQ(display().GetFillFactorX(), 1.0f);
    EXPECT_FLOAT_EQ(display().GetFillFactorY(), 2.0f);
    EXPECT_TRUE(same(display().WindowToMap(CPoint(200, 100)), 400, 200));
    // The map covers the upper half only: nothing is painted for the zones below y 200.
    EXPECT_TRUE(qv_scene::is_size(display().MapWindowExtent(), 400, 200));

    // Moved 10 map pixels left and 10 down: the left edge holds it, the vertical part applies.
    mouse(WM_LBUTTONDOWN, 12, 60, MK_LBUTTON);
    // At scale 0.5 the press at window (12, 60) is map (24, 120), inside the icon and away from
    // its corners, so it starts a move and not a vertex drag.
    ASSERT_TRUE(display().IsMovingZone());
    mouse(WM_MOUSEMOVE, 7, 65, MK_LBUTTON);
    // Nothing reaches the record before the release.
    EXPECT_EQ(stored_link().points[0].y, 100);
    mouse(WM_LBUTTONUP, 7, 65);
    QV_ZoneMapLink link = stored_link();
    // The pointer went 5 window pixels each way, 10 on the map. Going left by 10 would put the
    // edge at -7, and the horizontal part is dropped whole: x stays 3 and is not clamped to 0.
    // Vertically 100 becomes 110.
    EXPECT_EQ(link.points[0].x, 3);
    EXPECT_EQ(link.points[0].y, 110);
    EXPECT_EQ(link.points[1].x, 50);

    // Vertex 1 (window 25, 55) dragged past the right edge stays on it.
    mouse(WM_LBUTTONDOWN, 25, 55, MK_LBUTTON);
    ASSERT_TRUE(display().IsDraggingVertex());
    mouse(WM_MOUSEMOVE, 470, 55, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 470, 55);
    link = stored_link();
    // Window x 470 is map x 940, beyond the width of 800. Unlike the icon's move, a vertex drag is
    // clamped to the edge.
    EXPECT_EQ(link.points[1].x, 800);
    EXPECT_EQ(link.points[1].y, 110);
}

TEST_F(SceneMap, PortraitMapAndAPan) {
    load_with_zone();
    write_jpeg(in_folder("tall.jpg"), 400, 800);
    show_map_panel();
    view_map("tall.jpg", 400, 400);
    EXPECT_FLOAT_EQ(display().GetFillFactorX(), 2.0f);
    EXPECT_FLOAT_EQ(display().GetFillFactorY(), 1.0f);
    EXPECT_FLOAT_EQ(display().GetMapScaleX(), 0.5f);
    // Zoomed twice, a pan of 40 window pixels moves the map by 40 / 0.5 / 2 = 40 map pixels.
    display().ZoomIn(1);
    const CPoint before = display().GetScroll();
    // A move with the left button held starts the pan without a press before it, and this first
    // position is the reference for the next move.
    mouse(WM_MOUSEMOVE, 200, 200, MK_LBUTTON);
    ASSERT_TRUE(display().IsPanning());
    mouse(WM_MOUSEMOVE, 200, 160, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 200, 160);
    EXPECT_EQ(display().GetScroll().y, before.y + 40);
    EXPECT_FALSE(display().IsPanning());
}

TEST_F(SceneMap, BeforeAnyMapPressesDragsAndPansDoNothing) {
    load_with_zone();
    show_map_panel();
    ASSERT_EQ(list()->GetCount(), 0);
    EXPECT_EQ(link_text(), message(316));
    EXPECT_FALSE(item(IDC_MAP_LINK)->IsWindowEnabled());
    mouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, 10, 10, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, 0, 0, MK_LBUTTON);
    mouse(WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(display().IsPanning());
    EXPECT_FALSE(display().IsMovingZone());
    EXPECT_TRUE(same(display().GetScroll(), 0, 0));
}

TEST_F(SceneMap, AZoneOnAnotherMapIsNeitherDrawnNorHitAndRelinkingAsks) {
    load_with_zone({{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}}, "other.jpg");
    write_jpeg(in_folder("plan.jpg"), 800, 400);
    write_jpeg(in_folder("other.jpg"), 800, 400);
    show_map_panel();
    view_map("plan.jpg", 400, 400);
    ASSERT_EQ(str(map()->GetSelectedMapName()), std::string("plan.jpg"));
    // The square spans 100 to 200 on its map, 50 to 100 in the window, so (75, 75) would be its
    // middle if the zone belonged to the map shown.
    EXPECT_EQ(display().HitTestAll(CPoint(75, 75), nullptr), nsZone::kHitNone);
    EXPECT_EQ(link_text(), str(qv_app_message_index(314, {qv_arg_text("zoneName", page()->GetSelectedZoneShape()->GetLabel())})));
    // Cancel keeps the link; OK moves it into the visible part of this map.
    boxes->Clear();
    boxes->Answer(IDCANCEL);
    UiUserClick(item(IDC_MAP_LINK));
    ASSERT_EQ(boxes->Count(), 1u);
    // Both arguments carry the name zoneName, so their order alone tells them apart: the map
    // linked now, then the one selected.
    EXPECT_EQ(str(boxes->Calls()[0].text), str(qv_app_message_index(
                                          319, {qv_arg_text("zoneName", "other.jpg"), qv_arg_text("zoneName", "plan.jpg")})));
    EXPECT_EQ(std::string(stored_link().name), "other.jpg");
    boxes->Answer(IDOK);
    UiUserClick(item(IDC_MAP_LINK));
    const QV_ZoneMapLink link = stored_link();
    EXPECT_EQ(std::string(link.name), "plan.jpg");
    ASSERT_GT(link.count, 0);
    for (int i = 0; i < link.count; ++i) {
        EXPECT_TRUE(link.points[i].x >= 0 && link.points[i].x <= 800) << i;
        EXPECT_TRUE(link.points[i].y >= 0 && link.points[i].y <= 400) << i;
    }
    EXPECT_EQ(link_text(), str(qv_app_message_index(315, {qv_arg_text("zoneName", page()->GetSelectedZoneShape()->GetLabel())})));
    // The link button again removes it at once.
    UiUserClick(item(IDC_MAP_LINK));
    EXPECT_EQ(stored_link().count, 0);
}

// ---- the list and the pictures ----

TEST_F(SceneMap, ListTakesMapNamesInAnyCaseAndPrefersTheExactOne) {
    load_with_zone();
    // The first two names differ in case alone, which needs a file system that tells them apart.
    // Their swapped dimensions show which of the two was loaded.
    write_jpeg(in_folder("hall.jpg"), 64, 32);
    write_jpeg(in_folder("HALL.jpg"), 32, 64);
    write_jpeg(in_folder("A.JPG"), 16, 16);
    write_bmp(in_folder("floor.bmp"), 40, 20, 0, 0, 255);
    qv_file_write_all(in_folder("notes.txt").c_str(), "x", 1, 0600);
    show_map_panel();
    EXPECT_EQ(texts(list()), (std::vector<std::string>{"A.JPG", "floor.bmp", "hall.jpg", "HALL.jpg"}));
    map()->SelectMapByName("HALL.jpg");
    EXPECT_EQ(str(map()->GetSelectedMapName()), std::string("HALL.jpg"));
    EXPECT_TRUE(qv_scene::is_size(display().GetMapSize(), 32, 64));
    map()->SelectMapByName("hall.jpg");
    EXPECT_TRUE(qv_scene::is_size(display().GetMapSize(), 64, 32));
    // The 24-bit bitmap is shown (red at its middle).
    boxes->Clear();
    map()->SelectMapByName("FLOOR.BMP");
    EXPECT_EQ(str(map()->GetSelectedMapName()), std::string("floor.bmp"));
    EXPECT_TRUE(qv_scene::is_size(display().GetMapSize(), 40, 20));
    // The file stores blue, green, red and was written with 0, 0, 255, so reading pure red shows
    // that the bytes were put into the right order.
    EXPECT_EQ(display().GetRasterPixel(20, 10), RGB(255, 0, 0));
    EXPECT_EQ(boxes->Count(), 0u);
}

TEST_F(SceneMap, BrokenMapsGiveOneBoxAndPaintsNone) {
    load_with_zone();
    write_jpeg(in_folder("good.jpg"), 64, 32);
    // Starts with the marker bytes of a JPEG and goes on as plain text, so a look at the first
    // bytes would accept it while decoding fails.
    const std::string broken = "\xff\xd8\xff\xe0 not a picture";
    qv_file_write_all(in_folder("broken.jpg").c_str(), broken.data(), broken.size(), 0600);
    write_bmp(in_folder("indexed.bmp"), 8, 8, 1, 2, 3);
    show_map_panel();
    ASSERT_EQ(str(map()->GetSelectedMapName()), std::string("broken.jpg"));  // the first entry, loaded when shown
    struct Case {
        const char *name;
    } cases[] = {{"broken.jpg"}, {"corrupt.bmp"}};
    // A bitmap of 8 bits is refused as well (here: its bit count patched).
    std::string bytes;
    qv_file_read_all(in_folder("indexed.bmp").c_str(), false, 1 << 20, &bytes);
    // Byte 28 is the low byte of the bit count: 24 becomes 8 and the rest stays as it was. The
    // patched bytes go to a new file, which the list takes in at the next FillMapList.
    bytes[28] = 8;
    qv_file_write_all(in_folder("corrupt.bmp").c_str(), bytes.data(), bytes.size(), 0600);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        map()->SelectMapByName("good.jpg");
        ASSERT_TRUE(qv_scene::is_size(display().GetMapSize(), 64, 32));
        boxes->Clear();
        // The boxes are cleared before the refill, so the single box counted below covers the
        // refill and the selection together.
        map()->FillMapList();
        map()->SelectMapByName(c.name);
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(str(boxes->Calls()[0].text),
                  str(qv_app_message_index(318, {qv_arg_text("imagePath", in_folder(c.name).c_str())})));
        // The previous picture stays, and repaints neither decode nor ask again.
        EXPECT_TRUE(qv_scene::is_size(display().GetMapSize(), 64, 32));
        // Taken after the failed load. Ten repaints and channel updates must leave the count
        // alone, or a broken file would be decoded again, and its box shown, at each paint.
        const long long decodes = display().GetDecodeCount();
        for (int i = 0; i < 10; ++i) {
            display().Repaint();
            page()->UpdateChannel();
        }
        pump_for(20);
        EXPECT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(display().GetDecodeCount(), decodes);
    }
}

TEST_F(SceneMap, UnreadableFolderKeepsTheList) {
    load_with_zone();
    write_jpeg(in_folder("plan.jpg"), 64, 32);
    show_map_panel();
    ASSERT_EQ(list()->GetCount(), 1);
    // The folder replaced by a plain file.
    const std::string saved = folder() + ".saved";
    ASSERT_EQ(std::rename(folder().c_str(), saved.c_str()), 0);
    // A plain file at the folder's path makes the listing fail even for a user whom permission
    // bits would not stop.
    ASSERT_EQ(qv_file_write_all(folder().c_str(), "x", 1, 0600), 0);
    boxes->Clear();
    map()->FillMapList();
    ASSERT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(str(boxes->Calls()[0].text), str(qv_app_message_index(312, {qv_arg_text("mapFileDir", folder().c_str())})));
    EXPECT_EQ(list()->GetCount(), 1);
    // The file goes first, since a directory cannot be renamed over a plain file. The folder must
    // be put back because it outlives the test.
    qv_unlink(folder().c_str());
    std::rename(saved.c_str(), folder().c_str());
}

TEST_F(SceneMap, UploadRefillsTheListAndLoadsTheEntryEvenOverTheShownMap) {
    load_with_zone();
    write_jpeg(in_folder("plan.jpg"), 64, 32);
    server.route("/addMap.xml", qvtest::Route::answering([](const qvtest::LoggedRequest &) {
                     return qvtest::HttpReply::xml("<?xml version=\"1.0\"?><Result>OK</Result>");
                 }));
    show_map_panel();
    ASSERT_EQ(str(map()->GetSelectedMapName()), std::string("plan.jpg"));
    const std::string source = folder() + ".upload";
    ASSERT_EQ(qv_mkdirhier(source.c_str()), QV_OK);
    // The widths differ from the 64 of the first plan.jpg, so the size check shows that the
    // uploaded picture was loaded, even where its name was already listed.
    struct Case {
        const char *name;
        int width;
    } cases[] = {{"new.jpg", 48}, {"plan.jpg", 96}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = source + "/" + c.name;
        write_jpeg(path, c.width, 24);
        const UiFileDialogHook before = UiSetFileDialogHook([&](CFileDialog &dialog) -> INT_PTR {
            dialog.SetPathName(path.c_str());
            return IDOK;
        });
        server.clearLog();
        UiUserClick(item(IDC_MAP_UPLOAD));
        // The hook refers to path, which lives for one round, so the earlier hook is put back
        // before the round ends.
        UiSetFileDialogHook(before);
        EXPECT_EQ(server.requestCount("/addMap.xml"), 1u);
        EXPECT_EQ(str(map()->GetSelectedMapName()), std::string(c.name));
        EXPECT_TRUE(qv_scene::is_size(display().GetMapSize(), c.width, 24));
    }
    EXPECT_EQ(texts(list()), (std::vector<std::string>{"new.jpg", "plan.jpg"}));
}

TEST_F(SceneMap, ModifierClicksAskThePageToZoom) {
    load_with_zone();
    write_jpeg(in_folder("plan.jpg"), 800, 400);
    show_map_panel();
    CZoneDisplay &zoneView = zones()->GetDisplay();
    const float zoom = zoneView.GetZoomX();
    // Plain releases must not zoom. Shift with the left button raises the zone view's zoom by 1,
    // and Ctrl with the right button lowers it again. The release is what counts: no press is
    // sent.
    mouse(WM_LBUTTONUP, 300, 300, 0);
    mouse(WM_RBUTTONUP, 300, 300, 0);
    EXPECT_FLOAT_EQ(zoneView.GetZoomX(), zoom);
    mouse(WM_LBUTTONUP, 300, 300, MK_SHIFT);
    EXPECT_FLOAT_EQ(zoneView.GetZoomX(), zoom + 1);
    mouse(WM_RBUTTONUP, 300, 300, MK_CONTROL);
    EXPECT_FLOAT_EQ(zoneView.GetZoomX(), zoom);
}

// ---- the download wait ----

TEST_F(SceneMap, TheWaitHidesTheListAndEndsOnTheGuiThread) {
    load_with_zone();
    write_jpeg(in_folder("plan.jpg"), 64, 32);
    // Keeping the event unsignalled holds the wait open until the test sets it. This has to come
    // before the showing, which starts the waiter.
    app->m_hMapDownloadEvent.ResetEvent();
    page()->ShowMapPanel(true);
    EXPECT_TRUE(map()->IsWaiting());
    EXPECT_TRUE((item(IDC_MAP_WAIT)->GetStyle() & WS_VISIBLE) != 0);
    EXPECT_FALSE((item(IDC_MAP_LIST)->GetStyle() & WS_VISIBLE) != 0);
    EXPECT_FALSE(item(IDC_MAP_UPLOAD)->IsWindowEnabled());
    // Filled while the wait runs.
    EXPECT_EQ(list()->GetCount(), 1);
    // A second showing starts no second waiter.
    page()->ShowMapPanel(false);
    page()->ShowMapPanel(true);
    EXPECT_EQ(map()->GetWaitsStarted(), 1);
    // Cancel keeps waiting; OK sets the cancel event.
    boxes->Clear();
    boxes->Answer(IDCANCEL);
    UiUserClick(item(IDC_MAP_WAIT));
    EXPECT_EQ(boxes->Count(), 1u);
    pump_for(50);
    EXPECT_TRUE(map()->IsWaiting());
    EXPECT_FALSE(app->m_hMapCancelEvent.IsSignaled());
    // The downloads end: on a locked page the panel stays disabled, the list is not filled again.
    write_jpeg(in_folder("later.jpg"), 64, 32);
    // Locked before the event is set, so that the wait ends on a locked page and must not enable
    // the controls by itself.
    page()->LockSettings(true);
    app->m_hMapDownloadEvent.SetEvent();
    ASSERT_TRUE(pump_until([&] { return !map()->IsWaiting(); }));
    EXPECT_TRUE((item(IDC_MAP_LIST)->GetStyle() & WS_VISIBLE) != 0);
    EXPECT_FALSE((item(IDC_MAP_WAIT)->GetStyle() & WS_VISIBLE) != 0);
    EXPECT_FALSE(item(IDC_MAP_UPLOAD)->IsWindowEnabled());
    EXPECT_FALSE(item(IDC_MAP_LINK)->IsWindowEnabled());
    // later.jpg is in the folder by now, so a refill would give 2.
    EXPECT_EQ(list()->GetCount(), 1);
    page()->LockSettings(false);
    EXPECT_TRUE(item(IDC_MAP_UPLOAD)->IsWindowEnabled());

    // A new wait, ended by OK on the cancel question.
    app->m_hMapDownloadEvent.ResetEvent();
    page()->ShowMapPanel(false);
    page()->ShowMapPanel(true);
    ASSERT_TRUE(map()->IsWaiting());
    EXPECT_FALSE(app->m_hMapCancelEvent.IsSignaled());
    boxes->Answer(IDOK);
    UiUserClick(item(IDC_MAP_WAIT));
    EXPECT_TRUE(app->m_hMapCancelEvent.IsSignaled());
    // The download event is still unsignalled, so it is the cancel event that ends this wait.
    ASSERT_TRUE(pump_until([&] { return !map()->IsWaiting(); }));
    EXPECT_EQ(map()->GetWaitsStarted(), 2);
}

TEST_F(SceneMap, DestroyingThePanelWhileItWaitsReturnsAtOnce) {
    load_with_zone();
    app->m_hMapDownloadEvent.ResetEvent();
    page()->ShowMapPanel(true);
    ASSERT_TRUE(map()->IsWaiting());
    // The window closes with its page: the waiter is cancelled and joined.
    close_window();
    // The download event was not set, so the waiter can end by the cancel event alone. The panel
    // has gone with its window, which is why the app's event is read here and not the panel's
    // state.
    EXPECT_TRUE(app->m_hMapCancelEvent.IsSignaled());
}

}  // namespace
