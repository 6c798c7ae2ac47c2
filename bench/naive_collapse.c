/* The simplest thing a whitespace minifier does: read a page into memory,
 * then copy it to a second buffer, turning each run of blanks into one
 * space. Only the loop is timed; it prints the loop's seconds and the bytes
 * in and out. bench/big_page.sh sets the vokra process beside it. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: naive_collapse PAGE\n");
    return 2;
  }
  FILE *file = fopen(argv[1], "rb");
  if (file == NULL) {
    perror(argv[1]);
    return 2;
  }
  size_t capacity = 1 << 20, size = 0, got;
  unsigned char *in = malloc(capacity);
  while (in != NULL && (got = fread(in + size, 1, capacity - size, file)) > 0) {
    size += got;
    if (size == capacity) in = realloc(in, capacity *= 2);
  }
  fclose(file);
  unsigned char *out = in == NULL ? NULL : malloc(size + 1);
  if (out == NULL) {
    fprintf(stderr, "out of memory\n");
    return 2;
  }
  const double start = now();
  size_t n = 0;
  int blank = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = in[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!blank) out[n++] = ' ';
      blank = 1;
    } else {
      out[n++] = c;
      blank = 0;
    }
  }
  const double seconds = now() - start;
  printf("%.6f %zu %zu %u\n", seconds, size, n, (unsigned)out[n / 2]);
  free(in);
  free(out);
  return 0;
}
