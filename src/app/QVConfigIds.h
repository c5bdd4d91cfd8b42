#pragma once
// Window, dialog, control and command numbers of the configuration tool.

#include "ui/UiTypes.h"

// Private window messages of the main window: a status-bar text (wParam the pane, lParam a heap CString
// the receiver deletes); a completion code of the load chain (wParam) for the dispatcher on the GUI thread;
// a command (lParam) for the page of a kind (wParam).
inline constexpr UINT WM_SET_STATUS = WM_APP + 1;
inline constexpr UINT WM_NET_CALLBACK_DONE = WM_APP + 2;
inline constexpr UINT WM_POST_TO_PAGE = WM_APP + 3;

// Commands posted between the application object, the main window and the pages.
inline constexpr UINT ID_SHOW_VIDEO_SETUP = 110;
inline constexpr UINT ID_HIDE_VIDEO_SETUP = 111;
inline constexpr UINT ID_CONFIG_FILE_LOADED = 117;
inline constexpr UINT ID_PRINT_MESSAGES = 118;
inline constexpr UINT ID_SERVER_INFO_RECEIVED = 120;
inline constexpr UINT ID_SET_CONFIGURATION = 124;
inline constexpr UINT ID_SEND_RUN_COMMAND = 125;
inline constexpr UINT ID_RELEASE_SETTINGS = 126;
inline constexpr UINT ID_IMAGE_UPDATE_COMPLETE = 127;
inline constexpr UINT ID_DISCONNECT = 130;
inline constexpr UINT ID_RELEASE_CONNECT_MENU = 138;
inline constexpr UINT ID_SWITCH_TO_SETTINGS = 141;
inline constexpr UINT ID_RECONNECT = 146;
inline constexpr UINT ID_SHOW_TAMPER_TAB = 263;
inline constexpr UINT ID_HIDE_TAMPER_TAB = 264;
inline constexpr UINT ID_SHOW_CALIBRATION_TAB = 265;
inline constexpr UINT ID_HIDE_CALIBRATION_TAB = 266;
inline constexpr UINT ID_SHOW_CAMERA_GROUP_TAB = 267;
inline constexpr UINT ID_HIDE_CAMERA_GROUP_TAB = 268;
inline constexpr UINT ID_ADD_DEVICE_DONE = 269;
inline constexpr UINT ID_SHOW_PERFORMANCE_TAB = 301;
inline constexpr UINT ID_HIDE_PERFORMANCE_TAB = 302;
inline constexpr UINT ID_SHOW_MESSAGE = 1171;
inline constexpr UINT ID_RESIZE_DISPLAY = 1187;
inline constexpr UINT ID_DISABLE_PAGE = 1195;
inline constexpr UINT ID_AUTOSTART = 1294;
inline constexpr UINT ID_FORCE_REFRESH_CONFIGURATION = 32807;
// Ours: message boxes asked for by worker threads, and a configuration change the server pushed.
inline constexpr UINT ID_SHOW_WORKER_MESSAGES = 33101;
inline constexpr UINT ID_SERVER_CONFIG_CHANGED = 33102;
// Ours: the login dialog offered again after the server refused the login.
inline constexpr UINT ID_OFFER_LOGIN = 33103;
// Ours: the database or DVR administration settings arrived (to the system setup page).
inline constexpr UINT ID_SYSTEM_SETTINGS_RECEIVED = 33129;

// Menu commands.
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_MRU_FILE1 = 57616;
inline constexpr UINT ID_FILE_MRU_LAST = 57631;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_HELP = 57670;
inline constexpr UINT ID_FILE_IMPORT = 32809;
inline constexpr UINT ID_FILE_AUTOLOAD = 32778;
inline constexpr UINT ID_FILE_EMAILSETTINGS = 32777;
inline constexpr UINT ID_FILE_CONNECT_DVR = 32780;
inline constexpr UINT ID_FILE_CONNECT_REMOTE = 32781;
inline constexpr UINT ID_FILE_REFRESH = 32808;
inline constexpr UINT ID_FILE_USER_CONFIG = 32803;
inline constexpr UINT ID_HELP_ADMIN_GUIDE = 32810;
inline constexpr UINT ID_HELP_OPERATOR_GUIDE = 32811;
inline constexpr UINT ID_HELP_ADDENDUM = 32812;
inline constexpr UINT ID_HELP_REPORTS = 32813;
inline constexpr UINT ID_ZONE_COLORS = 32799;
inline constexpr UINT ID_UNUSED_ACCELERATOR = 32771;

// Each dialog's id and its control ids are in the dialog's own header (KelvaraDlg.h, RemoteLogin.h,
// VideoSetupDlg.h, ...).

// Page kinds: the indexes of the page flags.
inline constexpr int QV_PAGE_VIDEO_SETUP = 1;
inline constexpr int QV_PAGE_CAMERA_GROUPS = 2;
inline constexpr int QV_PAGE_SCENE_SETUP = 3;
inline constexpr int QV_PAGE_CALIBRATION = 8;
inline constexpr int QV_PAGE_SYSTEM_SETUP = 9;
inline constexpr int QV_NUM_PAGE_FLAGS = 10;
