#pragma once
// The scene editor's table of zone types for drawing: for every core zone type it can show, the
// colours of the outline in its three states, the fill brush and the category bit of the zones
// panel's filter. Rows start from built-in defaults; each colour and the brush style may be
// overridden in the profile store (under nsDrawingUtilities::strPROFILE, one section per attribute,
// the value named by the type's user name). GUI thread only.

#include <memory>
#include <span>
#include <vector>

#include "domain/ZoneType.h"
#include "ui/Ui.h"

class CZoneType : public CObject {
public:
    CZoneType(QV_ZoneType coreType, const char *internalName, COLORREF lineColor, COLORREF selectedColor,
              COLORREF deselectedColor, COLORREF brushColor, int category, int brushStyle);

    QV_ZoneType GetCoreType() const { return m_nCoreType; }
    // The fixed English name of the row (never shown).
    const CString &GetInternalName() const { return m_strInternalName; }
    // The user name: the core registry's name of the type (UTF-8), "" when it has none.
    const char *GetUserName() const;

    COLORREF m_crLine;        // outline
    COLORREF m_crSelected;    // halo of a selected zone
    COLORREF m_crDeselected;  // halo of an unselected zone
    COLORREF m_crBrush;       // fill or hatch
    int m_nCategory;          // one bit per group of the zones panel's filter
    int m_nBrushStyle;        // -2 no fill, -1 solid, 0 to 5 hatch styles

private:
    QV_ZoneType m_nCoreType;
    CString m_strInternalName;
};

// The table: core type to its row, rows in registration order, owned.
class CZoneTypeMap {
public:
    CZoneType *Lookup(QV_ZoneType coreType) const;
    // Takes the row (a row of the same core type goes).
    void SetAt(std::unique_ptr<CZoneType> row);
    void RemoveAll();
    int GetCount() const;
    bool IsEmpty() const { return GetCount() == 0; }
    // The rows in registration order.
    std::vector<CZoneType *> Rows() const;
};
extern CZoneTypeMap g_mapZoneTypes;

// Colour and brush style ranges of the profile values (others give the row's default).
inline constexpr int kZoneColorMax = 0xFFFFFF;
inline constexpr int kZoneBrushStyleMin = -2;
inline constexpr int kZoneBrushStyleMax = 5;

// When the table is empty or force is set, registers the built-in rows in their order.
void InitZoneTypes(bool force);
// Deletes every row.
void FreeZoneTypes();
// Nothing when the core registry gives the type no name. Otherwise reads the five overridable
// attributes from the profile store (the arguments are their defaults) and replaces those of an
// existing row (its internal name and category stay), or adds a row.
void RegisterZoneType(QV_ZoneType coreType, const char *internalName, COLORREF lineColor, COLORREF selectedColor,
                      COLORREF deselectedColor, COLORREF brushColor, int brushStyle, int category);
// The row of a core type, or null.
CZoneType *FindZoneType(QV_ZoneType coreType);

// One built-in row.
struct QV_GuiZoneTypeRow {
    QV_ZoneType coreType;
    const char *internalName;
    COLORREF line, selected, deselected, brush;
    int brushStyle;
    int category;
};
// The built-in rows in registration order.
std::span<const QV_GuiZoneTypeRow> qv_gui_zone_type_rows();
