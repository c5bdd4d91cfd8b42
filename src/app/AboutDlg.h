#pragma once
// The about box (dialog 100): the logo, the product's name and description, and the version with the
// build label.

#include <memory>

#include "ui/Ui.h"

// Dialog 100 and its controls.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDC_ABOUT_LOGO = 1509;
inline constexpr UINT IDC_ABOUT_HIDDEN = 1327;
inline constexpr UINT IDC_ABOUT_VERSION = 1328;
inline constexpr UINT IDC_ABOUT_PRODUCT = 1329;
inline constexpr UINT IDC_ABOUT_DESCRIPTION = 1330;

// A static showing one of the program's pictures, stretched over its client area.
class CGdiPlusImage : public CStatic {
public:
    CGdiPlusImage() = default;
    ~CGdiPlusImage() override;
    CGdiPlusImage(const CGdiPlusImage &) = delete;
    CGdiPlusImage &operator=(const CGdiPlusImage &) = delete;

    // Takes the program's picture of that type and id (module: null for the program): the control keeps
    // its top-left corner and takes the picture's size. False, and nothing shown, when there is none.
    bool SetBitmapFromResource(const void *module, const char *type, UINT id);
    bool HasBitmap() const { return m_pBitmap != nullptr; }
    CSize GetBitmapSize() const;

protected:
    void OnPaint() override;

private:
    void FreeBitmap();
    std::unique_ptr<CBitmap> m_pBitmap;
};

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd *parent = nullptr);
    ~CAboutDlg() override = default;

    // "<version>: <build label>" as the box shows it.
    static CString VersionLine();

protected:
    BOOL OnInitDialog() override;

    CGdiPlusImage m_logo;
};
