#pragma once
// The camera group page: a tree of the camera groups with their cameras and a node of the cameras
// that belong to no group; groups are added, changed and deleted here and go to the server with the
// next send. CGroupInfo is one group as the GUI shows it (also read by the calibration page).

#include <vector>

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"

// Dialog 258 and its controls.
inline constexpr UINT IDD_CAMERA_GROUP = 258;
inline constexpr UINT IDC_GROUP_TREE = 2010;
inline constexpr UINT IDC_GROUP_ADD = 2011;
inline constexpr UINT IDC_GROUP_MODIFY = 2012;
inline constexpr UINT IDC_GROUP_DELETE = 2013;
inline constexpr UINT IDC_GROUP_NEXT = 1402;
inline constexpr UINT IDC_GROUP_SEND = 1041;

class CGroupInfo {
public:
    int m_nGroupId = 0;  // 0 for the unassigned node
    CString m_strName;
    int m_nCameraCount = 0;
    std::vector<int> m_cameraIds;         // ascending
    std::vector<CString> m_cameraTexts;   // "%d: %s", in the same order
};

class CCameraGroupDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_CAMERA_GROUPS;

    explicit CCameraGroupDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CCameraGroupDlg() override = default;

    // Rebuilds the group list and the tree from the record.
    virtual void RefreshGroupInfo();
    virtual void LockSettings();
    virtual void ReleaseSettings();

    // The groups in ascending id, then the unassigned node when the record has channels.
    const std::vector<CGroupInfo> &GetGroupInfo() const { return m_groups; }
    // The group of the selected item (its top-level item's id), -1 without a selection.
    int GetSelectedGroupId() const;

protected:
    BOOL OnInitDialog() override;
    void DoLockPage() override { LockSettings(); }
    void DoReleasePage() override { ReleaseSettings(); }
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        RefreshGroupInfo();
        return true;
    }
    void OnTreeSelChanged(NMHDR *header, LRESULT *result);
    void OnAddGroup();
    void OnModifyGroup();
    void OnDeleteGroup();
    void OnNext();
    void OnSend();
    // Modify and Delete follow the selection (nothing while locked).
    void UpdateButtons();

private:
    const CGroupInfo *FindGroup(int groupId) const;
    const CGroupInfo *Unassigned() const;
    // The edit dialog for a group; true after OK with the name and cameras it ended with.
    bool EditGroup(int groupId, const CString &name, const CGroupInfo *group, CString *newName,
                   std::vector<int> *cameras);
    bool StoreGroup(int groupId, const CString &name, const std::vector<int> &cameras, bool isNew);

    // What a flow read before its dialog or question: a refresh, a new record or a lock meanwhile (a load)
    // stops it (false, logged).
    struct RecordWatch {
        _qv_config *config;
        unsigned refreshes;
        bool locked;
    };
    RecordWatch WatchRecord() const;
    bool StillCurrent(const RecordWatch &watch) const;

    std::vector<CGroupInfo> m_groups;
    bool m_bCanAdd = false;
    bool m_bRefreshing = false;
    unsigned m_nRefreshes = 0;
};
