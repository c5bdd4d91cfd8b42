#pragma once
// JPEG decoding into images and encoding of images, from and to files and memory buffers.
// Every call makes and destroys its own codec object: the functions are reentrant, but an image
// must be used by one thread at a time.

#include <cstdio>

#include "domain/Image.h"

// Default quality of the file writer.
#define QV_JPEG_FILE_QUALITY 70
// First buffer the memory writer allocates when it is given none (besides the reserved tail).
#define QV_JPEG_INITIAL_BUFFER 20480

// Decoders. The image takes the picture's size with model 2 (three components) or model 1 (one);
// pictures of other component counts, and of more than 2^28 pixels, are refused. A truncated
// picture decodes to its full size, the rows after the cut flat. The image's stored JPEGs are
// forgotten.
QV_Status qv_read_jpeg(QV_Image *img, const char *fileName);
QV_Status qv_jpeg_read_from_memory(QV_Image *img, const void *buffer, int size);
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
