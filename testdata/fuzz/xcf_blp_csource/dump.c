/* GIMP RGB C-Source image dump (x.c) */

static const struct {
  guint width;
  guint height;
  guint bytes_per_pixel;
  guint8 pixel_data[2 * 2 * 4 + 1];
} gimp_image = {
  2, 2, 4,
  "\377\0\0\377""1ab\"\\\200\0\12\7xyz0",
};
