// The about box and its picture control.
#include "app/AboutDlg.h"

#include "app/AppInternal.h"
#include "app/AppResources.h"
#include "runtime/QVBuildInfo.h"

namespace {

// Lays out the about box as a static table registered at start-up, and fills in at run time what
// the table leaves without text: the logo, the version line and the icon. The logo is drawn once
// into an off-screen bitmap owned by the picture control, and each paint scales that bitmap to the
// control's client area.
constexpr UiDlgItem kAboutItems[] = {
    {IDC_ABOUT_LOGO, UI_PICTURE, nullptr, nullptr, 0, 0, 4, 1, 0, 0, 240, 80},
    {IDC_ABOUT_PRODUCT, UI_STATIC, nullptr, "KTRGU003e", 0, 1, 1, 2, UI_STRETCH_COL},
    {IDC_ABOUT_DESCRIPTION, UI_STATIC, nullptr, "KTRTL0026", 1, 1, 1, 2},
    {IDC_ABOUT_VERSION, UI_STATIC, nullptr, nullptr, 2, 1, 1, 2},
    {IDC_ABOUT_HIDDEN, UI_STATIC, nullptr, nullptr, 3, 1, 1, 2},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 4, 2},
};
static_assert(UiIdsUnique(kAboutItems));
const UiDialogTemplate kAboutTemplate = UiTemplate(IDD_ABOUTBOX, "À propos de l'outil de configuration", kAboutItems);
const UiTemplateRegistration kAboutRegistration(&kAboutTemplate);

// The version number and the build date: at most 256 characters.
constexpr const char *kBuildLabel = QV_PRODUCT_VERSION " (" __DATE__ ")";
// The literal is repeated because sizeof kBuildLabel would give the size of a pointer. The count
// includes the closing NUL.
static_assert(sizeof(QV_PRODUCT_VERSION " (" __DATE__ ")") <= 256);

}  // namespace

// ---- picture control ----

CGdiPlusImage::~CGdiPlusImage() { FreeBitmap(); }

void CGdiPlusImage::FreeBitmap() { m_pBitmap.reset(); }

CSize CGdiPlusImage::GetBitmapSize() const { return m_pBitmap != nullptr ? m_pBitmap->GetSize() : CSize(); }

bool CGdiPlusImage::SetBitmapFromResource(const void *module, const char *type, UINT id) {
    (void)module;
    // The old picture goes first, so after a failed load the control is empty and OnPaint draws
    // nothing.
    FreeBitmap();
    const CAppPicture *picture = qv_app_find_picture(type, id);
    if (picture == nullptr) return false;
    auto bitmap = std::make_unique<CBitmap>();
    if (!bitmap->CreateRaster(picture->width, picture->height)) return false;
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // The bitmap must be deselected before the device context ends, hence the restore below
        // and the inner block that closes before the bitmap is handed over.
        CBitmap *old = dc.SelectObject(bitmap.get());
        picture->draw(dc, picture->width, picture->height);
        dc.SelectObject(old);
    }
    m_pBitmap = std::move(bitmap);
    if (GetSafeHwnd() != nullptr) {
        CRect place;
        GetWindowRect(&place);
        // GetWindowRect gives screen coordinates, while MoveWindow expects a child's position
        // relative to its parent. The top left corner stays put and only the size changes to the
        // picture's.
        if (CWnd *parent = GetParent()) parent->ScreenToClient(&place);
        MoveWindow(place.left, place.top, picture->width, picture->height);
    }
    return true;
}

void CGdiPlusImage::OnPaint() {
    CPaintDC dc(this);
    if (m_pBitmap == nullptr) return;
    CRect client;
    GetClientRect(&client);
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap *old = source.SelectObject(m_pBitmap.get());
    CSize size = m_pBitmap->GetSize();
    dc.StretchBlt(0, 0, client.Width(), client.Height(), &source, 0, 0, size.cx, size.cy, SRCCOPY);
    source.SelectObject(old);
}

// ---- the about box ----

CAboutDlg::CAboutDlg(CWnd *parent) : CDialog(IDD_ABOUTBOX, parent) {}

CString CAboutDlg::VersionLine() {
    CString line;
    line.Format("%s: %s", qv_app_message("KTRGU0318").GetString(), kBuildLabel);
    return line;
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Attach the control before loading: SetBitmapFromResource resizes the window only once it has
    // a handle.
    m_logo.SubclassDlgItem(IDC_ABOUT_LOGO, this);
    m_logo.SetBitmapFromResource(nullptr, "PNG", IDR_LOGO);
    if (CWnd *hidden = GetDlgItem(IDC_ABOUT_HIDDEN)) hidden->ShowWindow(SW_HIDE);
    SetDlgItemText(IDC_ABOUT_VERSION, VersionLine());
    // The main window's big icon.
    if (CWnd *main = AfxGetMainWnd()) SetIcon(main->GetIcon(TRUE), TRUE);
    return TRUE;
}
