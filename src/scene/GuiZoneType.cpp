// The scene editor's zone types: built-in rows, profile overrides, the table.
#include "scene/GuiZoneType.h"

#include "scene/DrawingUtilities.h"

namespace {

using namespace nsDrawingUtilities;

// Colours are COLORREF 0x00BBGGRR.
constexpr QV_GuiZoneTypeRow kRows[] = {
    {0, "zone.....", 0x000000, 0x000000, 0x000000, 0xFFFFFF, -2, 0x1},
    {6, "exclusion zone", 0x000000, 0xFFFFFF, 0x000000, 0x000000, 5, 0x2},
    {14, "object-block zone", 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 2, 0x4},
    {19, "detection zone", 0x00FFFF, 0x0000FF, 0x000000, 0xFFFFFF, -2, 0x8},
    {26, "asset zone", 0x00FFFF, 0x0000FF, 0x000000, 0xFFFFFF, -2, 0x2000000},
    {1, "restricted zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x10},
    {33, "sterile zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x10},
    {3, "direction zone", 0x00FF00, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x20},
    {21, "inside zone", 0x00FF00, 0x00FFFF, 0x000000, 0xFFFFFF, -2, 0x40},
    {22, "outside zone", 0x8000FF, 0x8080FF, 0x000000, 0xFFFFFF, -2, 0x80},
    {30, "counting line", 0x00FF00, 0x00FFFF, 0x000000, 0xFFFFFF, -2, 0x8000000},
    {2, "counting zone", 0x00FFFF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x100},
    {13, "traffic counting zone", 0xFFFF00, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x200},
    {12, "car lane counting zone", 0xFFFF00, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x400},
    {16, "trespass zone", 0x00FF00, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x800},
    {18, "theft line", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x1000},
    {15, "fence zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x2000},
    {5, "U-turn zone", 0x00FF00, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x4000},
    {4, "stop-sign zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x8000},
    {8, "handicapped zone", 0x1E90FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x10000},
    {9, "shoulder zone", 0x00A5FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x20000},
    {10, "loading dock zone", 0x00A5FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x40000},
    {11, "railroad crossing zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x80000},
    {17, "train track zone", 0x00FFFF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x100000},
    {7, "deposit zone", 0x00FFFF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x200000},
    {20, "target zone", 0x00FFFF, 0x0000FF, 0x000000, 0xFFFFFF, -2, 0x400000},
    {25, "sunshine zone", 0x00FFFF, 0x00FFFF, 0x000000, 0xFFFFFF, 2, 0x800000},
    {28, "tamper-free zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x4000000},
};
// The number of rows is pinned here, so a row added or dropped without changing it stops the
// build.
static_assert(sizeof kRows / sizeof kRows[0] == 28);

using Rows = std::vector<std::unique_ptr<CZoneType>>;

// Built on first use, never destroyed (what remains at exit stays reachable).
Rows &rows() {
    // The first call creates the vector, so the table can be used even from the constructor of
    // another static object, whatever the order of initialisation.
    static Rows *table = new Rows;
    return *table;
}

// The accepted range ends at 0xFFFFFF, so a colour fits a positive int and the casts in both
// directions lose nothing.
COLORREF read_color(const char *section, const char *name, COLORREF defaultValue) {
    return static_cast<COLORREF>(ReadSetting(section, name, 0, kZoneColorMax, static_cast<int>(defaultValue)));
}

}  // namespace

// The object holds no rows itself: its methods all work on the vector behind rows(), so a second
// CZoneTypeMap would show the same table.
CZoneTypeMap g_mapZoneTypes;

// Category comes before brush style here, while RegisterZoneType takes them the other way round.
// Both are int, so a swapped pair compiles without complaint.
CZoneType::CZoneType(QV_ZoneType coreType, const char *internalName, COLORREF lineColor, COLORREF selectedColor,
                     COLORREF deselectedColor, COLORREF brushColor, int category, int brushStyle)
    : m_crLine(lineColor),
      m_crSelected(selectedColor),
      m_crDeselected(deselectedColor),
      m_crBrush(brushColor),
      m_nCategory(category),
      m_nBrushStyle(brushStyle),
      m_nCoreType(coreType),
      m_strInternalName(internalName) {}

// The registry is asked at each call and its null becomes "", so the result can be printed or
// compared without a null check.
const char *CZoneType::GetUserName() const {
    const char *name = qv_zone_type_get_name(m_nCoreType, 1);
    return name != nullptr ? name : "";
}

// A linear search. The row stays owned by the table: adding other rows moves the owning pointers
// but not the rows, so the result holds until SetAt replaces that row or RemoveAll runs.
CZoneType *CZoneTypeMap::Lookup(QV_ZoneType coreType) const {
    for (const auto &row : rows())
        if (row->GetCoreType() == coreType) return row.get();
    return nullptr;
}

void CZoneTypeMap::SetAt(std::unique_ptr<CZoneType> row) {
    if (!row) return;
    // A replacement takes the slot of the old row, which keeps the registration order. The old row
    // is deleted, so pointers to it must not be used afterwards.
    for (auto &existing : rows()) {
        if (existing->GetCoreType() == row->GetCoreType()) {
            existing = std::move(row);
            return;
        }
    }
    rows().push_back(std::move(row));
}

// The vector itself remains, so rows can be registered again later; pointers obtained earlier from
// Lookup or Rows are dead.
void CZoneTypeMap::RemoveAll() { rows().clear(); }

int CZoneTypeMap::GetCount() const { return static_cast<int>(rows().size()); }

// A snapshot: rows registered afterwards are not in it, and its pointers do not own what they
// point to.
std::vector<CZoneType *> CZoneTypeMap::Rows() const {
    std::vector<CZoneType *> out;
    out.reserve(rows().size());
    for (const auto &row : rows()) out.push_back(row.get());
    return out;
}

// These are the defaults before any profile override; for the colours in effect, use
// g_mapZoneTypes.
std::span<const QV_GuiZoneTypeRow> qv_gui_zone_type_rows() { return kRows; }

void RegisterZoneType(QV_ZoneType coreType, const char *internalName, COLORREF lineColor, COLORREF selectedColor,
                      COLORREF deselectedColor, COLORREF brushColor, int brushStyle, int category) {
    const char *name = qv_zone_type_get_name(coreType, 1);
    // A type the core registry does not name cannot be stored nor listed.
    if (name == nullptr || name[0] == '\0') return;
    try {
        // All five values are read before the table is touched, so running out of memory here
        // leaves an existing row exactly as it was.
        const COLORREF line = read_color(strPROFILE_ZONELINECOLOR, name, lineColor);
        const COLORREF selected = read_color(strPROFILE_ZONESELECTEDCOLOR, name, selectedColor);
        const COLORREF deselected = read_color(strPROFILE_ZONEDESELECTEDCOLOR, name, deselectedColor);
        const COLORREF brush = read_color(strPROFILE_ZONEBRUSHCOLOR, name, brushColor);
        const int style = ReadSetting(strPROFILE_ZONEBRUSHSTYLE, name, kZoneBrushStyleMin, kZoneBrushStyleMax, brushStyle);
        // An existing row is updated in place instead of going through SetAt, so pointers to it
        // survive a forced InitZoneTypes.
        if (CZoneType *row = g_mapZoneTypes.Lookup(coreType)) {
            row->m_crLine = line;
            row->m_crSelected = selected;
            row->m_crDeselected = deselected;
            row->m_crBrush = brush;
            row->m_nBrushStyle = style;
            return;
        }
        g_mapZoneTypes.SetAt(
            std::make_unique<CZoneType>(coreType, internalName, line, selected, deselected, brush, category, style));
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "RegisterZoneType: out of memory, zone type %d left out", coreType);
    }
}

// A forced call does not empty the table first. Each built-in row goes through the profile again
// with its default from kRows, so a row whose override has been removed returns to its built-in
// colour.
void InitZoneTypes(bool force) {
    if (!g_mapZoneTypes.IsEmpty() && !force) return;
    for (const QV_GuiZoneTypeRow &row : kRows)
        RegisterZoneType(row.coreType, row.internalName, row.line, row.selected, row.deselected, row.brush,
                         row.brushStyle, row.category);
}

// With the table empty again, the next InitZoneTypes registers the rows even without force.
void FreeZoneTypes() { g_mapZoneTypes.RemoveAll(); }

CZoneType *FindZoneType(QV_ZoneType coreType) { return g_mapZoneTypes.Lookup(coreType); }
