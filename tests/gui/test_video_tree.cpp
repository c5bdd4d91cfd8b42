// The video source tree: rows in pre-order, row texts by row kind, lookups, and the kinds of video
// input the server information offers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "VideoTestSupport.h"
#include "app/AppInternal.h"
#include "app/TreeViewObject.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Deleting a subclass through the base must run the subclass's destructor.
static_assert(std::has_virtual_destructor_v<CTreeViewObject>);

// Expected texts come from the message table by code, so the tests do not repeat the wording of
// these messages.
std::string text(const char *code) { return qv_app_message(code).GetString(); }

// Two kinds, the first holding a board with three streams.
struct SmallTree {
    // Owns the rows through unique_ptr. Other pointers to rows are borrowed and end with the tree
    // or with DeleteChildren.
    CTreeViewRoot root;
    // Borrowed pointer to the "Cam 1" row, so that a test can change that stream and then read its
    // row back.
    CTreeViewStreamObjectFrameGrabberBoard *first = nullptr;
    // Builds the rows Analog, Board A, Cam 1, Cam 2, Cam 3, Network, numbered 0 to 5. Network is
    // added before the board yet comes last, so insertion order and row order differ and a mix-up
    // would show.
    SmallTree() {
        CTreeViewObject *analog = root.AddChild(std::make_unique<CTreeViewVideoInputObject>(1, "Analog"));
        root.AddChild(std::make_unique<CTreeViewVideoInputObject>(9, "Network"));
        // Finds the parent by the row's own kind, here 1, so the kind row has to be in the tree
        // first. The returned pointer is the row now in the tree, which the streams need as their
        // parent.
        CTreeViewObject *board = root.AddToInputKind(std::make_unique<CTreeViewStreamCollectionObject>(1, "Board A", -1));
        EXPECT_EQ(board, root.FindCollection(1, "Board A"));
        for (int input = 1; input <= 3; ++input) {
            // Camera n gets input n and the numbers 10 + n and 20 + n, so a mixed-up argument
            // shows: Cam 1 holds 1, 11 and 21, and GetChannelId must give 21.
            auto stream = std::make_unique<CTreeViewStreamObjectFrameGrabberBoard>(
                ("Cam " + std::to_string(input)).c_str(), input, 10 + input, 20 + input);
            auto *added = CTreeViewRoot::AddUnder(board, std::move(stream));
            if (input == 1) first = static_cast<CTreeViewStreamObjectFrameGrabberBoard *>(added);
        }
        (void)analog;
    }
};

TEST(VideoTree, RowsArePreOrderWithoutTheRoot) {
    SmallTree tree;
    // Two kinds, one board and three streams make six; the root is not counted.
    ASSERT_EQ(tree.root.GetListRowCount(), 6);
    EXPECT_EQ(tree.root.GetRow(0)->GetName(), "Analog");
    EXPECT_EQ(tree.root.GetRow(1)->GetName(), "Board A");
    EXPECT_EQ(tree.root.GetRow(2), tree.first);
    EXPECT_EQ(tree.root.GetRow(4)->GetName(), "Cam 3");
    EXPECT_EQ(tree.root.GetRow(5)->GetName(), "Network");
    // A stream counts itself as one, and a board or the root sums what lies below it.
    EXPECT_EQ(tree.root.GetNumStreams(), 3);
    EXPECT_EQ(tree.root.GetRow(1)->GetNumStreams(), 3);
    EXPECT_EQ(tree.root.GetRow(2)->GetNumStreams(), 1);
    EXPECT_EQ(tree.root.GetRow(2)->GetChannelId(), 21);
    // A board has no channel of its own and reports -1.
    EXPECT_EQ(tree.root.GetRow(1)->GetChannelId(), -1);
    // Outside the rows: nothing.
    for (int row : {-1, 6, 1000}) {
        EXPECT_EQ(tree.root.GetRow(row), nullptr) << row;
        EXPECT_EQ(tree.root.GetColumnText(row, 0), "") << row;
    }
}

TEST(VideoTree, ColumnTextsByRowKind) {
    SmallTree tree;
    tree.first->SetEnabled(true);
    tree.first->SetProductText("Kelvara");
    // Goes below Network, which is row 5, so this stream becomes row 6. It hangs directly under
    // its kind, one level higher than the cameras of a board.
    auto *network = tree.root.AddToInputKind(std::make_unique<CTreeViewStreamObject>(9, "Gate", 30, 31, true));
    ASSERT_NE(network, nullptr);
    static_cast<CTreeViewStreamObject *>(network)->SetProductText("Tallyview");
    const std::string yes = text("KTRGU01f3");
    // The indent is seven spaces per level: none for a kind, 7 for a board or a stream directly
    // below a kind, 14 for a board's stream.
    const std::string first = std::string(14, ' ') +
                              qv_app_message("KTRGU01ef", {qv_arg_int("inputNum", 1), qv_arg_text("Inputdesc", "Cam 1")})
                                  .GetString();
    // The columns are name, channel, product text and the enabled mark. Cam 2 was given neither
    // product nor enabled state, so its last two stay empty. Gate was built with true as its last
    // argument and still shows no mark, so that argument alone does not fill the fourth column.
    const struct {
        int row;
        std::vector<std::string> columns;
    } cases[] = {
        {0, {"Analog", "", "", ""}},
        {1, {"       Board A", "", "", ""}},
        {2, {first, "21", "Kelvara", yes}},
        {3, {std::string(14, ' ') + "(2) Cam 2", "22", "", ""}},
        {6, {"       Gate", "31", "Tallyview", ""}},
    };
    for (const auto &c : cases)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(tree.root.GetColumnText(c.row, column), c.columns[static_cast<size_t>(column)].c_str())
                << "row " << c.row << " column " << column;
    // Four is the first column past the end; it gives an empty text just as a row out of range
    // does.
    EXPECT_EQ(tree.root.GetColumnText(2, 4), "");
}

TEST(VideoTree, DeviceInputShownAsNumberWithTheCameraName) {
    // This row stands in no tree and still gets 14 spaces, so the indent comes from the type of
    // row and not from its place. The 3 is shown as the input number; 5 and 6 do not appear.
    CTreeViewStreamObjectDevice row(42, "Quai", 3, 5, 6);
    EXPECT_EQ(row.GetText(), (std::string(14, ' ') + qv_app_message("KTRGU01ef", {qv_arg_int("inputNum", 3),
                                                                                   qv_arg_text("Inputdesc", "Quai")})
                                                          .GetString())
                                 .c_str());
    // The offset 14 shows that the message follows the indent directly.
    EXPECT_EQ(row.GetText().Find("(3) Quai"), 14);
}

TEST(VideoTree, LookupsAndWhatEachRowAllows) {
    CTreeViewRoot root;
    root.AddChild(std::make_unique<CTreeViewVideoInputObject>(1, "Analog"));
    root.AddChild(std::make_unique<CTreeViewVideoInputObject>(42, "Recorder"));
    CTreeViewObject *board = root.AddToInputKind(std::make_unique<CTreeViewStreamCollectionObject>(1, "Board A", -1));
    CTreeViewObject *device = root.AddToInputKind(std::make_unique<CTreeViewStreamCollectionObject>(42, "DVR", 7));
    // A kind the tree does not have takes nothing.
    EXPECT_EQ(root.AddToInputKind(std::make_unique<CTreeViewStreamObject>(9, "Gate", 1, 1, true)), nullptr);
    EXPECT_EQ(root.FindCollection(1, "Board A"), board);
    EXPECT_EQ(root.FindCollection(1, "board a"), nullptr);  // exact, with case
    // The name exists, but under kind 1: a lookup has to match both kind and name.
    EXPECT_EQ(root.FindCollection(42, "Board A"), nullptr);
    // The 7 is the last constructor argument of the "DVR" row; the same kind with 8 finds nothing.
    EXPECT_EQ(root.FindCollectionById(42, 7), device);
    EXPECT_EQ(root.FindCollectionById(42, 8), nullptr);
    EXPECT_EQ(root.GetInputKindName(42), "Recorder");
    EXPECT_EQ(root.GetInputKindName(9), "");

    // A kind row takes new streams, while a collection's rights depend on its kind: the board
    // under 1 allows nothing, the device under 42 can be edited and removed.
    const struct {
        const CTreeViewObject *row;
        bool add, edit, remove;
    } rules[] = {
        {root.FindInputKind(1), true, false, false},
        {board, false, false, false},  // analogue boards are neither edited nor deleted
        {device, false, true, true},
    };
    for (const auto &r : rules) {
        SCOPED_TRACE(r.row->GetName().GetString());
        EXPECT_EQ(r.row->CanAddStream(), r.add);
        EXPECT_EQ(r.row->CanEdit(), r.edit);
        EXPECT_EQ(r.row->CanDelete(), r.remove);
    }
    CTreeViewStreamObject stream(9, "Gate", 1, 1, true);
    EXPECT_TRUE(stream.CanEdit() && stream.CanDelete() && !stream.CanAddStream());
    // Destroys the rows, so board, device and the pointers in rules dangle from here on; this step
    // has to stay last.
    root.DeleteChildren();
    EXPECT_EQ(root.GetListRowCount(), 0);
}

struct KindCase {
    // Also becomes the suffix of the test name, so it has to be unique and made of letters, digits
    // and underscores.
    const char *name;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, int>> boards;
    std::vector<std::string> inputs;
    std::vector<int> keys;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const KindCase &c, std::ostream *out) { *out << c.name; }

class VideoTreeKinds : public ::testing::TestWithParam<KindCase> {};

// The kinds in their fixed order, each only when the server information offers it.
TEST_P(VideoTreeKinds, FollowTheServerInformation) {
    CKtrServerInfo info;
    videotest::parse_server_info(info, videotest::server_info(GetParam().options, GetParam().boards, GetParam().inputs));
    CTreeViewRoot root;
    // A row from an earlier build has to disappear: BuildInputKinds replaces the children and does
    // not append to them. In the "none" case the list must end up empty.
    root.AddChild(std::make_unique<CTreeViewVideoInputObject>(99, "left from before"));
    root.BuildInputKinds(info);
    std::vector<int> keys;
    for (const auto &child : root.GetChildren()) keys.push_back(child->GetKey());
    EXPECT_EQ(keys, GetParam().keys);
    // Stays false even where key 42 is among the kinds, because the flag stands for a row added by
    // AddRecorderRow.
    EXPECT_FALSE(root.HasRecorderRow());
}

const char *const kAllInputs[] = {"TarnakIP", "PNXVideo", "HaldenVideo", "AxisIP", "SonyIP", "AVI", "MJPEG", "QUICKTIME"};

// Two cases offer the inputs in reverse, and the expected keys still come in the fixed order:
// QUICKTIME, MJPEG, AVI gives 2, 4, 45. In "everything" the eight inputs and the board make nine
// keys.
INSTANTIATE_TEST_SUITE_P(
    Offers, VideoTreeKinds,
    ::testing::Values(KindCase{"none", {}, {}, {}, {}},
                      KindCase{"board", {}, {{"Board A", 4}}, {}, {1}},
                      KindCase{"everything",
                               {},
                               {{"Board A", 4}},
                               std::vector<std::string>(std::begin(kAllInputs), std::end(kAllInputs)),
                               {1, 46, 41, 42, 9, 10, 2, 4, 45}},
                      KindCase{"embedded_recorder", {"EMBED_HALDEN"}, {}, {}, {42}},
                      KindCase{"files_reversed", {}, {}, {"QUICKTIME", "MJPEG", "AVI"}, {2, 4, 45}},
                      KindCase{"cameras", {}, {}, {"SonyIP", "AxisIP"}, {9, 10}}),
    [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

TEST(VideoTree, KindTextsAndTheRecorderRowAddedOnce) {
    CKtrServerInfo info;
    videotest::parse_server_info(info, videotest::server_info({}, {{"Board A", 2}}, {"TarnakIP", "AxisIP"}));
    CTreeViewRoot root;
    root.BuildInputKinds(info);
    ASSERT_EQ(root.GetListRowCount(), 3);
    EXPECT_EQ(root.GetColumnText(0, 0), text("KTRGU00da").c_str());
    EXPECT_EQ(root.GetColumnText(1, 0), text("KTRGU0226").c_str());
    EXPECT_EQ(root.GetColumnText(2, 0), text("KTRGU00db").c_str());
    // The first call adds the row and the second is refused, so the count goes from 3 to 4 and not
    // to 5.
    EXPECT_TRUE(root.AddRecorderRow());
    EXPECT_FALSE(root.AddRecorderRow());
    ASSERT_EQ(root.GetListRowCount(), 4);
    EXPECT_EQ(root.GetRow(3)->GetKey(), 42);
    EXPECT_EQ(root.GetColumnText(3, 0), text("KTRGU00dd").c_str());
    // A new build clears the flag: the row may be added again.
    root.BuildInputKinds(info);
    EXPECT_EQ(root.GetListRowCount(), 3);
    EXPECT_TRUE(root.AddRecorderRow());
}

}  // namespace
