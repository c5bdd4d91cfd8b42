#pragma once
// The zone colours dialog: the colours and brush style of every GUI zone type and the pen and handle
// widths of all zones, with a selected and an unselected preview. Edits act at once on the live rows
// of the zone-type table; OK writes them to the profile store, Cancel reads the store back. Modal, GUI
// thread only.

#include "scene/GuiZoneType.h"
#include "ui/Ui.h"

// Dialog 217 and its controls.
inline constexpr UINT IDD_ZONE_COLORS = 217;
inline constexpr UINT IDC_ZONECOLORS_TYPES = 11001;
inline constexpr UINT IDC_ZONECOLORS_HATCH = 1151;
inline constexpr UINT IDC_ZONECOLORS_SAMPLE_SELECTED = 1407;
inline constexpr UINT IDC_ZONECOLORS_SAMPLE_DESELECTED = 1417;
inline constexpr UINT IDC_ZONECOLORS_HANDLE_WIDTH = 1415;
inline constexpr UINT IDC_ZONECOLORS_BACKGROUND_WIDTH = 1411;
inline constexpr UINT IDC_ZONECOLORS_FOREGROUND_WIDTH = 1410;
inline constexpr UINT IDC_ZONECOLORS_LINE_COLOR = 1005;
inline constexpr UINT IDC_ZONECOLORS_SELECTED_COLOR = 1408;
inline constexpr UINT IDC_ZONECOLORS_BRUSH_COLOR = 1414;
inline constexpr UINT IDC_ZONECOLORS_HANDLE_SPIN = 1418;
inline constexpr UINT IDC_ZONECOLORS_BACKGROUND_SPIN = 1419;
inline constexpr UINT IDC_ZONECOLORS_FOREGROUND_SPIN = 1420;
inline constexpr UINT IDC_ZONECOLORS_HANDLE_LABEL = 1421;
inline constexpr UINT IDC_ZONECOLORS_BACKGROUND_LABEL = 1422;
inline constexpr UINT IDC_ZONECOLORS_FOREGROUND_LABEL = 1423;

// A preview: the whole client rectangle drawn as a zone of the type.
class CDlgZoneColorsSample : public CStatic {
public:
    CDlgZoneColorsSample();
    void SetZoneType(CZoneType *type, bool selected);
    // Stores the widths and redraws at once.
    void SetWidths(int foreground, int background, int handle);

    CZoneType *GetZoneType() const { return m_pZoneType; }
    bool IsSelected() const { return m_bSelected; }

protected:
    void OnPaint() override;

    CZoneType *m_pZoneType = nullptr;
    bool m_bSelected = false;
    int m_nForegroundWidth;
    int m_nBackgroundWidth;
    int m_nHandleWidth;
};

class CDlgZoneColors : public CDialog {
public:
    explicit CDlgZoneColors(CWnd *parent = nullptr);
    ~CDlgZoneColors() override = default;

    // The hatch combo's entries: common message and brush style, in their order.
    struct HatchEntry {
        int commonMessage;
        int brushStyle;
    };
    static const HatchEntry kHatchEntries[8];

    // The row of the selected list entry, or null.
    CZoneType *GetSelectedType() const;

    int m_nHandleWidth = 4;
    int m_nBackgroundWidth = 2;
    int m_nForegroundWidth = 3;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;
    void OnCancel() override;

    void OnSelchangeTypes();
    void OnSelchangeHatch();
    void OnChangeWidth();
    void OnLineColor();
    void OnSelectedColor();
    void OnBrushColor();
    // The edits read back, the hatch entry of the type, both previews.
    void UpdatePreview();
    // The colour chooser over one colour of the selected row.
    void ChooseColor(COLORREF CZoneType::*member);
    void WriteSettings() const;

    CListBox m_listTypes;
    CComboBox m_comboHatch;
    CDlgZoneColorsSample m_sampleSelected;
    CDlgZoneColorsSample m_sampleDeselected;
    bool m_bReady = false;
};
