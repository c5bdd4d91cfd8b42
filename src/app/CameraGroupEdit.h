#pragma once
// The group dialog: one camera group's name and cameras, moved between the unassigned cameras and
// the group's.

#include <vector>

#include "ui/Ui.h"

class CKelvaraApp;

// Dialog 259 and its controls.
inline constexpr UINT IDD_CAMERA_GROUP_EDIT = 259;
inline constexpr UINT IDC_GROUP_EDIT_UNASSIGNED = 11002;
inline constexpr UINT IDC_GROUP_EDIT_CAMERAS = 1080;
inline constexpr UINT IDC_GROUP_EDIT_NAME = 2014;
inline constexpr UINT IDC_GROUP_EDIT_ADD = 1005;
inline constexpr UINT IDC_GROUP_EDIT_REMOVE = 2015;
inline constexpr UINT IDC_GROUP_EDIT_NAME_LABEL = 1901;
inline constexpr UINT IDC_GROUP_EDIT_UNASSIGNED_LABEL = 1902;
inline constexpr UINT IDC_GROUP_EDIT_CAMERAS_LABEL = 1903;

class CCameraGroupEdit : public CDialog {
public:
    struct Entry {
        int cameraId;
        CString text;
        bool marked;
    };

    explicit CCameraGroupEdit(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CCameraGroupEdit() override = default;

    void AddUnassigned(int cameraId, const char *text) { m_unassigned.push_back({cameraId, text, false}); }
    void AddGroupCamera(int cameraId, const char *text) { m_group.push_back({cameraId, text, false}); }
    const std::vector<Entry> &GetUnassigned() const { return m_unassigned; }
    const std::vector<Entry> &GetGroupCameras() const { return m_group; }
    // The group's camera ids in their order.
    std::vector<int> GetGroupCameraIds() const;

    int m_nGroupId = 0;
    CString m_strName;  // trimmed after OK

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;
    void OnNameKillFocus();
    void OnMoveToGroup();
    void OnMoveToUnassigned();

private:
    void FillLists();
    // The selected lines of the source list move to the destination; both sides sorted by id.
    void Move(UINT listId, std::vector<Entry> &from, std::vector<Entry> &to);

    CKelvaraApp *m_pApp;
    std::vector<Entry> m_unassigned;
    std::vector<Entry> m_group;
};
