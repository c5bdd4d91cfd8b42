#pragma once
// Operations on whole images: the JPEG store, copies with reshaping of the destination, moves and
// swaps, constant fills, colour conversion (JFIF, full-range BT.601) and downsampling.

#include "domain/Image.h"

// Colour models.
int qv_colormodel_num_channels(QV_ImageColorModel model);
int qv_image_plane_subsampling(QV_ImageColorModel model, int plane);
int qv_image_plane_subsampling_y(int plane, QV_ImageColorModel model);
// The models qv_image_copy_to_rgb accepts.
QV_Bool qv_colormodel_is_convertible(QV_ImageColorModel model);

// JPEG store (one record per scale 1, 2, 4 and 8).
int qv_image_scale_to_index(int scale);
// The record of the scale, with the array made on first use; a buffer smaller than size is freed
// and, for a positive size, a zeroed one of size bytes allocated.
QV_Status qv_image_alloc_jpeg(QV_Image *img, int size, int scale, QV_JpegImage **out);
QV_Status qv_image_copy_jpegs(QV_Image *dst, const QV_Image *src);
// Invalidates the stored JPEGs, then exchanges the caller's buffer, its size and byte count with
// those of the scale-1 record.
QV_Status qv_image_take_jpeg_buffer(QV_Image *img, void **data, int *allocated, int *bytes);
// Exchanges the JPEG arrays and forgets scales 2, 4 and 8 of a.
QV_Status qv_image_swap_jpegs(QV_Image *a, QV_Image *b);
// The first record in scale order that holds bytes, or null.
QV_JpegImage *qv_image_first_jpeg(const QV_Image *img);

// Copies (each copies the source tag and the JPEG store).
QV_Status qv_image_copy(QV_Image *dst, const QV_Image *src);
QV_Status qv_image_copy_interleave(QV_Image *dst, const QV_Image *src);
QV_Status qv_image_copy_planar(QV_Image *dst, const QV_Image *src);
QV_Status qv_image_copy_planar_rows(QV_Image *dst, const QV_Image *src);
// Exchanges the records when both own their data and dst has data, else copies.
QV_Status qv_image_copy_or_swap(QV_Image *dst, QV_Image *src);
QV_Status qv_image_swap(QV_Image *a, QV_Image *b);
// dst is finished and becomes src; src keeps its geometry but owns nothing any more.
QV_Status qv_image_transfer_data(QV_Image *dst, QV_Image *src);
QV_Status qv_image_copy_to_rgb(QV_Image *dst, const QV_Image *src);

// Fills and in-place changes.
QV_Status qv_image_set_to_grey_const(QV_Image *img, int value);
QV_Status qv_image_set_to_color_const(QV_Image *img, int c0, int c1, int c2);
QV_Status qv_image_make_grey(QV_Image *img);

// Converts one row of pixels from srcModel to dstModel; bytes is the row's byte count in the
// source model (the length of the block copy between equal models).
QV_Status qv_image_convert_row(void *dst, QV_ImageColorModel dstModel, const void *src, QV_ImageColorModel srcModel,
                               int pixels, int bytes);
// Converts two image rows between planar 4:2:0 rows (y and the row at y + yStride, with the chroma
// rows cb and cr of half width) and packed rows (packed and packed + packedStride). One of dstModel
// and srcModel is the planar model; the other is RGB or BGR, or YCbCr towards the planar model.
// pixels must be even.
QV_Status qv_image_convert_rows_yuv420(unsigned char *y, unsigned char *cb, unsigned char *cr, unsigned char *packed,
                                       int pixels, int yStride, int packedStride, QV_ImageColorModel dstModel,
                                       QV_ImageColorModel srcModel);
void qv_rgb_to_ycbcr(int r, int g, int b, int *y, int *cb, int *cr);

// Downsampling: decimation (pixel (x, y) of dst is pixel (x * scale, y * scale) of src) and, for
// scale 2 and packed images, the 5-tap Gaussian.
QV_Status qv_image_downsample_copy(QV_Image *dst, const QV_Image *src, int scale);
QV_Status qv_image_downsample_copy_gaussian(QV_Image *dst, const QV_Image *src, int scale);
