#pragma once
// The site map panel: in the scene setup page's lower frame instead of the event list while the zones
// panel's map check is set. It lists the map pictures of the local map folder, shows the chosen one,
// and links the selected zone to it. (The map view and its editing come with the site map work; here
// the list, the link button and the calls the page makes.) GUI thread only.

#include "app/AppPageDlg.h"
#include "scene/ImageDisplay.h"
#include "scene/ScenePanels.h"

class CSettingDlg;
namespace nsZone {
class CZone;
}

// The controls of dialog 249.
inline constexpr UINT IDC_MAP_LABEL = 1527;
inline constexpr UINT IDC_MAP_LIST = 1058;
inline constexpr UINT IDC_MAP_UPLOAD = 1522;
inline constexpr UINT IDC_MAP_WAIT = 1531;
inline constexpr UINT IDC_MAP_LINK = 1528;
inline constexpr UINT IDC_MAP_ZOOM_IN = 1005;
inline constexpr UINT IDC_MAP_ZOOM_OUT = 1505;
inline constexpr UINT IDC_MAP_DISPLAY = 1529;
inline constexpr UINT IDC_MAP_VSCROLL = 1506;
inline constexpr UINT IDC_MAP_HSCROLL = 1507;

class CZoneMapDialog : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_MAP;

    CZoneMapDialog(CAppPageContext *context, CSettingDlg *owner);
    ~CZoneMapDialog() override = default;

    void EnablePanel(bool enable);
    // Selects the first map when none is, and sets the link button.
    void RefreshLink(bool enable);
    // The selected zone's map, selected; the selected zone's shape, or null.
    nsZone::CZone *ShowSelectedZoneMap();
    void SelectMapByName(const char *name);
    CString GetSelectedMapName() const;
    // The folder and the name joined; "" without the page or the application.
    CString GetMapPath(const char *name) const;
    void RepaintDisplay();
    void UpdateLinkButton();

protected:
    BOOL OnInitDialog() override;
    void DoLockPage() override;
    void DoReleasePage() override;

    CSettingDlg *m_pOwner;
    CButton m_buttonLink;
    CZoomableDisplay m_display;
    CComboBox m_comboMaps;
};
