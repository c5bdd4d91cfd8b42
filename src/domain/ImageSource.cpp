// The source tag of an image.
#include "domain/ImageSource.h"

#include <type_traits>

#include "runtime/QVMalloc.h"

// Tags come from qv_malloc and go through qv_free, with no constructor or destructor run.
static_assert(std::is_trivial_v<QV_ImageSource>);

QV_ImageSource *qv_image_source_create(int type) {
    auto *tag = static_cast<QV_ImageSource *>(qv_malloc(sizeof(QV_ImageSource)));
    if (tag == nullptr) return nullptr;
    tag->type = type;
    tag->value = 0;
    return tag;
}

QV_ImageSource *qv_image_source_copy(const QV_ImageSource *src) {
    if (src == nullptr) return nullptr;
    QV_ImageSource *tag = qv_image_source_create(src->type);
    // Tags of other types keep the 0 set at creation.
    if (tag != nullptr && src->type == QV_IMAGE_SOURCE_VALUE_TYPE) tag->value = src->value;
    return tag;
}

void qv_image_source_assign(QV_ImageSource **dst, const QV_ImageSource *src) {
    // A null src leaves the present tag as it is; it does not clear it.
    if (dst == nullptr || src == nullptr) return;
    // Equal types reuse the record, so this path allocates nothing and cannot fail.
    if (*dst != nullptr && (*dst)->type == src->type) {
        if (src->type == QV_IMAGE_SOURCE_VALUE_TYPE) (*dst)->value = src->value;
        return;
    }
    // The copy is made before the old tag is freed, so a failed allocation loses nothing.
    QV_ImageSource *copy = qv_image_source_copy(src);
    if (copy == nullptr) return;  // out of memory: the old tag stays
    qv_image_source_free(dst);
    *dst = copy;
}

void qv_image_source_free(QV_ImageSource **tag) {
    if (tag == nullptr) return;
    qv_free(*tag);
    *tag = nullptr;
}

int qv_image_source_get_type(const QV_ImageSource *tag) {
    // A missing tag reads as type 1, yet qv_image_source_set_value refuses it, since there is no
    // record to hold a value.
    return tag != nullptr ? tag->type : 1;
}

QV_Status qv_image_source_set_type(QV_ImageSource *tag, int type) {
    if (tag == nullptr) return QV_BAD_PARAMETER;
    // Only the type changes; the value field keeps its content.
    tag->type = type;
    return QV_OK;
}

int64_t qv_image_source_get_value(const QV_ImageSource *tag) {
    return tag != nullptr && tag->type == QV_IMAGE_SOURCE_VALUE_TYPE ? tag->value : 0;
}

QV_Status qv_image_source_set_value(QV_ImageSource *tag, int64_t value) {
    if (tag == nullptr || tag->type != QV_IMAGE_SOURCE_VALUE_TYPE) return QV_BAD_PARAMETER;
    tag->value = value;
    return QV_OK;
}
