#pragma once
// Shared by the zone tests: owned core zones, a zone-type list of the server's kind with every zone kind,
// the profile values of the zone colours cleared, and a small scene setup page over a real
// configuration record that answers the zone display's calls as the zones panel will.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "config/Config.h"
#include "config/ConfigChange.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigStream.h"
#include "domain/ZoneBase.h"
#include "domain/ZoneType.h"
#include "runtime/QVProfile.h"
#include "scene/DrawingUtilities.h"
#include "scene/GuiZoneType.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneDisplay.h"
#include "scene/ZoneShapes.h"

namespace zonetest {

// Core zone types of the tests: one of each kind (the built-in table has no bi-direction type, so the
// server list of these tests makes the stop-sign type 4 one).
enum : int {
    kRectangle = 1,      // restricted
    kDirection = 3,      // direction
    kUturn = 5,          // U-turn
    kBidirection = 4,    // stop-sign
    kLine = 16,          // trespass
    kMultiSegment = 30,  // counting line
    kSterile = 33,       // sterile
    kExclusion = 6,      // rectangle, hatched
    kObjectBlock = 14,   // rectangle, hatched
};

// An owned core zone.
class Zone {
public:
    Zone(QV_ZoneType type, const std::vector<POINT> &points, int id) {
        std::vector<int> xs, ys;
        for (const POINT &p : points) xs.push_back(p.x), ys.push_back(p.y);
        status = qv_zone_init(&zone, type, id, xs.data(), ys.data(), static_cast<int>(points.size()));
    }
    ~Zone() {
        if (zone != nullptr) qv_zone_finish(&zone);
    }
    Zone(const Zone &) = delete;
    Zone &operator=(const Zone &) = delete;
    QV_Zone *get() const { return zone; }
    QV_Zone *zone = nullptr;
    QV_Status status = QV_OK;
};

inline std::vector<POINT> pointsOf(const QV_Zone *zone) {
    std::vector<POINT> out;
    for (int i = 0; i < qv_zone_get_num_points(zone); ++i) {
        POINT p{};
        qv_zone_get_point(zone, i, &p.x, &p.y);
        out.push_back(p);
    }
    return out;
}

inline bool samePoints(const std::vector<POINT> &a, const std::vector<POINT> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

inline std::string text(const std::vector<POINT> &points) {
    std::string out;
    for (const POINT &p : points) out += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return out;
}

// The server's zone list of the tests for the life of the object: the built-in types plus 4 with the
// bi-direction attribute (named "Stop sign").
class ServerZoneTypes {
public:
    ServerZoneTypes() {
        std::vector<QV_ZoneTypeEntry> entries;
        for (int i = 0; i < qv_zone_type_get_count(); ++i) {
            const QV_ZoneType type = qv_zone_type_get_type_at(i);
            names_.push_back(qv_zone_type_get_name(type, 1) != nullptr ? qv_zone_type_get_name(type, 1) : "");
            entries.push_back({type, nullptr, "", qv_zone_type_get_num_points(type), qv_zone_type_allow_img_plane(type),
                               qv_zone_type_allow_ground(type), qv_zone_type_get_attributes(type)});
        }
        for (size_t i = 0; i < entries.size(); ++i) entries[i].name = names_[i].c_str();
        entries.push_back({kBidirection, "Stop sign", "", 4, 1, 1, QV_ZONE_ATTR_BIDIRECTION});
        ok = qv_zone_type_list_refill(static_cast<int>(entries.size()), QV_ZONE_BUILTIN_LAST_UNUSED, entries.data(),
                                      static_cast<int>(entries.size())) == QV_OK;
    }
    ~ServerZoneTypes() { qv_zone_type_list_restore_builtin(); }
    ServerZoneTypes(const ServerZoneTypes &) = delete;
    ServerZoneTypes &operator=(const ServerZoneTypes &) = delete;
    bool ok = false;

private:
    std::vector<std::string> names_;
};

// Deletes the zone colour values of every named type and the three widths; reloads the widths.
inline void clearZoneProfile() {
    using namespace nsDrawingUtilities;
    const char *sections[] = {strPROFILE_ZONELINECOLOR, strPROFILE_ZONESELECTEDCOLOR, strPROFILE_ZONEDESELECTEDCOLOR,
                              strPROFILE_ZONEBRUSHCOLOR, strPROFILE_ZONEBRUSHSTYLE};
    for (const QV_GuiZoneTypeRow &row : qv_gui_zone_type_rows()) {
        const char *name = qv_zone_type_get_name(row.coreType, 1);
        if (name == nullptr || name[0] == '\0') continue;
        for (const char *section : sections) qv_profile_delete_value_at(strPROFILE, section, name);
    }
    for (const char *key : {strKEY_PENWIDTHFOREGROUND, strKEY_PENWIDTHBACKGROUND, strKEY_HANDLEWIDTH})
        qv_profile_delete_value_at(strPROFILE, strPROFILE_ZONESTYLES, key);
    CDraw::LoadSettings();
}

// The scene setup page of the zone tests: channel 11 of a configuration record with the zones it is
// given, their shapes in list order, a selection and a category filter as the zones panel keeps them.
// It counts what the display asks of it.
class ZoneOwner : public CSettingDlg {
public:
    static constexpr int kChannel = 11;

    ZoneOwner() : CSettingDlg(nullptr) {
        if (qv_config_init(&config, 0, 0) == QV_OK && qv_config_add_videostream(config, 1, 1, 0, "test", 0) == QV_OK &&
            qv_config_add_channel(config, 1, kChannel, 0, "test", 0) == QV_OK)
            ready = true;
    }
    ~ZoneOwner() override {
        shapes.clear();
        if (config != nullptr) qv_config_finish(&config);
    }

    // Adds a zone to the channel and its shape to the list; the shape, or null.
    nsZone::CZone *addZone(QV_ZoneType type, const std::vector<POINT> &points, int id) {
        Zone zone(type, points, id);
        if (zone.status != QV_OK || qv_config_add_zone(config, kChannel, zone.get()) != QV_OK) return nullptr;
        std::unique_ptr<nsZone::CZone> shape = nsZone::CreateZoneShape(FindZoneType(type), FindZoneById(id));
        if (!shape) return nullptr;
        shapes.push_back(std::move(shape));
        return shapes.back().get();
    }
    _qv_Zone *zone(int id) { return FindZoneById(id); }
    int restartNeeded() const { return qv_config_get_channel_change_restartNeeded(config, kChannel); }

    std::vector<nsZone::CZone *> GetZoneShapes() override {
        ++shapeLists;
        std::vector<nsZone::CZone *> out;
        for (const auto &shape : shapes) out.push_back(shape.get());
        return out;
    }
    bool IsZoneVisible(nsZone::CZone *shape, bool *isSelected) override {
        const bool mine = shape != nullptr && shape == selected;
        if (isSelected != nullptr) *isSelected = mine;
        if (shape == nullptr || shape->GetZoneType() == nullptr) return false;
        return (shape->GetZoneType()->m_nCategory & filter) != 0 || ((filter & 1) != 0 && mine);
    }
    int GetNumZones() override { return qv_config_get_num_zones(config, kChannel); }
    _qv_Zone *GetZoneAt(int index) override { return qv_config_get_at_zone(config, kChannel, index); }
    _qv_Zone *FindZoneById(int zoneId) override {
        for (int i = 0; i < GetNumZones(); ++i)
            if (_qv_Zone *z = GetZoneAt(i); z != nullptr && qv_zone_get_id(z) == zoneId) return z;
        return nullptr;
    }
    _qv_Zone *GetSelectedZone() override { return selected != nullptr ? FindZoneById(selected->GetZoneId()) : nullptr; }
    nsZone::CZone *GetSelectedZoneShape() override { return selected; }
    void SelectZoneShape(nsZone::CZone *shape) override {
        selected = shape;
        ++selects;
    }
    void SetChannelModified(int restartKind) override {
        ++modified;
        qv_config_set_chan_modified(config, kChannel, restartKind);
    }
    void UpdateChannel() override { ++updates; }

    _qv_config *config = nullptr;
    bool ready = false;
    std::vector<std::unique_ptr<nsZone::CZone>> shapes;
    nsZone::CZone *selected = nullptr;
    int filter = -1;  // "All zones"
    int selects = 0, modified = 0, updates = 0, zoomIns = 0, zoomOuts = 0, shapeLists = 0;

protected:
    BOOL OnInitDialog() override { return CDialog::OnInitDialog(); }
    LRESULT OnZoomInRequest(WPARAM, LPARAM) override { return ++zoomIns, 0; }
    LRESULT OnZoomOutRequest(WPARAM, LPARAM) override { return ++zoomOuts, 0; }
};

// The zone display on the owner's 320 x 240 picture control, the gradient picture drawn, the zone
// types of the server list with their defaults.
class ZoneDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(types.ok);
        clearZoneProfile();
        FreeZoneTypes();
        InitZoneTypes(true);
        ASSERT_TRUE(owner.ready);
        ASSERT_TRUE(owner.Create(scenetest::hostTemplate()));
        ASSERT_TRUE(view.SubclassDlgItem(scenetest::IDC_SCENE_VIEW, &owner));
        owner.ShowWindow(SW_SHOW);
        UiPumpFor(20);
        view.InitDisplay();
        view.SetOwner(&owner);
        scenetest::Picture picture(320, 240, QV_COLOR_MODEL_BGR);
        ASSERT_TRUE(picture.ok());
        scenetest::fillGradient(picture.get());
        ASSERT_TRUE(view.DrawQVImage(picture.get(), 0, 0, false));
    }
    void TearDown() override {
        if (CWnd::GetCapture() != nullptr) ReleaseCapture();
        owner.DestroyWindow();
        FreeZoneTypes();
    }
    void mouse(UINT message, CPoint point, UINT flags = 0) { UiUserMouse(&view, message, point, flags); }
    // A left press, one move and a release.
    void drag(CPoint from, CPoint to) {
        mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
        mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
        mouse(WM_LBUTTONUP, to, 0);
    }

    ServerZoneTypes types;
    ZoneOwner owner;
    CZoneDisplay view;
};

}  // namespace zonetest
