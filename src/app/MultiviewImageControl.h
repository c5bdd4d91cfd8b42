#pragma once
// The picture chooser of the multiview calibration page: a combo of the camera groups that permit
// multiview, a strip of thumbnails of the chosen group's cameras (a click picks the left picture,
// Ctrl+click the right one) and a button that asks for new pictures. It is a child dialog made of the
// window layer's controls, placed in a frame of its host; it tells the host what the user did with
// three registered window messages posted to it: update pictures and group chosen (wParam the group
// id), picture chosen. Picture indexes are the camera indexes given to AddImage, -1 for none. GUI thread.

#include <vector>

#include "app/CalibrationData.h"
#include "runtime/QVTypes.h"
#include "ui/Ui.h"

// Dialog and controls of the chooser.
inline constexpr UINT IDD_MULTIVIEW_IMAGE_CONTROL = 29021;
inline constexpr UINT IDC_MV_GROUP_LABEL = 29022;
inline constexpr UINT IDC_MV_GROUPS = 29023;
inline constexpr UINT IDC_MV_THUMBNAILS = 29024;
inline constexpr UINT IDC_MV_UPDATE = 29025;

class MultiviewImageControl : public CDialog {
public:
    // Size of a thumbnail.
    static constexpr int kThumbWidth = 64;
    static constexpr int kThumbHeight = 48;
    // Colour of the thumbnail of a picture that does not decode.
    static constexpr COLORREF kUndecodedColor = 0x808080;

    MultiviewImageControl();
    ~MultiviewImageControl() override;

    // Made once, in the place of the frame of the given id of the host dialog.
    BOOL CreateInFrame(CDialog *host, UINT frameId);

    // The catalogue language of the texts (before the control is made).
    void SetCulture(QV_LangId language) { m_nLanguage = language; }
    QV_LangId GetCulture() const { return m_nLanguage; }
    // Each registers the message that the control posts to the window, named by the unique text.
    UINT RegisterForUpdateImageMessage(CWnd *window, const char *uniqueText);
    UINT RegisterForSelectImageMessage(CWnd *window, const char *uniqueText);
    UINT RegisterForSelectGroupMessage(CWnd *window, const char *uniqueText);

    // The groups offered; the chosen one stays chosen when it is still there.
    void UpdateGroups(const std::vector<MosaicCameraGroup> &groups);
    void ClearImages();
    // A thumbnail of the JPEG picture (grey when it does not decode) for the camera index and name.
    void AddImage(const std::vector<BYTE> &jpeg, int index, const char *cameraName);
    // Chooses the group and marks the left and right pictures (indexes, -1 for none).
    void SelectThumbnails(int groupId, int leftIndex, int rightIndex);
    // No left and no right picture.
    void ResetSelections();
    // The update button can be pressed again.
    void ResetUpdateImagesButton();

    int SelectedGroupId() const;
    int LeftImageIndex() const { return m_nLeftIndex; }
    int RightImageIndex() const { return m_nRightIndex; }
    bool GetEnabled() const;
    void SetEnabled(bool enabled);
    // Camera indexes of the thumbnails in their order.
    std::vector<int> ImageIndexes() const;

    CComboBox *GroupCombo() const { return static_cast<CComboBox *>(GetDlgItem(IDC_MV_GROUPS)); }
    CListCtrl *Thumbnails() const { return static_cast<CListCtrl *>(GetDlgItem(IDC_MV_THUMBNAILS)); }
    CButton *UpdateButton() const { return static_cast<CButton *>(GetDlgItem(IDC_MV_UPDATE)); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    struct Target {
        HWND window = nullptr;
        UINT message = 0;
    };
    UINT registerTarget(Target *target, CWnd *window, const char *uniqueText);
    void post(const Target &target, WPARAM wParam) const;
    void OnGroupChanged();
    void OnUpdateClicked();
    void OnThumbnailActivated(NMHDR *header, LRESULT *result);
    void showMarks();
    void freeIcons();

    QV_LangId m_nLanguage = 0;
    Target m_updateImages;
    Target m_selectImage;
    Target m_selectGroup;
    int m_nLeftIndex = -1;
    int m_nRightIndex = -1;
    bool m_bUpdatePressed = false;
    CImageList m_thumbnails;
    std::vector<HICON> m_icons;
};
