#pragma once
// The zones panel: the zones tab of the scene setup page. It shows the current camera's picture in a
// zone display with scroll bars and zoom buttons, lists the channel's zones (it owns their shapes, one
// per list entry), adds zones of a chosen type, deletes the selected one, marks it as lying on the
// ground, filters which zones are drawn by category, switches the page's lower frame to the site map,
// and starts a new event for the selected zone. GUI thread only.

#include <memory>
#include <vector>

#include "app/AppPageDlg.h"
#include "scene/MouseComboBox.h"
#include "scene/ScenePanels.h"
#include "scene/ZoneDisplay.h"

class CSettingDlg;
class CZoneType;
struct _qv_Zone;
namespace nsZone {
class CZone;
}

// The controls of dialog 171.
inline constexpr UINT IDC_ZONE_ADD_TYPE = 1075;
inline constexpr UINT IDC_ZONE_LIST = 1074;
inline constexpr UINT IDC_ZONE_LIST_LABEL = 1329;
inline constexpr UINT IDC_ZONE_DELETE = 1007;
inline constexpr UINT IDC_ZONE_GROUND = 1230;
inline constexpr UINT IDC_ZONE_ADD_EVENT = 11038;
inline constexpr UINT IDC_ZONE_FILTER_LABEL = 1330;
inline constexpr UINT IDC_ZONE_FILTER = 1151;
inline constexpr UINT IDC_ZONE_MAP_MODE = 1525;
inline constexpr UINT IDC_ZONE_ZOOM_IN = 1005;
inline constexpr UINT IDC_ZONE_ZOOM_OUT = 1505;
inline constexpr UINT IDC_ZONE_DISPLAY = 1048;
inline constexpr UINT IDC_ZONE_VSCROLL = 1506;
inline constexpr UINT IDC_ZONE_HSCROLL = 1507;
// The zoom buttons' icons.
inline constexpr UINT IDI_ZOOM_IN = 225;
inline constexpr UINT IDI_ZOOM_OUT = 226;

class CZoneDialog : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_ZONES;

    // One entry of the display filter: its catalogue message, its category mask, and whether the
    // product's types made it present.
    struct FilterEntry {
        QV_GuiMessage message;
        int mask;
    };

    CZoneDialog(CAppPageContext *context, CSettingDlg *owner);
    ~CZoneDialog() override;

    // ---- the page's calls ----
    // Stores the channel's product (-1: any), empties the zone list, rebuilds the type lists, resets
    // the zoom and shows the map check when the server maps zones.
    void SetProduct(int productType);
    // A shape for the core zone (or, without one, a new zone of the type's default shape in the visible
    // part of the picture) appended to the list; its list index, or -1.
    int AddZoneShape(CZoneType *type, _qv_Zone *zone);
    // Selects the entry (-1: none), adjusting the filter to show its shape when asked; the index or -1.
    int SelectZoneIndex(int index, bool adjustFilter);
    void SelectZoneShape(nsZone::CZone *shape);
    // Deletes the entry and its shape; the entry at the same index (or the new last one) is selected.
    void RemoveZoneShapeAt(int index);
    // Empties the zone list, deleting the shapes.
    void ClearZoneList();
    int GetSelectedZoneIndex() const;
    nsZone::CZone *GetSelectedShape() const;
    bool IsSelectedShape(const nsZone::CZone *shape) const;
    nsZone::CZone *FindShapeForZone(const _qv_Zone *zone) const;
    // The filter's category mask; 0 without a selection.
    int GetFilter() const;
    bool IsMapMode() const { return m_bMapMode != 0; }
    // A new list of the shapes in list order (entries without a shape left out).
    std::vector<nsZone::CZone *> BuildShapeList() const;
    // The picture (or none) in the display.
    void ShowImage(const QV_Image *picture);
    void EnablePanel(bool enable);
    void ZoomIn();
    void ZoomOut();
    // Sizes the display and its scroll bars for a picture of that size.
    void SetImageSize(int width, int height);
    CSize GetDisplaySize() const { return m_display.GetDisplaySize(); }
    void RepaintDisplay();
    CZoneDisplay &GetDisplay() { return m_display; }

    bool HasPicture() const { return m_bHasPicture; }
    bool IsUnlocked() const { return m_bUnlocked; }
    // The mask of the "Selected zone" entry's index (-1 before the lists are built).
    int GetSelectedZoneFilterIndex() const { return m_nSelectedZoneFilter; }
    // The sixteen filter entries in their order.
    static const FilterEntry kFilterEntries[16];
    // Core types offered by the add-type list, in their order.
    static const int kAddTypeOrder[26];

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void DoDataExchange(CDataExchange *dx) override;
    BOOL PreTranslateMessage(MSG *msg) override;
    void DoLockPage() override;
    void DoReleasePage() override;
    void OnHScroll(UINT code, UINT pos, CWnd *bar) override;
    void OnVScroll(UINT code, UINT pos, CWnd *bar) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

    void OnSelchangeAddType();
    void OnSelchangeZoneList();
    void OnSelchangeFilter();
    void OnDeleteZone();
    void OnGround();
    void OnAddEvent();
    void OnMapMode();
    void OnZoomInButton();
    void OnZoomOutButton();
    void OnUpdateDelete(CCmdUI *ui);
    LRESULT OnDisplayZoomed(WPARAM wParam, LPARAM lParam);
    LRESULT OnDisplayScrolled(WPARAM wParam, LPARAM lParam);

    // Rebuilds the add-type and filter lists for the product.
    void FillTypeLists();
    // Selects "Selected zone" when the filter does not show the shape.
    void AdjustFilterFor(const nsZone::CZone *shape);
    void UpdateGroundCheck();
    void UpdateScrollBars();
    void PlaceScrollBars();
    void ScrollRequest(CScrollBar *bar, UINT code, UINT pos);
    // The display takes the bars' positions.
    void ScrollDisplayToBars();
    void UpdateCommandState();

    int m_bGround = 0;
    int m_bMapMode = 0;
    CSettingDlg *m_pOwner;
    bool m_bHasPicture = false;
    bool m_bUnlocked = true;
    int m_nSelectedZoneFilter = -1;
    int m_nRememberedFilter = -10;
    int m_nProductType = -1;

    CMouseComboBox m_comboAddType;
    CComboBox m_comboZones;
    CMouseComboBox m_comboFilter;
    CZoneDisplay m_display;
    CScrollBar m_barVertical;
    CScrollBar m_barHorizontal;
    // The shapes, one per zone list entry (null for an entry of a zone without shape).
    std::vector<std::unique_ptr<nsZone::CZone>> m_shapes;
};
