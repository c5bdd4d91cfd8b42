#pragma once
// The scene objects panel: the scene setup tab of the scene setup page. It edits the current channel's
// scene type, the two door measures of vertical counting (kept in inches, shown in inches or
// centimetres) and the scene objects, shown over the camera picture in the scene-object display.
// GUI thread only.

#include <vector>

#include "app/AppPageDlg.h"
#include "scene/ImageDisplay.h"
#include "scene/MouseComboBox.h"
#include "scene/SceneObjectDisplay.h"
#include "scene/ScenePanels.h"

class CSettingDlg;

// The controls of dialog 172.
inline constexpr UINT IDC_SCENE_DISPLAY = 1190;
inline constexpr UINT IDC_SCENE_OBJECTS = 1189;
inline constexpr UINT IDC_SCENE_DELETE_OBJECT = 1191;
inline constexpr UINT IDC_SCENE_PEOPLE = 1192;
inline constexpr UINT IDC_SCENE_CARS = 1193;
inline constexpr UINT IDC_SCENE_VERTICAL = 1194;
inline constexpr UINT IDC_SCENE_HIGH_SENSITIVITY = 1142;
inline constexpr UINT IDC_SCENE_DOOR_WIDTH_LABEL = 1276;
inline constexpr UINT IDC_SCENE_DOOR_WIDTH = 1275;
inline constexpr UINT IDC_SCENE_DOOR_HEIGHT_LABEL = 1280;
inline constexpr UINT IDC_SCENE_DOOR_HEIGHT = 1279;
inline constexpr UINT IDC_SCENE_INCH = 1277;
inline constexpr UINT IDC_SCENE_CM = 1278;
inline constexpr UINT IDC_SCENE_HIDDEN1 = 1195;
inline constexpr UINT IDC_SCENE_HIDDEN2 = 1479;

class CSceneObjectDialog : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_SCENE_OBJECTS;
    // Centimetres per inch.
    static constexpr float kCmPerInch = 2.54f;

    CSceneObjectDialog(CAppPageContext *context, CSettingDlg *owner);
    ~CSceneObjectDialog() override = default;

    // The scene type of the checks: 0x80 alone with vertical counting, else people | cars; 0x40 with
    // high sensitivity.
    int GetSceneType();
    // The door measures in inches: the channel's, or what the user typed into a field since.
    float GetDoorThresholdWidth() const;
    float GetDoorSpanHeight() const;
    // A door field's text: "%g" of 6 significant digits with '.'.
    static CString FormatDoorValue(float value);
    // A door field's number ('.' or ','); false for a text that is none.
    static bool ParseDoorValue(const char *text, float *value);
    CSize GetDisplaySize() const { return m_display.GetDisplaySize(); }
    // The display's window becomes (w + 2) x (h + 2) at its place and the display w x h.
    void SetDisplaySize(int width, int height);
    void SetPicture(const QV_Image *picture);
    void ShowHighSensitivity(bool show);
    void EnablePanel(bool enable);
    void RepaintDisplay();
    // The checks and the door fields from the current channel.
    void Reload();
    bool IsInchMode() const { return m_bInch; }

    CSceneObjectDisplay m_display;
    CMouseComboBox m_comboObjects;
    int m_bPeople = 1;
    int m_bCars = 1;
    int m_bVertical = 0;
    // The door measures in the unit shown.
    float m_fDoorSpanHeight = 48.0f;
    float m_fDoorThresholdWidth = 36.0f;
    int m_bHighSensitivity = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    bool DoLoadPage(bool showMessages) override;
    void DoLockPage() override;
    void DoReleasePage() override;

    void OnSceneTypeChanged();
    void OnVerticalCounting();
    void OnInch();
    void OnCentimetre();
    void OnSelchangeObjects();
    void OnDeleteObject();
    void OnDoorWidthChanged();
    void OnDoorHeightChanged();
    void BuildObjectCombo();
    // The fields from the inch values in the unit shown (no change is marked).
    void ShowDoorFields();

    CSettingDlg *m_pOwner;
    bool m_bPictureShown = false;
    bool m_bEnabled = true;
    bool m_bInch = true;
    std::vector<int> m_objectClasses;
    // The inch values are the master; a field goes back into them only once the user edited it.
    float m_fWidthInches = 36.0f;
    float m_fHeightInches = 48.0f;
    bool m_bWidthEdited = false;
    bool m_bHeightEdited = false;
    bool m_bShowingDoors = false;
};
