#pragma once
// The site map panel: in the scene setup page's lower frame instead of the event list while the zones
// panel's map check is set. It lists the map pictures of the local map folder, shows the chosen one in
// the map view, links the selected zone to it (an icon placed in the visible part) or removes the link,
// uploads a new map picture, and waits, with a cancel button, for the map downloads of the connection.
// GUI thread only; the wait runs on one worker that touches no window and posts its end.

#include <atomic>
#include <memory>

#include "app/AppPageDlg.h"
#include "runtime/QVThread.h"
#include "scene/MapDisplay.h"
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
// Posted by the wait worker when the downloads ended or the wait was cancelled.
inline constexpr UINT WM_END_MAP_WAIT = WM_APP + 130;

class CZoneMapDialog : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_MAP;

    CZoneMapDialog(CAppPageContext *context, CSettingDlg *owner);
    ~CZoneMapDialog() override;

    void EnablePanel(bool enable);
    // Selects the first map when none is, and sets the link button.
    void RefreshLink(bool enable);
    // The selected zone's map, selected; the selected zone's shape, or null.
    nsZone::CZone *ShowSelectedZoneMap();
    // An entry equal to the name (exactly, else ignoring case) selected and loaded; see the .cpp.
    void SelectMapByName(const char *name);
    CString GetSelectedMapName() const;
    // The folder and the name joined; "" without the page or the application.
    CString GetMapPath(const char *name) const;
    void RepaintDisplay();
    void UpdateLinkButton();
    // The map pictures of the folder into the list (box 312, list kept, when it cannot be read).
    void FillMapList();
    void LinkZoneToMap(nsZone::CZone *shape);
    void UnlinkZoneFromMap(nsZone::CZone *shape);
    void ZoomIn();
    void ZoomOut();
    void EnableZoomOut();
    void UpdateMapLinkage(nsZone::CZone *shape);
    void UpdateScrollBars();

    CMapDisplay &GetDisplay() { return m_display; }
    bool IsWaiting() const { return m_bWaiting; }
    // Wait workers started so far (tests).
    int GetWaitsStarted() const { return m_nWaitsStarted; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void OnShowWindow(BOOL show, UINT status) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnHScroll(UINT code, UINT pos, CWnd *bar) override;
    void OnVScroll(UINT code, UINT pos, CWnd *bar) override;
    void DoLockPage() override;
    void DoReleasePage() override;

    void OnSelchangeMap();
    void OnLink();
    void OnUpload();
    void OnCancelWait();
    void OnZoomInButton();
    void OnZoomOutButton();
    LRESULT OnDisplayZoomed(WPARAM wParam, LPARAM lParam);
    LRESULT OnDisplayScrolled(WPARAM wParam, LPARAM lParam);
    LRESULT OnEndMapWait(WPARAM wParam, LPARAM lParam);
    void StartMapWait();
    void EndMapWait();
    // Ends the wait worker (cancelling its wait) and joins it.
    void StopMapWait();
    void ScrollRequest(CScrollBar *bar, UINT code, UINT pos);
    void ScrollDisplayToBars();
    void RedrawPanel();
    // The page's enable state (its lock).
    bool PageEnabled() const;

    CButton m_buttonLink;
    CMapDisplay m_display;
    CComboBox m_comboMaps;
    CScrollBar m_barVertical;
    CScrollBar m_barHorizontal;
    CSettingDlg *m_pOwner;

    struct MapWait {
        QV_Thread thread;
        CKelvaraApp *app;
        HWND panel;
    };
    static unsigned RunMapWait(void *argument);
    std::unique_ptr<MapWait> m_pWait;
    bool m_bWaiting = false;
    int m_nWaitsStarted = 0;
};
