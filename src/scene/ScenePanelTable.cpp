// The panels of the scene setup page, in creation order: scene objects, zones, tamper, performance
// (these four on the page's tab control), event list, site map, tamper detail (on the page). They are
// destroyed as zones, performance, scene objects, event list, site map, tamper, tamper detail.
#include "scene/ScenePanels.h"

#include "scene/ChanPerfDlg.h"
#include "scene/SceneObjectDialog.h"
#include "scene/SettingEventsDlg.h"
#include "scene/TamperDlg.h"
#include "scene/TamperEditDlg.h"
#include "scene/ZoneDialog.h"
#include "scene/ZoneMapDialog.h"

namespace {

constexpr CScenePanelRow kPanelTable[] = {
    {QV_PANEL_SCENE_OBJECTS, IDD_SCENE_OBJECTS, true, 0, "KTRGU011a", 75, qv_make_panel<CSceneObjectDialog>, 2},
    {QV_PANEL_ZONES, IDD_ZONES, true, 1, "KTRGU011b", 76, qv_make_panel<CZoneDialog>, 0},
    {QV_PANEL_TAMPER, IDD_TAMPER, true, -1, nullptr, 79, qv_make_panel<CTamperDlg>, 5},
    {QV_PANEL_PERFORMANCE, IDD_PERFORMANCE, true, -1, nullptr, 77, qv_make_panel<CChanPerfDlg>, 1},
    {QV_PANEL_EVENTS, IDD_SETTING_EVENTS, false, -1, nullptr, 80, qv_make_panel<CSettingEventsDlg>, 3},
    {QV_PANEL_MAP, IDD_ZONE_MAP, false, -1, nullptr, 78, qv_make_panel<CZoneMapDialog>, 4},
    {QV_PANEL_TAMPER_DETAIL, IDD_TAMPER_DETAIL, false, -1, nullptr, 86, qv_make_panel<CTamperEditDlg>, 6},
};

constexpr bool rows_valid() {
    for (size_t i = 0; i < std::size(kPanelTable); ++i)
        for (size_t j = 0; j < i; ++j)
            if (kPanelTable[j].kind == kPanelTable[i].kind || kPanelTable[j].dialogId == kPanelTable[i].dialogId ||
                kPanelTable[j].destroyRank == kPanelTable[i].destroyRank)
                return false;
    return true;
}
static_assert(rows_valid(), "panel kinds, dialogs and destroy ranks are unique");

}  // namespace

std::span<const CScenePanelRow> qv_scene_panel_table() { return kPanelTable; }
