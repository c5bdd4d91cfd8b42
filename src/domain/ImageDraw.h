#pragma once
// Raster drawing into packed images of at most three channels: text in a fixed 16x14 bitmap font,
// rectangles, crosses, spans, ellipse outlines, lines and trajectories. Colours are given as R, G, B
// (reversed into BGR images); an image gets the colour's first nchannels bytes. Every call first
// forgets the image's stored JPEGs.

#include "domain/Image.h"

#define QV_FONT_GLYPH_WIDTH 16
#define QV_FONT_GLYPH_HEIGHT 14
#define QV_FONT_FIRST_CHAR 32
#define QV_FONT_LAST_CHAR 126

// The conic A dx^2 + B dx dy + C dy^2 = 1 around the centre (cx, cy).
struct QV_Ellipse {
    int cx;
    int cy;
    double A;
    double B;
    double C;
};

// Glyph rows of a character (14 rows of 2 bytes, most significant bit leftmost) and its advance
// width; null and 0 for characters without a glyph.
const unsigned char *qv_font_glyph(int ch);
int qv_font_glyph_width(int ch);

// One glyph with its top-left corner at (x, y); refused (1) when it would reach the image's right or
// bottom edge or a positive xLimit / yLimit, and for characters above the font. Characters below 32
// draw nothing.
QV_Status qv_image_draw_char(QV_Image *img, int ch, int x, int y, int r, int g, int b, int xLimit, int yLimit);
// The characters one after another (x advancing by the glyph width + 1); stops with 1 at the first
// refused character.
QV_Status qv_image_draw_string(QV_Image *img, const char *text, int x, int y, int r, int g, int b, int xLimit,
                               int yLimit);
// Filled rectangle between two corners (inclusive); refused when any part lies outside the image.
QV_Status qv_image_fill_rect(QV_Image *img, int x0, int y0, int x1, int y1, int r, int g, int b);
// Outline 2 pixels thick inside the rectangle; refused when any part lies outside the image.
QV_Status qv_image_draw_rect(QV_Image *img, int x0, int y0, int x1, int y1, int r, int g, int b);
// 5x5 cross centred on (x, y), clipped; nothing when the centre is more than 2 pixels outside.
QV_Status qv_image_draw_cross(QV_Image *img, int x, int y, int r, int g, int b);
// One horizontal run of row y between xStart and xEnd, clipped to 0..width-1.
QV_Status qv_image_draw_span(QV_Image *img, int xEnd, int xStart, int y, const unsigned char *colour, int nchannels,
                             int width);
// Outline of the ellipse; nothing when A is below 1e-15.
QV_Status draw_ellipse(const QV_Ellipse *ellipse, QV_Image *img, int r, int g, int b);
// One-pixel line, clipped to the image before it is walked.
QV_Status qv_image_draw_line(QV_Image *img, int x0, int y0, int x1, int y1, int r, int g, int b);
// Lines between consecutive points.
QV_Status qv_image_draw_trajectory(QV_Image *img, const int *xs, const int *ys, int count, int r, int g, int b);
// The colour's three bytes in the model's channel order.
void qv_image_draw_colour_bytes(unsigned char *buffer, QV_ImageColorModel model, int r, int g, int b);
