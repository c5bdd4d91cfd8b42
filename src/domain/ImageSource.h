#pragma once
// The source tag an image carries: a type and, for type 1, a 64-bit value.

#include <cstdint>

#include "runtime/QVTypes.h"

// Type whose tags carry a value.
#define QV_IMAGE_SOURCE_VALUE_TYPE 1

// Heap record owned by its image.
struct QV_ImageSource {
    int type;
    int64_t value;  // meaningful only for type 1
};

// New tag with value 0; null when memory runs out.
QV_ImageSource *qv_image_source_create(int type);
// New tag with src's type and (type 1) value; null for a null src.
QV_ImageSource *qv_image_source_copy(const QV_ImageSource *src);
// Differing types (or no tag yet): *dst is replaced by a copy of src; both type 1: the value is copied.
void qv_image_source_assign(QV_ImageSource **dst, const QV_ImageSource *src);
// Frees the tag and clears the pointer.
void qv_image_source_free(QV_ImageSource **tag);
// Type of the tag, 1 for null.
int qv_image_source_get_type(const QV_ImageSource *tag);
QV_Status qv_image_source_set_type(QV_ImageSource *tag, int type);
// Value of a type-1 tag, else 0.
int64_t qv_image_source_get_value(const QV_ImageSource *tag);
// Sets the value of a type-1 tag; 1 for a null tag or another type.
QV_Status qv_image_source_set_value(QV_ImageSource *tag, int64_t value);
