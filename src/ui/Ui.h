#pragma once
// The window layer: a small MFC-shaped layer over the toolkit for the GUI classes
// (application shell, setup pages, scene editor). Nothing outside src/ui includes
// the toolkit; these headers are all the GUI code needs.
//
// What the GUI classes call, by area:
// - application (UiApp.h): CWinApp with InitInstance/ExitInstance, OnIdle,
//   ProcessMessageFilter and m_pMainWnd; ParseCommandLine with a CCommandLineInfo
//   ("/x" and "-x" flags, value tokens); accelerator tables (TranslateAccelerator);
//   SetRegistryKey, Get/WriteProfileInt/String, LoadStdProfileSettings and the
//   recent-file list over the core profile store; AfxWinMain; GetTickCount (a
//   test may put its clock in); UiWaitWhile for the send and upload waits;
//   CEvent with WaitForMultipleObjects; work area and metrics; UiOpenFile (a file
//   opened by the desktop's default program).
// - windows (UiWnd.h): CWnd (GetDlgItem, Enable/ShowWindow, IsWindow,
//   Set/GetWindowText, SetFocus, client and window rectangles, MoveWindow,
//   SetWindowPos, Invalidate/InvalidateRect/RedrawWindow/UpdateWindow, window
//   placement, window scroll bars and ScrollWindow, timers, capture, icons, menus,
//   Send/PostMessage, UpdateData, UpdateDialogControls with CCmdUI); message maps
//   by id (MapCommand, MapControl, MapNotify, MapMessage, MapUpdateUI) and the
//   virtual OnXxx handlers; CDialog (DoModal, Create as a child page, EndDialog,
//   OnInitDialog/OnOK/OnCancel, Enter and Esc) built from layout tables
//   (UiDlgItem: id, kind, text or catalogue code, row, column, spans);
//   DDX_Text/Check/Radio/CBIndex/CBString/LBIndex/DateTimeCtrl/Slider/Control and
//   DDV ranges; CMenu (load from a table, enable, grey, check, insert, delete by id
//   or position, popups with TrackPopupMenu); AfxMessageBox; CWaitCursor.
// - controls (UiControls.h): static (text, icon), buttons, edits, combos, list
//   boxes, report lists (columns, virtual rows, row colours, small icons), trees,
//   tabs with a page area, date/time pickers, up-down buddies, sliders, progress
//   bars, scroll bars with the platform's model, status bars.
// - drawing (UiGdi.h): CDC on offscreen RGB32 rasters and window surfaces (pens,
//   brushes with hatches, regions and clipping, save/restore, lines, polygons,
//   Béziers, rectangles, ellipses, arcs, text, blits, DIB drawing, raster
//   operations), CPaintDC/CClientDC, CRecordingDC for tests, icons, cursors.
// - common dialogs (UiCommonDialogs.h): CFileDialog, CColorDialog, and the hooks
//   that answer every modal window for tests.
// - tests (UiTest.h): running the loop until a condition holds, acting as the
//   user, scripted boxes and dialogs, pictures of windows.

#include "ui/UiApp.h"
#include "ui/UiCommonDialogs.h"
#include "ui/UiControls.h"
#include "ui/UiGdi.h"
#include "ui/UiString.h"
#include "ui/UiTypes.h"
#include "ui/UiWnd.h"
