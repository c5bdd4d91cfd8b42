#pragma once
// The per-image JPEG cache: an image is encoded once per scale (1, 2, 4 or 8) and the result kept
// in its JPEG store until a pixel write invalidates it.

#include "domain/Image.h"

// The JPEG of the image at the scale, encoded now unless stored (the quality of a stored one is not
// compared). An image without pixels is decoded from its first stored JPEG when the scale allows it.
// Downscaled pictures are made in work (a temporary image when null). channel only names the image in
// messages. *out, when given, is the image's record.
QV_Status qv_get_image_jpeg_real(int channel, QV_Image *img, QV_JpegImage **out, int quality, int scale,
                                 QV_Image *work, int padEndSize);
// The same, handing back a new copy of the bytes (the caller frees it with qv_free).
QV_Status qv_get_image_jpeg_copy(int channel, QV_Image *img, void **buffer, int *bytes, int quality, int scale,
                                 QV_Image *work, int padEndSize);
