// The event list and the event editor on the loaded scene setup page: the rows around the
// camera-tampered event, their texts and colours, the add, modify, delete and default flows, and the
// editor's types, zone combos, speed values, range and order checks, read-only mode and messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneHarness.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/QVProductInfo.h"
#include "runtime/QVGuiMessages.h"

namespace {

using namespace scenepage;

// Scripted user tests of the event panel against a loaded configuration. A test fills the
// configuration in the load callback or edits it afterwards, acts on the panel by click, key or
// row selection, and reads the descriptors back to see what was stored. with_editor joins the two
// sides: it installs a hook that receives the editor, runs the action and reports whether the
// editor appeared. Tests that add events behind the panel's back refresh it before using the rows.
// Row numbers and descriptor indexes can differ when a channel holds a camera-tampered event.
class EventList : public ScenePageTest {
protected:
    // The index is the descriptor's place in the channel's list, which counts the camera-tampered
    // event too, so a row number has to go through DescriptorIndexOfRow where such an event comes
    // earlier.
    const _qv_EventDescriptor *event(int index, int channelId = 1) const {
        return qv_config_get_at_event_descriptor(config(), channelId, index);
    }
    int count(int channelId = 1) const { return qv_config_get_num_events(config(), channelId); }
    void select_row(int row) {
        events()->GetList().SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // Runs the editor through a button of the panel (or another action) with the hook; whether the editor
    // opened.
    bool with_editor(const std::function<void(CEventEditDlg &editor)> &hook, const std::function<void()> &action) {
        // Set inside the callback, so false afterwards means the action raised no editor. Hooks
        // that are expected to run close the editor themselves, by ok or EndDialog; the empty ones
        // belong to actions that must open nothing.
        bool opened = false;
        UiScriptedDialogs dialogs([&](CDialog &dialog) {
            auto *editor = dynamic_cast<CEventEditDlg *>(&dialog);
            // The assertion returns from the lambda alone: another kind of dialog leaves opened
            // false and the hook unrun, while the failure is still recorded.
            ASSERT_NE(editor, nullptr);
            opened = true;
            hook(*editor);
        });
        action();
        return opened;
    }
    void click(UINT id) { UiUserClick(events()->GetDlgItem(id)); }
    static CString text_of(CDialog &dialog, UINT id) {
        CString text;
        dialog.GetDlgItem(id)->GetWindowText(text);
        return text;
    }
    static void ok(CEventEditDlg &editor) { UiUserClick(editor.GetDlgItem(IDOK)); }
};

// The in/out pair: outside zone 4 and inside zone 6.
void doors(_qv_config *config) {
    add_zone(config, 1, kOutside, 4, points_for(kOutside, 0));
    add_zone(config, 1, kInside, 6, points_for(kInside, 40));
    add_zone(config, 1, kRestricted, 8, points_for(kRestricted, 80));
}

TEST_F(EventList, RowsSkipTheCameraTamperedEvent) {
    // On channel 1 the tampered event takes index 0, which pushes rows 0 and 1 to indexes 1 and 2.
    // On channel 2 it comes last and shifts nothing.
    load([](_qv_config *config) {
        add_event(config, 1, kTampered);
        add_event(config, 1, kVideoLost);
        add_event(config, 1, kLeftUnattended);
        add_event(config, 2, kVideoLost);
        add_event(config, 2, kTampered);
    });
    ASSERT_EQ(events()->GetRowCount(), 2);
    EXPECT_EQ(events()->GetList().GetItemCount(), 2);
    EXPECT_EQ(events()->DescriptorIndexOfRow(0), 1);
    EXPECT_EQ(events()->DescriptorIndexOfRow(1), 2);
    EXPECT_EQ(events()->DescriptorIndexOfRow(2), -1);
    // Deleting row 0 deletes the event after the tampered one.
    select_row(0);
    click(IDC_EVENTS_DELETE);
    ASSERT_EQ(count(), 2);
    // Index 0 is still the tampered event, and the left-unattended one has moved from index 2 to
    // 1. A delete that took the row number for the index would have removed the tampered event
    // instead.
    EXPECT_EQ(qv_eventdescript_get_type(event(0)), kTampered);
    EXPECT_EQ(qv_eventdescript_get_type(event(1)), kLeftUnattended);
    EXPECT_EQ(events()->GetRowCount(), 1);
    // Where the tampered event comes last, rows are the events' indexes.
    choose_camera(1);
    EXPECT_EQ(events()->GetRowCount(), 1);
    EXPECT_EQ(events()->DescriptorIndexOfRow(0), 0);
}

TEST_F(EventList, RowTextsAndColours) {
    load([](_qv_config *config) {
        for (int id : {2, 3, 5, 7}) add_zone(config, 1, kRestricted, id, points_for(kRestricted, id));
        add_event(config, 1, kCountedIn, {3, 5});
        // The 0 in the second slot leaves a gap before zone 7. The text expected below is the name
        // and 3 alone, so the zone behind the gap is not shown.
        add_event(config, 1, kCountedIn, {3, 0, 7});
    });
    // A type the product does not offer (a load from a server keeps only those it offers).
    add_event(config(), 1, kOther, {2}, 8);
    events()->Refresh();
    // Fetched after the last add and kept for the whole schedule loop. RowText reads the
    // descriptor anew on each call, so the schedule changes below need no Refresh.
    _qv_EventDescriptor *first = qv_config_get_at_event_descriptor(config(), 1, 0);
    const std::string name = qv_event_get_full_name(kCountedIn, 0);
    EXPECT_EQ(events()->RowText(0, 0).GetString(), name + " 3 5");
    EXPECT_EQ(events()->RowText(1, 0).GetString(), name + " 3");
    EXPECT_EQ(events()->RowText(2, 1).GetString(), std::string("8"));
    EXPECT_EQ(events()->RowText(9, 0).GetString(), std::string());
    // The condition column from the schedule; the weekday letters are the catalogue's.
    std::string letters = message(558);
    ASSERT_EQ(letters.size(), 7u);
    std::string weekdays = letters;
    // Bit 0 of the day mask goes with the first letter, Sunday, and bit 6 with the last, Saturday.
    // 0x3E has bits 1 to 5 set, so both ends become dashes.
    weekdays[0] = weekdays[6] = '-';
    const std::string window = "08:00-17:30  ";
    // The column spells out one restriction, taken in the order time, date, days, and shows each
    // further one as dots. With 0x7E and both windows the time is written, and two groups of dots
    // stand for the date and the missing Sunday. All seven days, 0x7F, count as no restriction.
    struct Case {
        const char *what;
        int days;
        bool time, date;
        std::string expected;
    } cases[] = {
        {"every day", 0x7F, false, false, ""},
        {"Monday to Friday", 0x3E, false, false, weekdays + "  "},
        {"a time window", 0x7F, true, false, window},
        {"a time and a date window", 0x7F, true, true, window + " ... "},
        {"both windows and no Sunday", 0x7E, true, true, window + " ...  ... "},
        {"a date window", 0x7F, false, true, "01/02/24-12/31/24  "},
        {"a date window and no Sunday", 0x7E, false, true, "01/02/24-12/31/24   ... "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's windows as well as its days. Without it the date-only case
        // would still carry 08:00-17:30 from the case before and show the time first.
        qv_eventdescript_set_all_days(first);
        if (c.time) qv_eventdescript_set_restrict_time(first, 8, 0, 17, 30);
        if (c.date) qv_eventdescript_set_restrict_date(first, 2024, 1, 2, 2024, 12, 31);
        qv_eventdescript_set_restrict_days(first, c.days);
        EXPECT_EQ(std::string(events()->RowText(0, 2).GetString()), c.expected);
    }
    EXPECT_EQ(events()->RowColor(0), CSettingEventsDlg::kValidColor);
    EXPECT_EQ(events()->RowColor(2), CSettingEventsDlg::kInvalidColor);
    EXPECT_EQ(events()->RowColor(7), CSettingEventsDlg::kInvalidColor);
    // A grey row cannot be edited.
    select_row(2);
    EXPECT_FALSE(with_editor([](CEventEditDlg &) {}, [&] { click(IDC_EVENTS_MODIFY); }));
}

TEST_F(EventList, AddOffersTheEventsWithoutZoneAndAppendsTheConfirmedOne) {
    load();
    std::vector<std::string> offered;
    EXPECT_TRUE(with_editor(
        [&](CEventEditDlg &editor) {
            offered = texts(&editor.m_comboEventType);
            EXPECT_TRUE(editor.m_comboEventType.IsWindowEnabled());
            EXPECT_EQ(editor.m_comboZone1.GetStyle() & WS_VISIBLE, 0u);
            ok(editor);
        },
        [&] { click(IDC_EVENTS_ADD); }));
    EXPECT_EQ(offered, (std::vector<std::string>{qv_event_get_full_name(kLeftUnattended, 0),
                                                 qv_event_get_full_name(kVideoLost, 0)}));
    // The new event's type (the first of the user's) is the one selected.
    ASSERT_EQ(count(), 1);
    // The combo lists left-unattended first, yet an untouched OK stores video-lost, so the
    // editor's starting selection is not entry 0.
    EXPECT_EQ(qv_eventdescript_get_type(event(0)), kVideoLost);
    EXPECT_EQ(qv_eventdescript_get_severity(event(0)), 4);  // the type's default
    EXPECT_EQ(events()->GetRowCount(), 1);
    // Cancelled: nothing added.
    EXPECT_TRUE(with_editor([](CEventEditDlg &editor) { editor.EndDialog(IDCANCEL); }, [&] { click(IDC_EVENTS_ADD); }));
    EXPECT_EQ(count(), 1);
    // The product's default events replace the channel's.
    click(IDC_EVENTS_DEFAULT);
    // Zero because the product in this setup has no default events; the video-lost event added
    // above is dropped, not kept beside them.
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(events()->GetRowCount(), 0);
}

TEST_F(EventList, ModifyOpensOnActivationAndKeepsWhatItDoesNotShow) {
    load([](_qv_config *config) {
        doors(config);
        // Both events have a zone in the third slot, the second one after a 0. The editor must
        // hand back the extra zone and the gap unchanged.
        add_event(config, 1, kCountedIn, {4, 6, 8}, 6);
        add_event(config, 1, kEntered, {8, 0, 6}, 2);
    });
    // Copies taken before the editor runs are a reference that the edit cannot change. They belong
    // to the test, which releases them with qv_eventdescript_finish at the end.
    _qv_EventDescriptor *in = nullptr, *entered = nullptr;
    ASSERT_EQ(qv_eventdescript_copy(event(0), &in), QV_OK);
    ASSERT_EQ(qv_eventdescript_copy(event(1), &entered), QV_OK);
    // A double click on the first row: the type fixed, OK stores it as it was, the third zone included.
    EXPECT_TRUE(with_editor(
        [](CEventEditDlg &editor) {
            EXPECT_FALSE(editor.m_comboEventType.IsWindowEnabled());
            EXPECT_EQ(text_of(editor, IDC_EVENT_ZONE1_LABEL), qv_get_gui_message(556, 0));
            ok(editor);
        },
        [&] { UiUserDoubleClickRow(&events()->GetList(), 0); }));
    EXPECT_EQ(qv_eventdescript_compare(in, event(0)), 0);
    // Enter on the second row.
    select_row(1);
    EXPECT_TRUE(with_editor([](CEventEditDlg &editor) { ok(editor); },
                            [&] {
                                UiUserFocus(&events()->GetList());
                                UiUserKey(&events()->GetList(), VK_RETURN);
                            }));
    EXPECT_EQ(qv_eventdescript_compare(entered, event(1)), 0);
    qv_eventdescript_finish(&in);
    qv_eventdescript_finish(&entered);
}

TEST_F(EventList, LockedEditorDisablesItsInputsAndOkStoresTheSameEvent) {
    load([](_qv_config *config) {
        doors(config);
        add_zone(config, 1, kDirection, 2, points_for(kDirection, 0));
        const int index = add_event(config, 1, kSpeed, {2, 0, 6}, 5);
        _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 1, index);
        // Values that are easily damaged on the way through a dialog: 22:15 to 06:45 crosses
        // midnight, the dates cross the end of a year, 0x2A sets bits 1, 3 and 5 (Monday,
        // Wednesday, Friday), and 6300 is no whole number of mph.
        qv_eventdescript_set_restrict_time(event, 22, 15, 6, 45);
        qv_eventdescript_set_restrict_date(event, 2024, 3, 1, 2025, 2, 28);
        qv_eventdescript_set_restrict_days(event, 0x2A);
        qv_eventdescript_set_param(event, 0, 6300);
        qv_eventdescript_set_prealarm(event, 7);
        qv_eventdescript_set_postalarm(event, 13);
    });
    _qv_EventDescriptor *copy = nullptr;
    ASSERT_EQ(qv_eventdescript_copy(event(0), &copy), QV_OK);
    page()->LockSettings(true);
    bool opened = false;
    UiScriptedDialogs dialogs([&](CDialog &dialog) {
        opened = true;
        for (UINT id : {IDC_EVENT_TYPE, IDC_EVENT_ALERT, IDC_EVENT_ZONE1, IDC_EVENT_PARAM1, IDC_EVENT_PARAM2,
                        IDC_EVENT_DATE_CHECK, IDC_EVENT_TIME_CHECK, IDC_EVENT_START_DATE, IDC_EVENT_END_TIME,
                        IDC_EVENT_SUNDAY, IDC_EVENT_SATURDAY})
            EXPECT_FALSE(dialog.GetDlgItem(id)->IsWindowEnabled()) << id;
        EXPECT_TRUE(dialog.GetDlgItem(IDOK)->IsWindowEnabled());
        // The alarm recording values pass through hidden edits.
        EXPECT_EQ(dialog.GetDlgItem(IDC_EVENT_PRE_ALARM)->GetStyle() & WS_VISIBLE, 0u);
        UiUserClick(dialog.GetDlgItem(IDOK));
    });
    // Called directly because the lock disables the panel's Modify button, so no click could reach
    // the editor.
    EXPECT_TRUE(events()->EditEvent(copy, CSettingEventsDlg::kModeModify));
    EXPECT_TRUE(opened);
    EXPECT_EQ(qv_eventdescript_compare(copy, event(0)), 0);
    // Checked against literal values as well, since the comparison would also pass if both sides
    // had changed alike.
    int speed = 0;
    qv_eventdescript_get_param(copy, 0, &speed);
    EXPECT_EQ(speed, 6300);
    EXPECT_EQ(qv_eventdescript_get_zoneid(copy, 2), 6);
    qv_eventdescript_finish(&copy);
}

TEST_F(EventList, SpeedIsShownInMphAndStoredExactlyUnlessEdited) {
    load([](_qv_config *config) {
        add_zone(config, 1, kDirection, 2, points_for(kDirection, 0));
        // At 625 per mph, 6250 is exactly 10 mph. 6300 is 10.08 and also shows as 10, so writing
        // back the shown figure would lose 50.
        for (int value : {6250, 6300, 6300}) {
            const int index = add_event(config, 1, kSpeed, {2});
            qv_eventdescript_set_param(qv_config_get_at_event_descriptor(config, 1, index), 0, value);
        }
    });
    struct Case {
        int row;
        const char *typed;  // null: taken as shown
        const char *shown;
        int stored;
    } cases[] = {{0, nullptr, "10", 6250}, {1, nullptr, "10", 6300}, {2, "12", "10", 7500}};
    // Untouched fields keep 6250 and 6300, while typing 12 in the third gives 12 * 625 = 7500. The
    // row can serve as the descriptor index here because the channel holds just the three speed
    // events.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        select_row(c.row);
        EXPECT_TRUE(with_editor(
            [&](CEventEditDlg &editor) {
                EXPECT_EQ(std::string(text_of(editor, IDC_EVENT_PARAM1).GetString()), c.shown);
                EXPECT_EQ(std::string(text_of(editor, IDC_EVENT_PARAM1_LABEL).GetString()), "Vitesse (mph)");
                if (c.typed != nullptr) UiUserType(editor.GetDlgItem(IDC_EVENT_PARAM1), c.typed);
                ok(editor);
            },
            [&] { click(IDC_EVENTS_MODIFY); }));
        int value = 0;
        qv_eventdescript_get_param(event(c.row), 0, &value);
        EXPECT_EQ(value, c.stored);
    }
}

TEST_F(EventList, OkRefusesValuesOutsideTheirRangeAndUnorderedSizes) {
    load([](_qv_config *config) {
        add_zone(config, 1, kDirection, 2, points_for(kDirection, 0));
        add_event(config, 1, kSpeed, {2});
        add_event(config, 1, kLeftUnattended);
    });
    // Parameter 0 of the speed in mph: the range and the default divided by 625, the number from 0.
    char expected[1024] = {};
    // The number of arguments must match the 6 passed below. In stored units the minimum 1, the
    // maximum 100 and the default 10 are 625, 62500 and 6250.
    const QV_MsgArg args[] = {qv_arg_text("paramVal", "200"), qv_arg_int("paramIdx", 0),
                              qv_arg_text("paramDesc", "Vitesse (mph)"), qv_arg_int("minVal", 1),
                              qv_arg_int("maxVal", 100), qv_arg_int("default", 10)};
    qv_build_string_with_args(expected, sizeof expected, 0, qv_gui_get_lang(), "KTRGU01e1", 6, args);
    select_row(0);
    // Starts true so that a hook that does not run cannot satisfy the check for false.
    bool ended = true;
    EXPECT_TRUE(with_editor(
        [&](CEventEditDlg &editor) {
            UiUserType(editor.GetDlgItem(IDC_EVENT_PARAM1), "200");
            ok(editor);
            // Read before EndDialog, which would itself end the editor. The refused OK leaves it
            // open, so the hook has to cancel it.
            ended = editor.IsEnded();
            editor.EndDialog(IDCANCEL);
        },
        [&] { click(IDC_EVENTS_MODIFY); }));
    EXPECT_FALSE(ended);
    EXPECT_EQ(boxes_with(expected), 1u) << (box_texts().empty() ? "" : box_texts().back());
    // The minimum size above the maximum: the order check's text.
    boxes->Clear();
    select_row(1);
    EXPECT_TRUE(with_editor(
        [&](CEventEditDlg &editor) {
            UiUserType(editor.GetDlgItem(IDC_EVENT_PARAM2), "60");
            UiUserType(editor.GetDlgItem(IDC_EVENT_PARAM3), "50");
            ok(editor);
            ended = editor.IsEnded();
            editor.EndDialog(IDCANCEL);
        },
        [&] { click(IDC_EVENTS_MODIFY); }));
    EXPECT_FALSE(ended);
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU01e2")), 1u);
    // A value that leaves its edit out of range is named once, when the focus goes.
    boxes->Clear();
    // No row is selected anew: the cancelled edit above left row 1 selected, and this click on
    // Modify depends on it.
    EXPECT_TRUE(with_editor(
        [&](CEventEditDlg &editor) {
            // The edit is given the focus first, because it is losing the focus to the next edit
            // that triggers the check. The cancel that follows must not add a second box.
            UiUserFocus(editor.GetDlgItem(IDC_EVENT_PARAM1));
            UiUserType(editor.GetDlgItem(IDC_EVENT_PARAM1), "0");
            UiUserFocus(editor.GetDlgItem(IDC_EVENT_PARAM2));
            editor.EndDialog(IDCANCEL);
        },
        [&] { click(IDC_EVENTS_MODIFY); }));
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU01e1")), 1u);
}

TEST_F(EventList, ZonesMustBeChosenAndDiffer) {
    load([](_qv_config *config) {
        add_zone(config, 1, kRestricted, 3, points_for(kRestricted, 0));
        add_zone(config, 1, kRestricted, 5, points_for(kRestricted, 40));
        add_event(config, 1, kPassage, {3, 5});
    });
    // An event naming a zone the channel does not have (a load would have dropped it).
    add_event(config(), 1, kEntered, {11});
    events()->Refresh();
    // Row 0 picks entry 0, zone 3, as its second zone while its first is zone 3 too, and gets
    // message 39. Row 1 names zone 11, which the channel lacks, so no first zone is chosen; -1
    // leaves the second combo alone and OK gives message 38.
    struct Case {
        int row;
        int zone2;  // the zone 2 entry chosen
        QV_GuiMessage box;
    } cases[] = {{0, 0, 39}, {1, -1, 38}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        boxes->Clear();
        select_row(c.row);
        EXPECT_TRUE(with_editor(
            [&](CEventEditDlg &editor) {
                if (c.zone2 >= 0) editor.m_comboZone2.SetCurSel(c.zone2);
                ok(editor);
                EXPECT_FALSE(editor.IsEnded());
                editor.EndDialog(IDCANCEL);
            },
            [&] { click(IDC_EVENTS_MODIFY); }));
        EXPECT_EQ(box_texts(), std::vector<std::string>{message(c.box)});
    }
}

TEST_F(EventList, AddToAnInOutZoneFeedsFromAndToByTheCountingDirection) {
    load(doors);
    UiUserSelect(zone_list(), 1);  // the inside zone
    std::vector<std::string> offered;
    struct Seen {
        std::string from, to;
        int fromId, toId;
    } in{}, out{};
    auto seen = [](CEventEditDlg &editor) {
        Seen s;
        s.from = texts(&editor.m_comboZone1).empty() ? "" : texts(&editor.m_comboZone1)[0];
        s.to = texts(&editor.m_comboZone2).empty() ? "" : texts(&editor.m_comboZone2)[0];
        s.fromId = static_cast<int>(editor.m_comboZone1.GetItemData(0));
        s.toId = static_cast<int>(editor.m_comboZone2.GetItemData(0));
        return s;
    };
    EXPECT_TRUE(with_editor(
        [&](CEventEditDlg &editor) {
            offered = texts(&editor.m_comboEventType);
            EXPECT_EQ(text_of(editor, IDC_EVENT_ZONE1_LABEL), qv_get_gui_message(556, 0));
            EXPECT_EQ(text_of(editor, IDC_EVENT_ZONE2_LABEL), qv_get_gui_message(557, 0));
            // Exit is chosen before entry, so both readings follow a real change of type, and the
            // entry event is the one left selected when OK stores it.
            UiUserSelect(&editor.m_comboEventType, 1);
            out = seen(editor);
            UiUserSelect(&editor.m_comboEventType, 0);
            in = seen(editor);
            ok(editor);
        },
        [&] { UiUserClick(zones()->GetDlgItem(IDC_ZONE_ADD_EVENT)); }));
    EXPECT_EQ(offered, (std::vector<std::string>{qv_event_get_full_name(kCountedIn, 0), qv_event_get_full_name(kCountedOut, 0)}));
    // Entering comes from outside into inside; exiting the other way.
    EXPECT_EQ(in.from, message(292));
    EXPECT_EQ(in.fromId, 4);
    EXPECT_EQ(in.to, message(291));
    EXPECT_EQ(in.toId, 6);
    EXPECT_EQ(out.from, message(291));
    EXPECT_EQ(out.fromId, 6);
    EXPECT_EQ(out.to, message(292));
    EXPECT_EQ(out.toId, 4);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(qv_eventdescript_get_type(event(0)), kCountedIn);
    EXPECT_EQ(qv_eventdescript_get_zoneid(event(0), 0), 4);
    EXPECT_EQ(qv_eventdescript_get_zoneid(event(0), 1), 6);
    EXPECT_EQ(events()->GetRowCount(), 1);
}

TEST_F(EventList, AddToAZoneNeedsItsPairAndAnEventOfItsType) {
    load([](_qv_config *config) {
        add_zone(config, 1, kInside, 1, points_for(kInside, 0));
        add_zone(config, 1, kSterile, 2, points_for(kSterile, 40));
        add_zone(config, 2, kOutside, 1, points_for(kOutside, 0));
    });
    // An inside zone without an outside one gives 516, a sterile zone with no event for its type
    // 555, and an outside zone without an inside one 515. The inside zone of channel 1 and the
    // outside zone of channel 2 form no pair. Cameras count from 0 and channels from 1, hence
    // camera + 1 below.
    struct Case {
        int camera, zone;
        QV_GuiMessage box;
    } cases[] = {{0, 0, 516}, {0, 1, 555}, {1, 0, 515}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        choose_camera(c.camera);
        UiUserSelect(zone_list(), c.zone);
        boxes->Clear();
        EXPECT_FALSE(with_editor([](CEventEditDlg &) {}, [&] { UiUserClick(zones()->GetDlgItem(IDC_ZONE_ADD_EVENT)); }));
        EXPECT_EQ(box_texts(), std::vector<std::string>{message(c.box)});
        EXPECT_EQ(count(c.camera + 1), 0);
    }
}

TEST_F(EventList, ButtonsFollowTheCameraAndTheLock) {
    load();
    for (UINT id : {IDC_EVENTS_ADD, IDC_EVENTS_MODIFY, IDC_EVENTS_DELETE, IDC_EVENTS_DEFAULT, IDC_EVENTS_LIST})
        EXPECT_TRUE(events()->GetDlgItem(id)->IsWindowEnabled()) << id;
    // Locked: the page's reloads leave them off.
    page()->LockSettings(true);
    page()->ResetChannelCombo(true);
    for (UINT id : {IDC_EVENTS_ADD, IDC_EVENTS_MODIFY, IDC_EVENTS_DELETE, IDC_EVENTS_DEFAULT, IDC_EVENTS_LIST})
        EXPECT_FALSE(events()->GetDlgItem(id)->IsWindowEnabled()) << id;
    // Unlocked first, so that the disabled controls below are the work of the command and not of
    // the lock.
    page()->LockSettings(false);
    page()->SendMessage(WM_COMMAND, ID_DISABLE_PAGE);
    for (UINT id : {IDC_EVENTS_ADD, IDC_EVENTS_MODIFY, IDC_EVENTS_DELETE, IDC_EVENTS_DEFAULT, IDC_EVENTS_LIST})
        EXPECT_FALSE(events()->GetDlgItem(id)->IsWindowEnabled()) << id;
    for (UINT id : {IDC_SETTING_TAB, IDC_SETTING_CAMERA, IDC_SETTING_SEND, IDC_SETTING_NEXT, IDC_SETTING_NEXT_CAMERA})
        EXPECT_FALSE(page()->GetDlgItem(id)->IsWindowEnabled()) << id;
}

}  // namespace

namespace {

// The list is filled from the channel's zones, entry by entry; when they part (a zone gone from the
// record behind the panel's back), the new event for the selected entry is refused, not given to
// another zone.
TEST_F(EventList, NewEventForAZoneTheListNoLongerMatchesIsRefused) {
    // Deleting zone 2 below moves zone 3 to index 1, the position selected in the list. An event
    // created by position alone would go to zone 3 while the list still shows zone 2.
    load([](_qv_config *config) {
        add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
        add_zone(config, 1, kRestricted, 2, points_for(kRestricted, 20));
        add_zone(config, 1, kRestricted, 3, points_for(kRestricted, 40));
    });
    UiUserSelect(zone_list(), 1);
    ASSERT_EQ(qv_config_delete_zone(config(), 1, 2), QV_OK);
    log->clear();
    EXPECT_FALSE(with_editor([](CEventEditDlg &) {}, [&] { UiUserClick(zones()->GetDlgItem(IDC_ZONE_ADD_EVENT)); }));
    EXPECT_TRUE(log->contains("CZoneDialog::OnAddEvent: zone list entry 1 shows zone 2"));
    EXPECT_EQ(count(), 0);
    // In step again, the entry's zone gets its event.
    page()->ResetChannelCombo(true);
    // The reloaded list holds zones 1 and 3, so the same entry 1 now stands for zone 3.
    UiUserSelect(zone_list(), 1);
    EXPECT_TRUE(with_editor([](CEventEditDlg &editor) { UiUserClick(editor.GetDlgItem(IDOK)); },
                            [&] { UiUserClick(zones()->GetDlgItem(IDC_ZONE_ADD_EVENT)); }));
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(qv_eventdescript_get_zoneid(event(0), 0), 3);
}

// Schedules a file may hold but no picker can show: the editor opens on the current time instead.
TEST_F(EventList, ScheduleOutsideTheClockOpensOnTheCurrentTime) {
    load();
    const int index = add_event(config(), 1, kVideoLost);
    _qv_EventDescriptor *odd = qv_config_get_at_event_descriptor(config(), 1, index);
    // The setter keeps the hours and minutes as given and the row shows them raw; it is the editor
    // that brings them into range.
    qv_eventdescript_set_restrict_time(odd, 25, 70, 99, 99);
    events()->Refresh();
    EXPECT_EQ(std::string(events()->RowText(0, 2).GetString()), "25:70-99:99  ");
    select_row(0);
    EXPECT_TRUE(with_editor(
        [](CEventEditDlg &editor) {
            EXPECT_TRUE(editor.m_bTimeWindow);
            EXPECT_LT(editor.m_startTime.hour, 24);
            UiUserClick(editor.GetDlgItem(IDOK));
        },
        [&] { click(IDC_EVENTS_MODIFY); }));
    // These zeros would meet the bounds by themselves, so the return code is asserted before the
    // values are looked at.
    int sh = 0, sm = 0, eh = 0, em = 0;
    ASSERT_EQ(qv_eventdescript_get_restrict_time(event(0), &sh, &sm, &eh, &em), QV_OK);
    EXPECT_LT(sh, 24);
    EXPECT_LT(em, 60);
}

}  // namespace
