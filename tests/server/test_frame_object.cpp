// Frame objects, the bounded frame-object list and the per-channel store of frames.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "domain/Image.h"
#include "server/QVFrameObject.h"

namespace {

// Reads the list from first to last as ints. The list stores untyped pointers, so this fits only
// lists whose elements point to int.
std::vector<int> values(const QV_FrameObjectList *list) {
    std::vector<int> out;
    for (QV_FrameObjectListNode *node = qv_FrameObjectList_first(list); node != nullptr;
         node = qv_FrameObjectList_next(node))
        out.push_back(*static_cast<int *>(qv_FrameObjectList_data(node)));
    return out;
}

// Gives each test an empty list without a maximum set by the test yet, created with a pool size of
// 0. The list holds pointers into items, which stays alive until after TearDown has destroyed the
// list.
class FrameList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qv_FrameObjectList_create(&list, 0), QV_OK); }
    void TearDown() override { qv_FrameObjectList_destroy(&list); }
    QV_FrameObjectList *list = nullptr;
    int items[8] = {10, 20, 30, 40, 50, 60, 70, 80};
};

// Builds a time from a fixed base plus ms, counted in ticks. Negative values give earlier times,
// and subtracting at_ms(0) and dividing by the ticks per millisecond gives ms back, as the walk
// callbacks below do.
QV_Time at_ms(int64_t ms) {
    QV_Time time{};
    qv_time_from_int64(&time, QV_TIME_TICKS_TO_1970 + int64_t{1700000000000} * QV_TIME_TICKS_PER_MS +
                                  ms * QV_TIME_TICKS_PER_MS);
    return time;
}

// Takes the corners as left, top, right, bottom, which is not the order of QV_BoundingBox. Objects
// are valid unless the last argument is 0.
QV_FrameObject object(int id, int left, int top, int right, int bottom, int valid = 1) {
    QV_FrameObject o{};
    o.objectId = id;
    o.objectClass = 0;
    o.left = left;
    o.top = top;
    o.right = right;
    o.bottom = bottom;
    o.valid = valid;
    return o;
}

}  // namespace

TEST(FrameObject, InitCopiesEveryFieldAndFinishClearsThePointer) {
    QV_Time time = at_ms(0);
    // The box lists left, right, top, bottom: 1, 9, 2, 8 must read back as left 1, top 2, right 9
    // and bottom 8. Four different numbers reveal any mix-up.
    QV_BoundingBox box{1, 9, 2, 8};
    QV_FrameEllipse ellipse{5, 6, 0.5, 0.25, 0.125};
    QV_FrameObject *object = nullptr;
    // The last three arguments become occluded, valid and drawEllipse. The 0 in the middle shows
    // that valid is not confused with its neighbours.
    ASSERT_EQ(qv_frame_object_init(&time, &box, &object, 7, 1, &ellipse, 1, 0, 1), QV_OK);
    EXPECT_EQ(object->objectId, 7);
    EXPECT_EQ(object->objectClass, 1);
    EXPECT_EQ(object->time.ticks, time.ticks);
    EXPECT_EQ(object->ellipse.centerY, 6);
    EXPECT_EQ(object->ellipse.icovYY, 0.125);
    EXPECT_EQ(object->left, 1);
    EXPECT_EQ(object->top, 2);
    EXPECT_EQ(object->right, 9);
    EXPECT_EQ(object->bottom, 8);
    EXPECT_EQ(object->occluded, 1);
    EXPECT_EQ(object->valid, 0);
    EXPECT_EQ(object->drawEllipse, 1);
    EXPECT_EQ(qv_frame_object_finish(&object), QV_OK);
    EXPECT_EQ(object, nullptr);

    LogCapture log;
    EXPECT_EQ(qv_frame_object_init(&time, &box, nullptr, 7, 1, &ellipse, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_frame_object_init: Bad Parameter"));
    EXPECT_EQ(qv_frame_object_finish(nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_frame_object_finish: Bad Parameter"));
}

TEST_F(FrameList, PoolIsFilledAndNodesGoBackToIt) {
    // The fixture asked for a pool of 0, so the size is raised to the minimum and that many nodes
    // are ready before the first insert.
    EXPECT_EQ(list->poolCapacity, QV_FRAME_OBJECT_LIST_MIN_POOL);
    EXPECT_EQ(list->poolCount, QV_FRAME_OBJECT_LIST_MIN_POOL);
    for (int &item : items) ASSERT_EQ(qv_FrameObjectList_insert(list, &item), QV_OK);
    // Each insert takes one node from the pool, so eight inserts leave the minimum less 8. The
    // three removals below give three back, hence the minimum less 5.
    EXPECT_EQ(list->poolCount, QV_FRAME_OBJECT_LIST_MIN_POOL - 8);
    EXPECT_EQ(qv_FrameObjectList_count(list), 8);
    EXPECT_EQ(*static_cast<int *>(qv_FrameObjectList_remove_first(list)), 10);
    EXPECT_EQ(*static_cast<int *>(qv_FrameObjectList_remove_last(list)), 80);
    // With 10 and 80 gone the list starts 20, 30, so the node after the first holds 30. This
    // covers a removal from the middle, where both neighbours must be joined.
    EXPECT_EQ(*static_cast<int *>(qv_FrameObjectList_remove(list, list->first->next)), 30);
    EXPECT_EQ(list->poolCount, QV_FRAME_OBJECT_LIST_MIN_POOL - 5);
    // The last node is kept right through removals at the end: appends follow 70.
    ASSERT_EQ(qv_FrameObjectList_insert(list, &items[0]), QV_OK);
    EXPECT_EQ(values(list), (std::vector<int>{20, 40, 50, 60, 70, 10}));
    while (!qv_FrameObjectList_is_empty(list)) qv_FrameObjectList_remove_last(list);
    // Both ends must be cleared when the last node goes. A stale last pointer would make the
    // insert below append to a node that has already gone back to the pool.
    EXPECT_EQ(list->first, nullptr);
    EXPECT_EQ(list->last, nullptr);
    EXPECT_EQ(qv_FrameObjectList_remove_first(list), nullptr);
    ASSERT_EQ(qv_FrameObjectList_insert(list, &items[1]), QV_OK);
    EXPECT_EQ(values(list), (std::vector<int>{20}));

    QV_FrameObjectList *big = nullptr;
    ASSERT_EQ(qv_FrameObjectList_create(&big, 400), QV_OK);
    // A request above the minimum is taken as it is.
    EXPECT_EQ(big->poolCount, 400);
    qv_FrameObjectList_destroy(&big);
    EXPECT_EQ(big, nullptr);
}

TEST_F(FrameList, FullListWithoutEvictionRefusesTheNextInsert) {
    // Without an eviction callback the list has no way to make room, so the fourth insert has to
    // fail.
    ASSERT_EQ(qv_FrameObjectList_set_max(list, 3, nullptr, nullptr), QV_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_FrameObjectList_insert(list, &items[i]), QV_OK);
    EXPECT_TRUE(qv_FrameObjectList_is_full(list));
    LogCapture log;
    EXPECT_EQ(qv_FrameObjectList_insert(list, &items[3]), QV_OUT_OF_MEMORY);
    EXPECT_TRUE(log.contains("qv_FrameObjectList_insert: list is at its maximum of 3 elements"));
    // The refused insert leaves the elements and their order untouched.
    EXPECT_EQ(values(list), (std::vector<int>{10, 20, 30}));
}

TEST_F(FrameList, EvictionTriesPassZeroThenPassOne) {
    // Records every question the list asks. It travels through the argument pointer because the
    // callback captures nothing and so converts to a plain function pointer.
    struct Seen {
        std::vector<std::pair<int, int>> calls;  // value, pass
    } seen;
    // Accepts 20, and only on the second pass.
    auto evict = [](void *data, void *argument, int pass) {
        static_cast<Seen *>(argument)->calls.emplace_back(*static_cast<int *>(data), pass);
        return pass == 1 && *static_cast<int *>(data) == 20 ? 1 : 0;
    };
    ASSERT_EQ(qv_FrameObjectList_set_max(list, 3, evict, &seen), QV_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_FrameObjectList_insert(list, &items[i]), QV_OK);
    // The list is full with 10, 20 and 30, so this insert has to evict first. It succeeds because
    // one element is given up, and 40 then goes to the end.
    ASSERT_EQ(qv_FrameObjectList_insert(list, &items[3]), QV_OK);
    EXPECT_EQ(values(list), (std::vector<int>{10, 30, 40}));
    // Pass 0 asks all three elements and gets no. Pass 1 starts again at the head, and the search
    // ends with the yes for 20, so 30 is not asked a second time.
    EXPECT_EQ(seen.calls, (std::vector<std::pair<int, int>>{{10, 0}, {20, 0}, {30, 0}, {10, 1}, {20, 1}}));
}

TEST_F(FrameList, OrderingCallbacksSortAndDisplace) {
    // The element serves as its own key, so the two callbacks below compare the stored int with
    // the new one.
    auto key = [](const void *data) -> const void * { return data; };
    // A 1 means the new element goes in front of this one. Inserting 30 into 20, 50, 70 passes 20
    // and stops at 50, the first value not below it.
    auto before = [](const void *data, const void *k) {
        return *static_cast<const int *>(data) >= *static_cast<const int *>(k) ? 1 : 0;
    };
    auto same = [](void *data, const void *k) {
        return *static_cast<int *>(data) == *static_cast<const int *>(k) ? 1 : 0;
    };
    ASSERT_EQ(qv_FrameObjectList_set_order(list, key, before, same), QV_OK);
    for (int i : {4, 1, 6, 2}) ASSERT_EQ(qv_FrameObjectList_insert(list, &items[i]), QV_OK);
    EXPECT_EQ(values(list), (std::vector<int>{20, 30, 50, 70}));
    // An equal element is displaced by the new one (at most as many as were passed: here 2).
    int another = 50;
    ASSERT_EQ(qv_FrameObjectList_insert(list, &another), QV_OK);
    EXPECT_EQ(values(list), (std::vector<int>{20, 30, 50, 70}));
    // The values alone look the same before and after, so only the address shows that the new 50
    // took the old one's place.
    EXPECT_EQ(qv_FrameObjectList_data(list->first->next->next), &another);
    // Nothing passed before the head: nothing is displaced there.
    int first = 20;
    ASSERT_EQ(qv_FrameObjectList_insert(list, &first), QV_OK);
    EXPECT_EQ(values(list), (std::vector<int>{20, 20, 30, 50, 70}));
}

// Ageing works on two rules: a frame without a hold goes once it is more than 15000 ms old, and a
// held frame stays whatever its age while its counter falls by one each round.
TEST(ChannelStore, AgeingDropsOldUnheldFramesAndCountsHoldsDown) {
    CChannelParseInfo store;
    const QV_FrameObject one = object(1, 10, 10, 20, 20);
    struct Case {
        int64_t ms;  // frame time
        int hold;
    };
    // Now is 20000 ms: frames at 4999 (15001 ms old), 5000 (exactly 15000) and 19000.
    for (Case c : {Case{4999, 0}, Case{5000, 0}, Case{19000, 0}, Case{100, 2}, Case{200, 3}}) {
        // The frames go in out of time order, so the walk below also shows that the store sorts
        // them.
        QV_Time time = at_ms(c.ms);
        ASSERT_EQ(store.AddFrameObjects(1, &time, &one, 1), QV_OK);
        if (c.hold != 0) {
            // A hold is addressed by channel and exact frame time, so the frame is added first.
            ASSERT_EQ(store.HoldFrame(1, &time, c.hold), QV_OK);
        }
    }
    QV_Time now = at_ms(20000);
    ASSERT_EQ(store.AgeFrames(&now), QV_OK);
    std::vector<std::pair<int64_t, int>> left;  // time in ms, hold
    // Returns 0 so that the walk goes on, and turns the ticks back into the milliseconds given to
    // at_ms.
    auto collect = [](void *user, int, const QV_Time *time, const QV_FrameObject *, int, int hold) {
        static_cast<std::vector<std::pair<int64_t, int>> *>(user)->emplace_back(
            (time->ticks - at_ms(0).ticks) / QV_TIME_TICKS_PER_MS, hold);
        return 0;
    };
    EXPECT_EQ(store.WalkFrames(1, &now, collect, &left), 0);
    // Frame 4999 is 15001 ms old and goes, while 5000 is exactly 15000 ms old and stays. The holds
    // drop from 2 to 1 and from 3 to 2, which keeps two much older frames.
    EXPECT_EQ(left, (std::vector<std::pair<int64_t, int>>{{100, 1}, {200, 2}, {5000, 0}, {19000, 0}}));
    // The next round drops the frame whose counter came down to 1.
    ASSERT_EQ(store.AgeFrames(&now), QV_OK);
    // The callback only appends, so the first round's entries must go before the second walk.
    left.clear();
    store.WalkFrames(1, &now, collect, &left);
    EXPECT_EQ(left, (std::vector<std::pair<int64_t, int>>{{200, 1}, {5000, 0}, {19000, 0}}));
}

TEST(ChannelStore, FramesKeepTimeOrderAndWalksStopAtTheTime) {
    CChannelParseInfo store;
    const QV_FrameObject a = object(1, 0, 0, 5, 5);
    const QV_FrameObject b = object(2, 0, 0, 5, 5);
    for (int64_t ms : {300, 100, 200}) {
        QV_Time time = at_ms(ms);
        ASSERT_EQ(store.AddFrameObjects(4, &time, &a, 1), QV_OK);
    }
    QV_Time t200 = at_ms(200);
    ASSERT_EQ(store.AddFrameObjects(4, &t200, &b, 1), QV_OK);  // same frame, one more object
    // Four additions but three frames: an addition at a time already present joins that frame
    // instead of making a second one.
    EXPECT_EQ(store.GetNumFrames(4), 3);
    // A channel that never received a frame answers 0.
    EXPECT_EQ(store.GetNumFrames(5), 0);
    std::vector<std::pair<int64_t, int>> seen;  // time, objects
    auto collect = [](void *user, int, const QV_Time *time, const QV_FrameObject *, int count, int) {
        static_cast<std::vector<std::pair<int64_t, int>> *>(user)->emplace_back(
            (time->ticks - at_ms(0).ticks) / QV_TIME_TICKS_PER_MS, count);
        return 0;
    };
    EXPECT_EQ(store.WalkFrames(4, &t200, collect, &seen), 0);
    // The end time is inclusive, so the frame at 200 is visited with both its objects and the one
    // at 300 is not.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, int>>{{100, 1}, {200, 2}}));
    // A non-zero answer ends the walk; the callback may use the store.
    struct Ctx {
        CChannelParseInfo *store;
        int frames = 0;
    } ctx{&store};
    QV_Time end = at_ms(1000);
    auto stop = [](void *user, int channel, const QV_Time *, const QV_FrameObject *, int, int) {
        auto *c = static_cast<Ctx *>(user);
        // Calls back into the store in the middle of a walk. This would hang if the walk kept a
        // non-recursive lock during the callback.
        c->frames = c->store->GetNumFrames(channel);
        return 7;
    };
    // The callback's own value comes back as the walk's result, so a caller can tell an early end
    // from the 0 of a complete walk.
    EXPECT_EQ(store.WalkFrames(4, &end, stop, &ctx), 7);
    EXPECT_EQ(ctx.frames, 3);
    store.Clear();
    EXPECT_EQ(store.GetNumFrames(4), 0);
}

// The colour tells whether a frame is held: blue with no hold, grey with one. Pixels are read back
// as red, green, blue.
TEST(ChannelStore, BoxesAreDrawnInsideThePictureInTheHoldColour) {
    QV_Image image{};
    QV_ImageSize size;
    qv_image_size_init(&size, 40, 30, 3);
    ASSERT_EQ(qv_image_init(&image, &size, QV_COLOR_MODEL_RGB, nullptr, 1), QV_OK);
    auto clear = [&] {
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                unsigned char *p = qv_image_pixel(&image, x, y);
                p[0] = p[1] = p[2] = 0;
            }
    };
    auto at = [&](int x, int y) {
        const unsigned char *p = qv_image_pixel_const(&image, x, y);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> black{0, 0, 0};
    const std::vector<int> blue{0, 0, 255};
    const std::vector<int> grey{128, 128, 128};

    CChannelParseInfo store;
    QV_Time time = at_ms(0);
    // Scale divisor 2: (-10,-10)-(200,200) clamps to (2,2)-(38,28); (50,10)-(51,11) collapses to (25,5), not
    // drawn; an invalid object is never drawn.
    const QV_FrameObject objects[] = {object(1, -10, -10, 200, 200), object(2, 50, 10, 51, 11),
                                      object(3, 4, 40, 30, 50, 0)};
    // Halving gives -5 and 100 for the first object, which are then limited to 2 at the low side
    // and to 40 - 2 = 38 and 30 - 2 = 28 at the high side. For the second, 50 / 2 and 51 / 2 are
    // both 25, and 10 / 2 and 11 / 2 both 5.
    ASSERT_EQ(store.AddFrameObjects(2, &time, objects, 3), QV_OK);
    clear();
    ASSERT_EQ(store.DrawFrame(2, &time, &image, 2), QV_OK);
    EXPECT_EQ(at(2, 2), blue);
    EXPECT_EQ(at(38, 28), blue);
    EXPECT_EQ(at(1, 1), black);
    EXPECT_EQ(at(39, 29), black);
    EXPECT_EQ(at(25, 5), black);   // object 2 collapsed
    EXPECT_EQ(at(10, 22), black);  // invalid object 3
    EXPECT_EQ(at(20, 15), black);  // outlines only

    ASSERT_EQ(store.HoldFrame(2, &time, 1), QV_OK);
    // The blue outline of the first drawing must go, or the grey check could be reading old pixels
    // elsewhere in the picture.
    clear();
    QV_Time later = at_ms(50);  // the latest frame at or before the time is drawn
    ASSERT_EQ(store.DrawFrame(2, &later, &image, 1), QV_OK);
    // With divisor 1 the corner at -10 is again limited to 2, so the same pixel lies on the
    // outline.
    EXPECT_EQ(at(2, 2), grey);
    QV_Time earlier = at_ms(-1);
    // One millisecond before the only frame there is nothing at or before the time. A channel
    // without frames gives the same answer.
    EXPECT_EQ(store.DrawFrame(2, &earlier, &image, 1), QV_NOT_FOUND);
    EXPECT_EQ(store.DrawFrame(9, &time, &image, 1), QV_NOT_FOUND);
    qv_image_finish(&image);
}

TEST(ChannelStore, ThreadsShareTheStore) {
    CChannelParseInfo store;
    constexpr int kThreads = 4;
    constexpr int kFrames = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Threads 0 and 2 share channel 0, threads 1 and 3 share channel 1. Each thread adds, ages
        // and walks in turn, so writers and readers meet on the same frames.
        threads.emplace_back([&store, t] {
            const QV_FrameObject one = object(t, 1, 1, 5, 5);
            for (int i = 0; i < kFrames; ++i) {
                QV_Time time = at_ms(i);
                store.AddFrameObjects(t % 2, &time, &one, 1);
                QV_Time now = at_ms(i);
                // The latest now is 99 ms after the first frame, far below the 15000 ms limit, so
                // ageing runs but drops nothing and the counts below are exact.
                store.AgeFrames(&now);
                store.WalkFrames(t % 2, &now, [](void *, int, const QV_Time *, const QV_FrameObject *, int, int) { return 0; },
                                 nullptr);
            }
        });
    }
    // The totals are settled only after every thread has ended.
    for (std::thread &thread : threads) thread.join();
    // Two threads per channel added to the same 100 frames; nothing was old enough to go.
    EXPECT_EQ(store.GetNumFrames(0), kFrames);
    EXPECT_EQ(store.GetNumFrames(1), kFrames);
    int objects = 0;
    // One millisecond past the last frame at 99, so the walk covers all of them.
    QV_Time end = at_ms(kFrames);
    store.WalkFrames(0, &end, [](void *user, int, const QV_Time *, const QV_FrameObject *, int count, int) {
        *static_cast<int *>(user) += count;
        return 0;
    }, &objects);
    // Each of the 100 frames holds one object from either thread of the channel, 200 in all. A
    // lost update would make the sum smaller.
    EXPECT_EQ(objects, 2 * kFrames);
}
