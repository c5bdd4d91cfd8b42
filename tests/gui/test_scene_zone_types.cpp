// The GUI zone types and the zone colours dialog: the built-in rows, which types enter the table, the
// profile values over the defaults (refused texts give the defaults), the dialog's live edits, its
// writes on OK, Cancel reading the store back, the width ranges, and Ctrl+Shift+C in the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "LogCapture.h"
#include "ZoneTestSupport.h"
#include "scene/DlgZoneColors.h"

using namespace nsDrawingUtilities;
using namespace zonetest;

namespace {

std::string profileText(const char *section, const char *name) {
    char text[32] = {};
    uint32_t size = sizeof text;
    if (qv_profile_get_string_at(strPROFILE, section, name, QV_PROFILE_TYPE_STRING_DEFAULT, text, &size) != 0)
        return "<none>";
    return text;
}

// A failed ASSERT_EQ leaves only this helper: the test is marked failed, but its body runs on
// after the call.
void writeProfile(const char *section, const char *name, const char *value) {
    ASSERT_EQ(qv_profile_write_string_at(strPROFILE, section, name, QV_REG_SZ, value), 0);
}

// The name under which a type's values stand in each zone section of the profile. The tests build
// their value names from it, so they address the same entries that the table and the dialog read
// and write.
const char *nameOf(QV_ZoneType type) { return qv_zone_type_get_name(type, 1); }

// The sorted lists' order: ASCII letters without case.
bool asciiLess(const std::string &a, const std::string &b) {
    // Folding turns "Z" (90) into "z" (122), so "area" comes before "Zone"; on the raw bytes it
    // would come after. Bytes outside A to Z pass unchanged.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
        // Compared as unsigned, so a byte above 127 sorts after the ASCII letters whether or not
        // plain char is signed.
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    });
}

// The table, the profile and the core registry outlive a single test, so they are reset on both
// sides of it. A test starts with an empty table and must call InitZoneTypes before it looks up a
// type.
class ZoneTypes : public ::testing::Test {
protected:
    void SetUp() override {
        clearZoneProfile();
        // Emptying matters because InitZoneTypes(false) leaves a table with rows untouched; rows
        // from an earlier test would otherwise survive into this one.
        FreeZoneTypes();
    }
    void TearDown() override {
        clearZoneProfile();
        FreeZoneTypes();
        // A test may have replaced the core registry with a server list, and that list decides
        // which types enter the table for whichever test runs next.
        qv_zone_type_list_restore_builtin();
    }
};

TEST_F(ZoneTypes, BuiltInRowsAndTheTypesThatEnter) {
    // These are the static GUI rows, independent of the registry. Their sequence is not numeric,
    // and the table built from them keeps it.
    const auto rows = qv_gui_zone_type_rows();
    std::vector<int> order;
    for (const QV_GuiZoneTypeRow &row : rows) order.push_back(row.coreType);
    EXPECT_EQ(order, (std::vector<int>{0, 6, 14, 19, 26, 1, 33, 3, 21, 22, 30, 2, 13, 12,
                                       16, 18, 15, 5, 4, 8, 9, 10, 11, 17, 7, 20, 25, 28}));
    struct Full {
        int type;
        const char *name;
        // A COLORREF holds its bytes as 0x00BBGGRR, so 0x0000FF is red and 0x00FFFF is yellow.
        COLORREF line, selected, deselected, brush;
        // Styles 0 to 5 are the Windows HS_ hatch numbers, for example 2 for HS_FDIAGONAL and 5
        // for HS_DIAGCROSS. The negative ones are not hatches: -2 is no fill and -1 is solid.
        int style, category;
    } full[] = {
        {1, "restricted zone", 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFFFF, -2, 0x10},
        {6, "exclusion zone", 0x000000, 0xFFFFFF, 0x000000, 0x000000, 5, 0x2},
        {14, "object-block zone", 0xC0C0C0, 0xFFFFFF, 0x000000, 0xC0C0C0, 2, 0x4},
        {25, "sunshine zone", 0x00FFFF, 0x00FFFF, 0x000000, 0xFFFFFF, 2, 0x800000},
    };
    for (const Full &f : full) {
        SCOPED_TRACE(f.name);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r.coreType == f.type; });
        // Must stop the test here, as the checks below dereference the iterator.
        ASSERT_NE(row, rows.end());
        EXPECT_STREQ(row->internalName, f.name);
        EXPECT_EQ(row->line, f.line);
        EXPECT_EQ(row->selected, f.selected);
        EXPECT_EQ(row->deselected, f.deselected);
        EXPECT_EQ(row->brush, f.brush);
        EXPECT_EQ(row->brushStyle, f.style);
        EXPECT_EQ(row->category, f.category);
    }
    // With the built-in core registry: exactly the rows whose types it names (23 is named, has no row).
    InitZoneTypes(false);
    std::vector<int> entered;
    for (CZoneType *type : g_mapZoneTypes.Rows()) entered.push_back(type->GetCoreType());
    // The row sequence from above with 2, 13, 4, 10, 11, 17, 7, 25 and 28 left out; the others
    // keep their places.
    EXPECT_EQ(entered, (std::vector<int>{0, 6, 14, 19, 26, 1, 33, 3, 21, 22, 30, 12, 16, 18, 15, 5, 8, 9, 20}));
    // Two different reasons for being absent: 23, 24, 27, 29, 31 and 32 have no GUI row, while 2
    // and 4 have a row but do not enter with the built-in registry.
    for (int type : {23, 24, 27, 29, 31, 32, 2, 4}) EXPECT_EQ(FindZoneType(type), nullptr) << type;
    // No registry values: the restricted zone is a red outline, white selected halo, black halo, no fill.
    const CZoneType *restricted = FindZoneType(1);
    ASSERT_NE(restricted, nullptr);
    EXPECT_EQ(restricted->m_crLine, 0x0000FFu);
    EXPECT_EQ(restricted->m_crSelected, 0xFFFFFFu);
    EXPECT_EQ(restricted->m_crDeselected, 0x000000u);
    EXPECT_EQ(restricted->m_nBrushStyle, kBrushNone);
    EXPECT_EQ(restricted->m_nCategory, 0x10);
    EXPECT_STREQ(restricted->GetUserName(), nameOf(1));
    // Not forced: a table with rows stays as it is.
    FindZoneType(1)->m_crLine = 0x123456;
    InitZoneTypes(false);
    EXPECT_EQ(FindZoneType(1)->m_crLine, 0x123456u);
    // Forcing rebuilds the values even though rows exist; with an empty profile the edited line
    // colour falls back to red.
    InitZoneTypes(true);
    EXPECT_EQ(FindZoneType(1)->m_crLine, 0x0000FFu);
}

TEST_F(ZoneTypes, ServerListsDecideTheTableAtEachRebuild) {
    // A server naming 24, 27, 29, 31 and 32 (and 25): only 25 has a row.
    std::vector<QV_ZoneTypeEntry> list;
    // Type 25 enters only through a list like this one, since the built-in registry leaves it out.
    for (int type : {0, 1, 6, 24, 25, 27, 29, 31, 32})
        list.push_back({type, type == 25 ? "Sunshine" : "Zone", "", 4, 1, 1, QV_ZONE_ATTR_RECTANGLE});
    ASSERT_EQ(qv_zone_type_list_refill(static_cast<int>(list.size()), 40, list.data(), static_cast<int>(list.size())),
              QV_OK);
    InitZoneTypes(false);
    std::vector<int> entered;
    for (CZoneType *type : g_mapZoneTypes.Rows()) entered.push_back(type->GetCoreType());
    // The result follows the GUI rows, not the server's list: 6 comes before 1 although the list
    // names 1 first.
    EXPECT_EQ(entered, (std::vector<int>{0, 6, 1, 25}));
    ASSERT_NE(FindZoneType(25), nullptr);
    EXPECT_EQ(FindZoneType(25)->m_nBrushStyle, HS_FDIAGONAL);
    // The next list drops 6: gone after the zones panel's rebuild.
    list.erase(list.begin() + 2);
    ASSERT_EQ(qv_zone_type_list_refill(static_cast<int>(list.size()), 40, list.data(), static_cast<int>(list.size())),
              QV_OK);
    // Without this the unforced InitZoneTypes below would keep the old rows, and type 6 with them.
    FreeZoneTypes();
    InitZoneTypes(false);
    EXPECT_EQ(FindZoneType(6), nullptr);
    EXPECT_NE(FindZoneType(1), nullptr);
}

TEST_F(ZoneTypes, ProfileValuesOverTheDefaults) {
    LogCapture log;
    const char *restricted = nameOf(1);
    ASSERT_NE(restricted, nullptr);
    // Line colour default 0x0000FF, brush style default -2.
    struct Case {
        const char *section;
        const char *value;
        // One int serves both kinds of case: a colour of at most 0xFFFFFF fits, and a brush style
        // may be negative.
        int expected;
        // The refused colours sit just outside 0 to 16777215 (0xFFFFFF), or are not plain decimal:
        // "16777216" is one too many and "0xFF" is hexadecimal. "12345678901" does not fit in 32
        // bits, so it checks that an overflowing number is refused rather than wrapped to some
        // style. Blanks around the digits are accepted.
        bool taken;
    } cases[] = {
        {strPROFILE_ZONELINECOLOR, "16711680", 0xFF0000, true},  // blue
        {strPROFILE_ZONELINECOLOR, " 255 ", 255, true},
        {strPROFILE_ZONELINECOLOR, "-1", 0x0000FF, false},
        {strPROFILE_ZONELINECOLOR, "16777216", 0x0000FF, false},
        {strPROFILE_ZONELINECOLOR, "0xFF", 0x0000FF, false},
        {strPROFILE_ZONEBRUSHSTYLE, "4", 4, true},
        {strPROFILE_ZONEBRUSHSTYLE, "-1", -1, true},
        {strPROFILE_ZONEBRUSHSTYLE, "9", -2, false},
        {strPROFILE_ZONEBRUSHSTYLE, "-3", -2, false},
        {strPROFILE_ZONEBRUSHSTYLE, "x", -2, false},
        {strPROFILE_ZONEBRUSHSTYLE, "12345678901", -2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " = " + c.value);
        // Each case starts from an empty profile, so a refused value can only fall back to the
        // built-in default and not to the previous case's value.
        clearZoneProfile();
        writeProfile(c.section, restricted, c.value);
        // Cleared right before the rebuild so that the count below covers this case's parsing
        // alone.
        log.clear();
        InitZoneTypes(true);
        const CZoneType *row = FindZoneType(1);
        ASSERT_NE(row, nullptr);
        // Compares the contents of the section names, not their addresses, to choose which field
        // the case is about.
        const bool style = std::string(c.section) == strPROFILE_ZONEBRUSHSTYLE;
        EXPECT_EQ(style ? row->m_nBrushStyle : static_cast<int>(row->m_crLine), c.expected);
        // A refused text is told once, as a warning; a taken one silently.
        size_t warnings = 0;
        for (const std::string &line : log.lines()) warnings += line.find("WARNING") != std::string::npos ? 1 : 0;
        EXPECT_EQ(warnings, c.taken ? 0u : 1u);
    }
    // The selected colour was never written, so it still has its own default: each value falls
    // back separately.
    EXPECT_EQ(FindZoneType(1)->m_crSelected, 0xFFFFFFu);
    // A number stored as a number (not text) is not a colour text either.
    clearZoneProfile();
    // 0xFF0000 would be a valid blue if it were taken; the red default below shows that the type
    // of the stored value counts.
    ASSERT_EQ(qv_profile_write_dword_at(strPROFILE, strPROFILE_ZONELINECOLOR, restricted, 0xFF0000), 0);
    InitZoneTypes(true);
    EXPECT_EQ(FindZoneType(1)->m_crLine, 0x0000FFu);
    // Registering an existing row replaces its colours and style, never its name or category.
    RegisterZoneType(1, "another name", 0x111111, 0x222222, 0x333333, 0x444444, 3, 0x99);
    const CZoneType *row = FindZoneType(1);
    EXPECT_STREQ(row->GetInternalName(), "restricted zone");
    EXPECT_EQ(row->m_nCategory, 0x10);
    // The colour arguments run line, selected, deselected, brush, so the third one arrives here.
    EXPECT_EQ(row->m_crDeselected, 0x333333u);
    EXPECT_EQ(row->m_nBrushStyle, 3);
    // A type the core registry does not name is not registered.
    RegisterZoneType(2, "counting zone", 0, 0, 0, 0, -2, 0x100);
    // Type 2 does have a GUI row, so it is the missing registry name that keeps it out.
    EXPECT_EQ(FindZoneType(2), nullptr);
}

// ---- the dialog ----

class ZoneColorsDialog : public ZoneTypes {
protected:
    void SetUp() override {
        // The base goes first: it empties the profile and the table, and the rows must be built
        // from that empty profile before a dialog lists them.
        ZoneTypes::SetUp();
        InitZoneTypes(true);
        // Answers message boxes with IDOK and counts them, so a range message does not wait for a
        // user and can be checked afterwards.
        boxes = std::make_unique<UiScriptedBoxes>(IDOK);
    }
    void TearDown() override {
        // The chooser hook is global and stays until replaced, so it must not reach later tests.
        UiSetColorDialogHook(nullptr);
        boxes.reset();
        ZoneTypes::TearDown();
    }
    // Runs the dialog with the hook acting in it; answers DoModal's result.
    INT_PTR run(const std::function<void(CDlgZoneColors &)> &act) {
        // The hook must exist before DoModal and outlive it, hence a local in this function.
        // DoModal returns only once the dialog has ended, so each act passed in has to finish by
        // clicking OK or Cancel.
        UiScriptedDialogs hook([&](CDialog &dialog) {
            auto *zoneColors = dynamic_cast<CDlgZoneColors *>(&dialog);
            // Leaves only the lambda, not the test, so act is skipped when another dialog appears.
            ASSERT_NE(zoneColors, nullptr);
            act(*zoneColors);
        });
        CDlgZoneColors dialog;
        return dialog.DoModal();
    }
    static CListBox *list(CDialog &d) { return static_cast<CListBox *>(d.GetDlgItem(IDC_ZONECOLORS_TYPES)); }
    static CComboBox *hatch(CDialog &d) { return static_cast<CComboBox *>(d.GetDlgItem(IDC_ZONECOLORS_HATCH)); }
    // Gives null when the control is missing or is not of the preview class, which the hatch and
    // list casts above would not notice.
    static CDlgZoneColorsSample *sample(CDialog &d, UINT id) {
        return dynamic_cast<CDlgZoneColorsSample *>(d.GetDlgItem(static_cast<int>(id)));
    }
    // Selects the list entry of a core type.
    static void select(CDialog &d, QV_ZoneType type) {
        // The entries are sorted by name, so the position of a type is not fixed; it is found
        // through the row pointer kept as item data.
        CListBox *types = list(d);
        for (int i = 0; i < types->GetCount(); ++i) {
            if (reinterpret_cast<CZoneType *>(types->GetItemData(i))->GetCoreType() == type) {
                UiUserSelect(types, i);
                return;
            }
        }
        // Records the failure without stopping, so the caller goes on with the earlier selection.
        ADD_FAILURE() << "no entry for type " << type;
    }
    static void chooseColors(COLORREF color) {
        // The colour is captured by value because the hook runs later, when the button is clicked
        // and this function has returned.
        UiSetColorDialogHook([color](CColorDialog &chooser) {
            chooser.SetColor(color);
            return static_cast<INT_PTR>(IDOK);
        });
    }
    std::unique_ptr<UiScriptedBoxes> boxes;
};

TEST_F(ZoneColorsDialog, ListHatchesAndLiveColourEdits) {
    // Changed in the table only, before the dialog opens and without a write to the profile. It
    // serves twice: style 4 must be shown as "Crosshatch", and Cancel must undo it.
    FindZoneType(6)->m_nBrushStyle = HS_CROSS;
    const INT_PTR result = run([&](CDlgZoneColors &d) {
        // Every row under its user name, sorted without regard to ASCII case; entry 0 selected.
        std::vector<std::string> texts;
        for (int i = 0; i < list(d)->GetCount(); ++i) {
            CString t;
            list(d)->GetText(i, t);
            texts.emplace_back(t.GetString());
        }
        EXPECT_EQ(texts.size(), static_cast<size_t>(g_mapZoneTypes.GetCount()));
        EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end(), asciiLess));
        EXPECT_EQ(list(d)->GetCurSel(), 0);
        // The hatch entries with their styles, in their order.
        ASSERT_EQ(hatch(d)->GetCount(), 8);
        // The list position is not the style: style 4 is at index 5 and solid (-1) at index 1. The
        // item data is an unsigned, pointer-sized value, so it is cast back through intptr_t to
        // recover the negative styles.
        const int styles[] = {-2, -1, 2, 3, 5, 4, 0, 1};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(static_cast<intptr_t>(hatch(d)->GetItemData(i))), styles[i]);
        CString entry;
        hatch(d)->GetLBText(0, entry);
        EXPECT_STREQ(entry, "None");
        // Style 4 selects "Crosshatch".
        select(d, 6);
        hatch(d)->GetLBText(hatch(d)->GetCurSel(), entry);
        EXPECT_STREQ(entry, "Crosshatch");
        // A chosen colour goes into the row at once and both previews show the row.
        select(d, 1);
        chooseColors(0x123456);
        UiUserClick(d.GetDlgItem(IDC_ZONECOLORS_LINE_COLOR));
        EXPECT_EQ(FindZoneType(1)->m_crLine, 0x123456u);
        chooseColors(0x00AA00);
        UiUserClick(d.GetDlgItem(IDC_ZONECOLORS_SELECTED_COLOR));
        EXPECT_EQ(FindZoneType(1)->m_crSelected, 0x00AA00u);
        chooseColors(0x0000AA);
        UiUserClick(d.GetDlgItem(IDC_ZONECOLORS_BRUSH_COLOR));
        EXPECT_EQ(FindZoneType(1)->m_crBrush, 0x0000AAu);
        UiUserSelect(hatch(d), 1);  // solid
        EXPECT_EQ(FindZoneType(1)->m_nBrushStyle, kBrushSolid);
        for (UINT id : {IDC_ZONECOLORS_SAMPLE_SELECTED, IDC_ZONECOLORS_SAMPLE_DESELECTED}) {
            CDlgZoneColorsSample *preview = sample(d, id);
            ASSERT_NE(preview, nullptr);
            // The preview holds the table's own row, not a copy, which is why an edit shows up in
            // it.
            EXPECT_EQ(preview->GetZoneType(), FindZoneType(1));
            EXPECT_EQ(preview->IsSelected(), id == IDC_ZONECOLORS_SAMPLE_SELECTED);
            // Lets pending paint messages run before pixels are read from the window.
            UiPumpFor(30);
            CRect client;
            preview->GetClientRect(&client);
            // The outline on the left border, the solid fill inside.
            EXPECT_EQ(UiWindowPixel(preview, 0, client.Height() / 2), 0x123456u);
            EXPECT_EQ(UiWindowPixel(preview, client.Width() / 2, client.Height() / 2), 0x0000AAu);
        }
        // A cancelled chooser changes nothing.
        UiSetColorDialogHook([](CColorDialog &) { return static_cast<INT_PTR>(IDCANCEL); });
        UiUserClick(d.GetDlgItem(IDC_ZONECOLORS_LINE_COLOR));
        EXPECT_EQ(FindZoneType(1)->m_crLine, 0x123456u);
        UiUserClick(d.GetDlgItem(IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    // Cancel: the store's values again (none: the defaults), also for the hatch changed before.
    EXPECT_EQ(FindZoneType(1)->m_crLine, 0x0000FFu);
    EXPECT_EQ(FindZoneType(1)->m_crBrush, 0xFFFFFFu);
    EXPECT_EQ(FindZoneType(1)->m_nBrushStyle, kBrushNone);
    // HS_DIAGCROSS is the built-in style 5 of type 6, so Cancel reloads all rows and not just the
    // one selected in the dialog.
    EXPECT_EQ(FindZoneType(6)->m_nBrushStyle, HS_DIAGCROSS);
    EXPECT_EQ(profileText(strPROFILE_ZONELINECOLOR, nameOf(1)), "<none>");
}

TEST_F(ZoneColorsDialog, OkWritesEveryTypeAndTheWidths) {
    writeProfile(strPROFILE_ZONELINECOLOR, nameOf(6), "65280");
    // SetUp has already filled the table, so the value just written is picked up only by a forced
    // rebuild.
    InitZoneTypes(true);
    const INT_PTR result = run([&](CDlgZoneColors &d) {
        // With no width stored, the dialog starts from a foreground width of 3.
        EXPECT_EQ(d.m_nForegroundWidth, 3);
        select(d, 1);
        chooseColors(0x123456);
        UiUserClick(d.GetDlgItem(IDC_ZONECOLORS_LINE_COLOR));
        UiUserType(d.GetDlgItem(IDC_ZONECOLORS_FOREGROUND_WIDTH), "7");
        UiUserType(d.GetDlgItem(IDC_ZONECOLORS_BACKGROUND_WIDTH), "0");
        UiUserType(d.GetDlgItem(IDC_ZONECOLORS_HANDLE_WIDTH), "9");
        EXPECT_EQ(sample(d, IDC_ZONECOLORS_SAMPLE_SELECTED)->GetZoneType(), FindZoneType(1));
        UiUserClick(d.GetDlgItem(IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(boxes->Count(), 0u);
    // Colours are stored as decimal text: 0x123456 is 1193046, and 0xFFFFFF below is 16777215.
    EXPECT_EQ(profileText(strPROFILE_ZONELINECOLOR, nameOf(1)), "1193046");
    EXPECT_EQ(profileText(strPROFILE_ZONESELECTEDCOLOR, nameOf(1)), "16777215");
    EXPECT_EQ(profileText(strPROFILE_ZONEDESELECTEDCOLOR, nameOf(1)), "0");
    EXPECT_EQ(profileText(strPROFILE_ZONEBRUSHSTYLE, nameOf(1)), "-2");
    // Type 6 was not touched in the dialog; its stored green (65280 is 0x00FF00) must survive
    // being written again.
    EXPECT_EQ(profileText(strPROFILE_ZONELINECOLOR, nameOf(6)), "65280");
    EXPECT_EQ(profileText(strPROFILE_ZONEBRUSHSTYLE, nameOf(6)), "5");
    // Type 14 was neither selected nor stored before. OK writes its default 0xC0C0C0 (12632256)
    // all the same.
    EXPECT_EQ(profileText(strPROFILE_ZONEBRUSHCOLOR, nameOf(14)), "12632256");
    EXPECT_EQ(profileText(strPROFILE_ZONESTYLES, strKEY_PENWIDTHFOREGROUND), "7");
    EXPECT_EQ(profileText(strPROFILE_ZONESTYLES, strKEY_PENWIDTHBACKGROUND), "0");
    EXPECT_EQ(profileText(strPROFILE_ZONESTYLES, strKEY_HANDLEWIDTH), "9");
    // Read back by the drawing settings and by a rebuilt table.
    EXPECT_EQ(CDraw::m_iDefaultPenWidthForeground, 7);
    EXPECT_EQ(CDraw::m_iDefaultPenWidthBackground, 0);
    EXPECT_EQ(CDraw::m_iDefaultHandleWidth, 9);
    // Dropping the rows first makes the rebuild read the profile, so the checks below cannot pass
    // on values left in memory.
    FreeZoneTypes();
    InitZoneTypes(false);
    EXPECT_EQ(FindZoneType(1)->m_crLine, 0x123456u);
    EXPECT_EQ(FindZoneType(6)->m_crLine, 0x00FF00u);
}

TEST_F(ZoneColorsDialog, WidthsOutsideTheirRangesKeepTheDialogOpen) {
    struct Case {
        UINT edit;
        const char *text;
        // Zero is accepted for the background width but refused for the foreground and handle
        // widths; 10 is refused for all three. "12x" covers text that is not a number.
        bool accepted;
    } cases[] = {
        {IDC_ZONECOLORS_FOREGROUND_WIDTH, "0", false}, {IDC_ZONECOLORS_FOREGROUND_WIDTH, "10", false},
        {IDC_ZONECOLORS_HANDLE_WIDTH, "10", false},    {IDC_ZONECOLORS_HANDLE_WIDTH, "0", false},
        {IDC_ZONECOLORS_BACKGROUND_WIDTH, "10", false}, {IDC_ZONECOLORS_FOREGROUND_WIDTH, "12x", false},
        {IDC_ZONECOLORS_BACKGROUND_WIDTH, "0", true},  {IDC_ZONECOLORS_HANDLE_WIDTH, "1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " = " + c.text);
        // The scripted boxes are shared by all cases, so the count has to start again at zero.
        boxes->Clear();
        bool endedAtOnce = false;
        const INT_PTR result = run([&](CDlgZoneColors &d) {
            const int before = sample(d, IDC_ZONECOLORS_SAMPLE_SELECTED)->GetZoneType() != nullptr ? 1 : 0;
            EXPECT_EQ(before, 1);
            UiUserType(d.GetDlgItem(static_cast<int>(c.edit)), c.text);
            UiUserClick(d.GetDlgItem(IDOK));
            // Read before the Cancel click below, which would end the dialog as well and hide
            // whether OK did.
            endedAtOnce = d.IsEnded();
            // A refused OK leaves the dialog running, and DoModal would not return without this.
            if (!endedAtOnce) UiUserClick(d.GetDlgItem(IDCANCEL));
        });
        EXPECT_EQ(endedAtOnce, c.accepted);
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        // The range message, once when typed and once at OK.
        EXPECT_EQ(boxes->Count(), c.accepted ? 0u : 2u);
        if (!c.accepted) {
            // The refused OK must write nothing at all, so the foreground width is looked up
            // whichever edit was wrong.
            EXPECT_EQ(profileText(strPROFILE_ZONESTYLES, strKEY_PENWIDTHFOREGROUND), "<none>");
        }
        clearZoneProfile();
    }
}

// Ctrl+Shift+C in the main window runs the dialog (constructed there), whatever it answers.
class ZoneColoursCommand : public apptest::AppTest {};

TEST_F(ZoneColoursCommand, CtrlShiftCOpensTheDialog) {
    open_window(false);
    app->m_hAccel = CKelvaraApp::LoadAcceleratorTable();
    int opened = 0;
    {
        UiScriptedDialogs hook([&](CDialog &dialog) {
            // Other dialogs of the main window may pass through the hook; they are left alone and
            // not counted.
            if (dynamic_cast<CDlgZoneColors *>(&dialog) == nullptr) return;
            ++opened;
            // Ends the dialog from inside the hook so that the key press below can return.
            dialog.EndDialog(IDCANCEL);
        });
        UiUserKey(main, 'C', MK_CONTROL | MK_SHIFT);
        // Ctrl+C without Shift must not open the dialog, so the count stays at 1 after both keys.
        UiUserKey(main, 'C', MK_CONTROL);
    }
    EXPECT_EQ(opened, 1);
    // This fixture does not derive from ZoneTypes, so the table and the profile are cleaned up by
    // hand.
    FreeZoneTypes();
    clearZoneProfile();
}

}  // namespace
