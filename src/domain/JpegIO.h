#pragma once
// JPEG decoding into images and encoding of images, from and to files and memory buffers.
// Every call makes and destroys its own codec object: the functions are reentrant, but an image
// must be used by one thread at a time.

#include <cstdint>
#include <cstdio>

#include "domain/Image.h"

// Default quality of the file writer.
#define QV_JPEG_FILE_QUALITY 70
// First buffer the memory writer allocates when it is given none (besides the reserved tail).
#define QV_JPEG_INITIAL_BUFFER 20480

// Kinds of pictures, each with a limit of its own on what a decode may allocate.
enum QV_PictureKind : int {
    QV_PICTURE_CAMERA = 0,  // pictures of the server's cameras
    QV_PICTURE_MAP = 1      // site map pictures
};
#define QV_PICTURE_KINDS 2
// Default limit of both kinds: width x height x components of an 8192x8192 colour picture.
#define QV_JPEG_DEFAULT_PICTURE_LIMIT (int64_t{8192} * 8192 * 3)
// Most scans a decode reads (libjpeg-turbo's own tools stop at the same count).
#define QV_JPEG_MAX_SCANS 500
// Profile section and values (under the root "Software\Sentrova\Configuration") of the limits.
#define QV_JPEG_LIMITS_SECTION "Pictures"
#define QV_JPEG_CAMERA_LIMIT_VALUE "CameraPictureMaxBytes"
#define QV_JPEG_MAP_LIMIT_VALUE "MapPictureMaxBytes"

// The limit of a kind: the largest width x height x components a decode accepts; libjpeg's own
// memory is held to twice that (the coefficients of a progressive picture) and 16 MiB more.
int64_t qv_jpeg_get_picture_limit(QV_PictureKind kind);
// 1 for an unknown kind or a limit below 1 or above the image limit (2^28 pixels of 3 components).
QV_Status qv_jpeg_set_picture_limit(QV_PictureKind kind, int64_t limit);
// Sets both limits from the profile store where it holds valid values (others are logged and left).
QV_Status qv_jpeg_load_picture_limits(void);

// Decoders. The image takes the picture's size with model 2 (three components) or model 1 (one);
// pictures of other component counts, and of more than 2^28 pixels, are refused. A truncated
// picture decodes to its full size, the rows after the cut flat. The image's stored JPEGs are
// forgotten.
// A hostile picture is refused with status 1 and one WARNING naming its source: one whose size
// passes its kind's limit (before anything is allocated for it), one that needs more memory in
// libjpeg than the limit allows, one of more than QV_JPEG_MAX_SCANS scans, and one whose libjpeg
// warnings show corrupt data beyond the premature end that a truncated picture gives. A picture
// refused after the image took its shape leaves the image without pixels (its source tag stays).
// The file decoders decode map pictures, the memory decoder camera pictures.
QV_Status qv_read_jpeg(QV_Image *img, const char *fileName);
QV_Status qv_jpeg_read_from_memory(QV_Image *img, const void *buffer, int size);
// The memory decoder for a picture of the kind from the source (a text for the warning).
QV_Status qv_jpeg_read_picture_from_memory(QV_Image *img, const void *buffer, int size, QV_PictureKind kind,
                                           const char *source);
// Width and height (size[0], size[1]) from the header alone.
QV_Status qv_jpeg_read_size_from_memory(const void *buffer, int size, int imageSize[2]);
// A motion-JPEG frame that may lack its Huffman tables (the standard ones are used then).
QV_Status qv_read_jpeg_abbrev(QV_Image *img, FILE *file);

// Encodes into *buffer (of *capacity bytes, or a new one when null), growing it by half when full
// and leaving its last padEndSize bytes free; quality 1 to 100. The caller always gets back the
// current buffer and capacity; *bytes is the JPEG's length, 0 after a failure.
QV_Status qv_jpeg_store_in_memory(const QV_Image *img, void **buffer, int *bytes, int *capacity, int quality,
                                  int padEndSize);
// Encodes into a file at quality 70.
QV_Status qv_write_jpeg(const QV_Image *img, const char *fileName);
