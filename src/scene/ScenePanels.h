#pragma once
// The panels of the scene setup page: one row each in the panel table, in creation order. A panel is a
// CAppPageDlg (the page contract: lock, release, load, store...) made by its row's make with the page
// as its owner; the page keeps them in its own CAppPageList and destroys them by the rows' ranks.

#include <span>

#include "app/AppPageDlg.h"

class CSettingDlg;

// Panel kinds.
inline constexpr int QV_PANEL_SCENE_OBJECTS = 0;
inline constexpr int QV_PANEL_ZONES = 1;
inline constexpr int QV_PANEL_TAMPER = 2;
inline constexpr int QV_PANEL_PERFORMANCE = 3;
inline constexpr int QV_PANEL_EVENTS = 4;
inline constexpr int QV_PANEL_MAP = 5;
inline constexpr int QV_PANEL_TAMPER_DETAIL = 6;

// The panels' dialogs.
inline constexpr UINT IDD_SCENE_OBJECTS = 172;
inline constexpr UINT IDD_ZONES = 171;
inline constexpr UINT IDD_TAMPER = 11140;
inline constexpr UINT IDD_PERFORMANCE = 257;
inline constexpr UINT IDD_SETTING_EVENTS = 250;
inline constexpr UINT IDD_ZONE_MAP = 249;
inline constexpr UINT IDD_TAMPER_DETAIL = 11141;

struct CScenePanelRow {
    int kind;
    UINT dialogId;
    bool inTabControl;        // its parent: the page's tab control (else the page itself)
    int tabSlot;              // the tab slot it fills when made (-1: none, or filled later)
    const char *tabCaption;   // catalogue code of the tab inserted for it (null: none)
    int failureMessage;       // common message of the box when it cannot be made
    CAppPageDlg *(*make)(CAppPageContext *context, CSettingDlg *page);
    int destroyRank;          // panels are destroyed by ascending rank
};

// The usual make of a panel class: constructed with the context and its page (null when memory runs out).
template <class Panel>
CAppPageDlg *qv_make_panel(CAppPageContext *context, CSettingDlg *page) {
    return new (std::nothrow) Panel(context, page);
}

// The rows in creation order.
std::span<const CScenePanelRow> qv_scene_panel_table();
