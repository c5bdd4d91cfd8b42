// Frame objects, the frame-object list and the per-channel store of frames.
#include "server/QVFrameObject.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "domain/ImageDraw.h"
#include "domain/ObjectClass.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"

// Creates single tracked-object records, keeps a doubly linked list of caller-owned pointers, and
// stores copies of such records per channel and frame time. The list takes its nodes from a pool
// of spares; an insert first finds its place, then displaces and evicts elements, and only then
// links a node. The store is separate from the list: its methods run their work through one helper
// that takes the mutex and turns exceptions into statuses, and they depend on the frames of a
// channel staying sorted by time. Objects, lists and nodes are built in qv_calloc memory without
// constructors, hence the triviality checks.
static_assert(std::is_trivial_v<QV_FrameObject>);
static_assert(std::is_trivial_v<QV_FrameObjectList>);
static_assert(std::is_trivial_v<QV_FrameObjectListNode>);

// ---- Frame objects ----

QV_Status qv_frame_object_init(const QV_Time *time, const QV_BoundingBox *box, QV_FrameObject **out, int objectId,
                               int objectClass, const QV_FrameEllipse *ellipse, int occluded, int valid,
                               int drawEllipse) {
    if (out == nullptr) {
        QV_ERROR_AT("qv_frame_object_init: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    *out = nullptr;
    auto *object = static_cast<QV_FrameObject *>(qv_calloc(sizeof(QV_FrameObject)));
    if (object == nullptr) return QV_OUT_OF_MEMORY;
    object->objectId = objectId;
    object->objectClass = objectClass;
    // A null time or ellipse leaves the zeros of the fresh allocation in place.
    if (time != nullptr) object->time = *time;
    if (ellipse != nullptr) object->ellipse = *ellipse;
    // A missing box becomes -1 on all four sides. DrawFrame skips such an object even when it is
    // valid: left is raised to 2 while right stays at -1, so the box is empty.
    object->left = box != nullptr ? box->left : -1;
    object->top = box != nullptr ? box->top : -1;
    object->right = box != nullptr ? box->right : -1;
    object->bottom = box != nullptr ? box->bottom : -1;
    object->occluded = occluded;
    object->valid = valid;
    object->drawEllipse = drawEllipse;
    *out = object;
    return QV_OK;
}

QV_Status qv_frame_object_finish(QV_FrameObject **object) {
    if (object == nullptr) {
        QV_ERROR_AT("qv_frame_object_finish: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // The caller's pointer is cleared afterwards, so finishing the same variable twice does
    // nothing the second time.
    if (*object != nullptr) qv_free(*object);
    *object = nullptr;
    return QV_OK;
}

void qv_object_message_init(QV_ObjectMessage *message) {
    if (message == nullptr) return;
    *message = QV_ObjectMessage{};
    // The reset leaves the class at 0, which is not the value for no class, so it has to be set
    // separately.
    message->objectClass = QV_OBJECT_CLASS_NONE;
}

// ---- Frame-object list ----

namespace {

// The node whose next field is at that address (the previous node), or null for the list's head.
QV_FrameObjectListNode *owner_of(QV_FrameObjectList *list, QV_FrameObjectListNode **next) {
    // The cast below turns the address of a next field into the address of its node, which works
    // only while next is the first member.
    static_assert(offsetof(QV_FrameObjectListNode, next) == 0);
    return next == &list->first ? nullptr : reinterpret_cast<QV_FrameObjectListNode *>(next);
}

// Works without a special case for the first node, because prevNext points either at the previous
// node's next or at the list's first. With A and B linked, removing B clears A's next and makes A
// the last; removing a lone A clears first, and owner_of gives null for last.
void unlink(QV_FrameObjectList *list, QV_FrameObjectListNode *node) {
    *node->prevNext = node->next;
    if (node->next != nullptr)
        node->next->prevNext = node->prevNext;
    else
        list->last = owner_of(list, node->prevNext);
    // A null prevNext marks a node as not linked; qv_FrameObjectList_remove tests for it.
    node->next = nullptr;
    node->prevNext = nullptr;
    --list->count;
}

// Returns an unlinked node to the pool, or frees it when the pool is full.
void recycle(QV_FrameObjectList *list, QV_FrameObjectListNode *node) {
    // Drops only the reference; the data stays with whoever inserted it.
    node->data = nullptr;
    if (list->poolCount < list->poolCapacity) {
        node->next = list->pool;
        list->pool = node;
        ++list->poolCount;
    } else {
        // Nodes allocated while the pool was empty can outnumber its capacity, so the surplus goes
        // back to the heap here.
        qv_free(node);
    }
}

QV_FrameObjectListNode *take_node(QV_FrameObjectList *list) {
    // Pops the spare that was recycled last. Its data and prevNext are already null, so only next
    // needs clearing.
    QV_FrameObjectListNode *node = list->pool;
    if (node != nullptr) {
        list->pool = node->next;
        --list->poolCount;
        node->next = nullptr;
        return node;
    }
    // An empty pool does not limit the list; further nodes come from the heap one at a time.
    return static_cast<QV_FrameObjectListNode *>(qv_calloc(sizeof(QV_FrameObjectListNode)));
}

// Links the node before `before` (at the end when null).
void link_before(QV_FrameObjectList *list, QV_FrameObjectListNode *node, QV_FrameObjectListNode *before) {
    if (before == nullptr) {
        // In an empty list the node hangs from the list's own first field, otherwise from the last
        // node's next.
        node->prevNext = list->last != nullptr ? &list->last->next : &list->first;
        node->next = nullptr;
        *node->prevNext = node;
        list->last = node;
    } else {
        // Must be read before the last statement of this branch overwrites before's prevNext, or
        // the link to the preceding node is lost.
        node->prevNext = before->prevNext;
        node->next = before;
        *node->prevNext = node;
        before->prevNext = &node->next;
    }
    ++list->count;
}

void *remove_node(QV_FrameObjectList *list, QV_FrameObjectListNode *node) {
    // Read first, since recycle clears the field and may free the node.
    void *data = node->data;
    unlink(list, node);
    recycle(list, node);
    return data;
}

bool is_full(const QV_FrameObjectList *list) {
    // Tests for at least the maximum, not equality, because qv_FrameObjectList_set_max can set a
    // maximum below the current count.
    return list->maxCount > 0 && list->count >= list->maxCount;
}

}  // namespace

QV_Status qv_FrameObjectList_create(QV_FrameObjectList **out, int poolCapacity) {
    if (out == nullptr) {
        QV_ERROR_AT("qv_FrameObjectList_create: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    *out = nullptr;
    // The list relies on zeroed memory: it starts empty, without a maximum, an eviction test or an
    // order, so inserts append until these are set.
    auto *list = static_cast<QV_FrameObjectList *>(qv_calloc(sizeof(QV_FrameObjectList)));
    if (list == nullptr) return QV_OUT_OF_MEMORY;
    list->poolCapacity = std::max(poolCapacity, QV_FRAME_OBJECT_LIST_MIN_POOL);
    while (list->poolCount < list->poolCapacity) {
        auto *node = static_cast<QV_FrameObjectListNode *>(qv_calloc(sizeof(QV_FrameObjectListNode)));
        if (node == nullptr) {
            // The pool chain is consistent after each round, so destroy can release a partly
            // filled list.
            qv_FrameObjectList_destroy(&list);
            return QV_OUT_OF_MEMORY;
        }
        node->next = list->pool;
        list->pool = node;
        ++list->poolCount;
    }
    *out = list;
    return QV_OK;
}

// Frees linked and spare nodes but not the elements' data, which the caller must collect
// beforehand if nothing else refers to it.
void qv_FrameObjectList_destroy(QV_FrameObjectList **list) {
    if (list == nullptr || *list == nullptr) return;
    for (QV_FrameObjectListNode *node = (*list)->first; node != nullptr;) {
        // Saved before the free, as the node cannot be read afterwards.
        QV_FrameObjectListNode *next = node->next;
        qv_free(node);
        node = next;
    }
    for (QV_FrameObjectListNode *node = (*list)->pool; node != nullptr;) {
        QV_FrameObjectListNode *next = node->next;
        qv_free(node);
        node = next;
    }
    qv_free(*list);
    *list = nullptr;
}

QV_Status qv_FrameObjectList_set_max(QV_FrameObjectList *list, int maxCount, QV_FrameObjectListEvictTest evict,
                                     void *argument) {
    if (list == nullptr || maxCount < 0) {
        QV_ERROR_AT("qv_FrameObjectList_set_max: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // Takes effect at the next insert; elements already above the new maximum are not removed
    // here.
    list->maxCount = maxCount;
    list->evict = evict;
    list->evictArgument = argument;
    return QV_OK;
}

QV_Status qv_FrameObjectList_set_order(QV_FrameObjectList *list, QV_FrameObjectListKey key,
                                       QV_FrameObjectListInsertTest insertTest,
                                       QV_FrameObjectListDisplaceTest displaceTest) {
    if (list == nullptr) {
        QV_ERROR_AT("qv_FrameObjectList_set_order: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // Existing elements are not re-sorted, so an order is best set while the list is empty.
    // Without both key and insertTest, inserts append and displaceTest is not consulted.
    list->key = key;
    list->insertTest = insertTest;
    list->displaceTest = displaceTest;
    return QV_OK;
}

QV_Status qv_FrameObjectList_insert(QV_FrameObjectList *list, void *data) {
    if (list == nullptr) {
        QV_ERROR_AT("qv_FrameObjectList_insert: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    // Null means the end of the list, which is also the result when no element passes the insert
    // test.
    QV_FrameObjectListNode *point = nullptr;
    if (list->key != nullptr && list->insertTest != nullptr) {
        const void *key = list->key(data);
        // Counts the elements that stay ahead of the new one; it also caps the displacement below.
        int passed = 0;
        for (QV_FrameObjectListNode *node = list->first; node != nullptr; node = node->next, ++passed) {
            if (list->insertTest(node->data, key)) {
                point = node;
                break;
            }
        }
        // Displaces a consecutive run starting at the insertion point, and at most as many
        // elements as were passed. With 3 elements passed, up to 3 can go; a new element that
        // belongs at the front displaces none. If the run reaches the end, point becomes null and
        // the new element is appended.
        for (int removed = 0; point != nullptr && list->displaceTest != nullptr && removed < passed; ++removed) {
            if (!list->displaceTest(point->data, key)) break;
            QV_FrameObjectListNode *next = point->next;
            remove_node(list, point);
            point = next;
        }
    }
    if (is_full(list) && list->evict != nullptr) {
        // Each pass removes at most the first element the test accepts, and the second pass runs
        // only if the list is still full. With a maximum of 8 and 8 elements, one acceptance in
        // pass 0 is enough and pass 1 is skipped.
        for (int pass = 0; pass < 2 && is_full(list); ++pass) {
            for (QV_FrameObjectListNode *node = list->first; node != nullptr; node = node->next) {
                if (!list->evict(node->data, list->evictArgument, pass)) continue;
                // The insertion point must move on before its node is recycled, or the new node
                // would be linked to one outside the list.
                if (node == point) point = node->next;
                remove_node(list, node);
                break;
            }
        }
    }
    // Reached when there is no eviction test or it made too little room. Elements displaced or
    // evicted above stay removed.
    if (is_full(list)) {
        qv_log(QV_LOG_ERROR, "qv_FrameObjectList_insert: list is at its maximum of %d elements", list->maxCount);
        return QV_OUT_OF_MEMORY;
    }
    QV_FrameObjectListNode *node = take_node(list);
    if (node == nullptr) return QV_OUT_OF_MEMORY;
    node->data = data;
    link_before(list, node, point);
    return QV_OK;
}

void *qv_FrameObjectList_remove_first(QV_FrameObjectList *list) {
    if (list == nullptr || list->first == nullptr) return nullptr;
    return remove_node(list, list->first);
}

void *qv_FrameObjectList_remove_last(QV_FrameObjectList *list) {
    if (list == nullptr || list->last == nullptr) return nullptr;
    return remove_node(list, list->last);
}

void *qv_FrameObjectList_remove(QV_FrameObjectList *list, QV_FrameObjectListNode *node) {
    // A spare node has a null prevNext and is refused. The node must belong to this list, since
    // its count and last are adjusted, and must not be used after removal because recycle may have
    // freed it.
    if (list == nullptr || node == nullptr || node->prevNext == nullptr) return nullptr;
    return remove_node(list, node);
}

int qv_FrameObjectList_count(const QV_FrameObjectList *list) {
    return list != nullptr ? list->count : 0;
}

QV_Bool qv_FrameObjectList_is_empty(const QV_FrameObjectList *list) {
    // A null list counts as empty, and in qv_FrameObjectList_is_full as not full.
    return list == nullptr || list->count == 0;
}

QV_Bool qv_FrameObjectList_is_full(const QV_FrameObjectList *list) {
    return list != nullptr && is_full(list);
}

QV_FrameObjectListNode *qv_FrameObjectList_first(const QV_FrameObjectList *list) {
    return list != nullptr ? list->first : nullptr;
}

QV_FrameObjectListNode *qv_FrameObjectList_next(const QV_FrameObjectListNode *node) {
    return node != nullptr ? node->next : nullptr;
}

void *qv_FrameObjectList_data(const QV_FrameObjectListNode *node) {
    return node != nullptr ? node->data : nullptr;
}

// ---- Per-channel store ----

// Locks the store's mutex once per thread for its life; a finished mutex throws.
class CChannelParseInfo::ScopedLock {
public:
    explicit ScopedLock(QV_Mutex *mutex) : mutex_(mutex) {
        // Throwing from the constructor means the destructor does not run, so a lock that was not
        // obtained is not released.
        if (mutex_->platform == nullptr) throw "Error locking mutex";
        // The thread already holds the mutex through an outer scope. locked_ stays false, so this
        // inner scope leaves the release to the outer one.
        if (qv_mutex_is_owned(mutex_)) return;
        if (qv_mutex_lock(mutex_) != QV_OK) throw "Error locking mutex";
        locked_ = true;
    }
    ~ScopedLock() {
        if (locked_) qv_mutex_release(mutex_);
    }
    ScopedLock(const ScopedLock &) = delete;
    ScopedLock &operator=(const ScopedLock &) = delete;

private:
    QV_Mutex *mutex_;
    bool locked_ = false;
};

namespace {

// Runs a store operation under its lock; lock failures and exhausted memory become statuses.
template <typename Lock, typename Operation>
QV_Status locked(QV_Mutex *mutex, const char *name, Operation &&operation) {
    // The lock type is a template parameter because ScopedLock is private to the class, so its
    // methods pass it in. The lock is destroyed before a handler runs, so the mutex is released by
    // the time the message is logged. Other exception types pass through to the caller.
    try {
        Lock lock(mutex);
        return operation();
    } catch (const char *text) {
        qv_log(QV_LOG_ERROR, "%s: %s", name, text);
        return QV_BAD_PARAMETER;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "%s: Out of Memory", name);
        return QV_OUT_OF_MEMORY;
    }
}

}  // namespace

CChannelParseInfo::CChannelParseInfo() {
    if (qv_mutex_create(&mutex_) != QV_OK) qv_log(QV_LOG_ERROR, "CChannelParseInfo: failed to create mutex");
}

CChannelParseInfo::~CChannelParseInfo() {
    qv_mutex_finish(&mutex_);
}

QV_Status CChannelParseInfo::AddFrameObjects(int channelId, const QV_Time *time, const QV_FrameObject *objects,
                                             int count) {
    if (time == nullptr || count < 0 || (count > 0 && objects == nullptr)) {
        QV_ERROR_AT("CChannelParseInfo::AddFrameObjects: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    return locked<ScopedLock>(&mutex_, "CChannelParseInfo::AddFrameObjects", [&] {
        // Creates the channel's entry on first use.
        std::vector<Frame> &frames = channels_[channelId];
        // Finds the first frame not earlier than the time. With frames at ticks 100 and 300,
        // adding 200 inserts a new frame before 300, while adding 300 extends the existing one.
        // This keeps times sorted and unique within a channel, which the early exits in WalkFrames
        // and DrawFrame depend on.
        auto at = std::lower_bound(frames.begin(), frames.end(), time->ticks,
                                   [](const Frame &frame, int64_t ticks) { return frame.time.ticks < ticks; });
        if (at == frames.end() || at->time.ticks != time->ticks) {
            Frame frame;
            frame.time = *time;
            at = frames.insert(at, std::move(frame));
        }
        // Appends copies, so the caller keeps its array. With a count of 0 nothing is added, but
        // the frame still exists and is counted.
        at->objects.insert(at->objects.end(), objects, objects + count);
        return QV_OK;
    });
}

int CChannelParseInfo::WalkFrames(int channelId, const QV_Time *upTo, CChannelParseFrameCallback callback,
                                  void *user) {
    if (upTo == nullptr || callback == nullptr) {
        QV_ERROR_AT("CChannelParseInfo::WalkFrames: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // The callback runs on a copy, outside the lock, so that it may use the store.
    std::vector<Frame> copy;
    QV_Status status = locked<ScopedLock>(&mutex_, "CChannelParseInfo::WalkFrames", [&] {
        auto found = channels_.find(channelId);
        // An unknown channel is an empty walk, not an error.
        if (found == channels_.end()) return QV_OK;
        for (const Frame &frame : found->second) {
            if (frame.time.ticks > upTo->ticks) break;
            copy.push_back(frame);
        }
        return QV_OK;
    });
    // A lock failure or exhausted memory ends the walk before the first callback.
    if (status != QV_OK) return status;
    for (const Frame &frame : copy) {
        // The time and object pointers refer to the local copy and are valid only during the
        // callback. Changes it makes to the store do not show up in this walk.
        int result = callback(user, channelId, &frame.time, frame.objects.data(), static_cast<int>(frame.objects.size()),
                              frame.hold);
        if (result != 0) return result;
    }
    return 0;
}

QV_Status CChannelParseInfo::HoldFrame(int channelId, const QV_Time *time, int hold) {
    if (time == nullptr) {
        QV_ERROR_AT("CChannelParseInfo::HoldFrame: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    return locked<ScopedLock>(&mutex_, "CChannelParseInfo::HoldFrame", [&] {
        auto found = channels_.find(channelId);
        if (found == channels_.end()) return QV_NOT_FOUND;
        for (Frame &frame : found->second) {
            // Needs exactly equal ticks; a nearby time does not match.
            if (frame.time.ticks != time->ticks) continue;
            frame.hold = hold;
            return QV_OK;
        }
        return QV_NOT_FOUND;
    });
}

QV_Status CChannelParseInfo::AgeFrames(const QV_Time *now) {
    if (now == nullptr) {
        QV_ERROR_AT("CChannelParseInfo::AgeFrames: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    return locked<ScopedLock>(&mutex_, "CChannelParseInfo::AgeFrames", [&] {
        for (auto &channel : channels_) {
            std::vector<Frame> &frames = channel.second;
            frames.erase(std::remove_if(frames.begin(), frames.end(),
                                        [&](Frame &frame) {
                                            // A hold of 3 becomes 2 and then 1 over two calls, and
                                            // from the third call on the frame is judged by age. A
                                            // hold of 1 therefore protects no more than 0.
                                            if (frame.hold >= 2) {
                                                --frame.hold;
                                                return false;
                                            }
                                            // The division drops fractions and the comparison is
                                            // strict, so a frame goes only once it is at least
                                            // 15001 whole milliseconds old. A frame later than now
                                            // gives a negative age and stays.
                                            return (now->ticks - frame.time.ticks) / QV_TIME_TICKS_PER_MS >
                                                   QV_FRAME_MAX_AGE_MS;
                                        }),
                         frames.end());
        }
        return QV_OK;
    });
}

void CChannelParseInfo::Clear() {
    // The status is dropped, so a caller does not learn of a failed lock, which leaves the frames
    // in place.
    locked<ScopedLock>(&mutex_, "CChannelParseInfo::Clear", [&] {
        channels_.clear();
        return QV_OK;
    });
}

QV_Status CChannelParseInfo::DrawFrame(int channelId, const QV_Time *time, QV_Image *image, int scaleDivisor) {
    if (time == nullptr || image == nullptr) {
        QV_ERROR_AT("CChannelParseInfo::DrawFrame: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    return locked<ScopedLock>(&mutex_, "CChannelParseInfo::DrawFrame", [&] {
        auto found = channels_.find(channelId);
        if (found == channels_.end()) return QV_NOT_FOUND;
        // Points into the stored vector, which is why the drawing below stays under the lock.
        const Frame *chosen = nullptr;
        for (const Frame &frame : found->second) {
            if (frame.time.ticks > time->ticks) break;
            chosen = &frame;
        }
        if (chosen == nullptr) return QV_NOT_FOUND;
        const int width = qv_image_get_width(image);
        const int height = qv_image_get_height(image);
        // The colour follows the parity of the hold counter: 0, 0, 255 for even and 128, 128, 128
        // for odd. As AgeFrames counts a held frame down, its boxes alternate between the two.
        const bool even = chosen->hold % 2 == 0;
        const int r = even ? 0 : 128;
        const int g = even ? 0 : 128;
        const int b = even ? 255 : 128;
        for (const QV_FrameObject &object : chosen->objects) {
            if (!object.valid) continue;
            int left = object.left;
            int top = object.top;
            int right = object.right;
            int bottom = object.bottom;
            // Brings the stored coordinates to the scale of a reduced image, so it must come
            // before the clamping to that image's size. A divisor of 1 or less, including 0,
            // leaves them unchanged.
            if (scaleDivisor > 1) {
                left /= scaleDivisor;
                top /= scaleDivisor;
                right /= scaleDivisor;
                bottom /= scaleDivisor;
            }
            // Keeps the outline 2 pixels inside the image. At a width of 352, a right side of 400
            // becomes 350.
            left = std::max(left, 2);
            top = std::max(top, 2);
            right = std::min(right, width - 2);
            bottom = std::min(bottom, height - 2);
            // Clamping can turn a box outside the image inside out, and scaling can shrink a small
            // one to nothing; neither is drawn.
            if (right <= left || bottom <= top) continue;
            qv_image_draw_rect(image, left, top, right, bottom, r, g, b);
        }
        return QV_OK;
    });
}

int CChannelParseInfo::GetNumFrames(int channelId) {
    // Remains 0 for an unknown channel and also when the lock fails, so the two look the same to
    // the caller.
    int count = 0;
    locked<ScopedLock>(&mutex_, "CChannelParseInfo::GetNumFrames", [&] {
        auto found = channels_.find(channelId);
        if (found != channels_.end()) count = static_cast<int>(found->second.size());
        return QV_OK;
    });
    return count;
}
