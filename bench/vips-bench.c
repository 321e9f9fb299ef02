/* The command line's benchmark job in one libvips process, as a program that links libvips
   runs it: load a TIFF, crop 100 px from each edge, shrink by 10 % with the linear kernel,
   sharpen with a 3 x 3 integer convolution, save as TIFF.
   Build: gcc -O2 -o vips-bench vips-bench.c $(pkg-config --cflags --libs vips) */
#include <vips/vips.h>
int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0]) || argc != 3) vips_error_exit("usage: vips-bench in.tif out.tif");
  VipsImage *in, *t1, *t2, *t3, *mask;
  if (!(in = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL))) vips_error_exit(NULL);
  mask = vips_image_new_matrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 16.0, -1.0, -1.0, -1.0, -1.0);
  vips_image_set_double(mask, "scale", 8);
  if (vips_crop(in, &t1, 100, 100, in->Xsize - 200, in->Ysize - 200, NULL) ||
      vips_resize(t1, &t2, 0.9, "kernel", VIPS_KERNEL_LINEAR, NULL) ||
      vips_conv(t2, &t3, mask, "precision", VIPS_PRECISION_INTEGER, NULL) ||
      vips_image_write_to_file(t3, argv[2], NULL)) vips_error_exit(NULL);
  return 0;
}
