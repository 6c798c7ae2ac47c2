#include <vokra/vokra.h>

#include <stdio.h>

/* Each chunk of the output as the engine writes it. */
static int print_chunk(void *user, const char *chunk, size_t size) {
  (void)user;
  return fwrite(chunk, 1, size, stdout) == size ? 0 : 1; /* nonzero: stop */
}

int main(void) {
  const char page[] = "<p class=\"x\">Hello,\n   <b>world</b></p>\n";
  unsigned options = 0;
  char *out = NULL;
  size_t size = 0;
  char block[4096];
  size_t got;
  vokra_stream *stream = NULL;
  int code = vokra_parse_options("t", &options); /* the letters of --t */
  if (code == VOKRA_OK) {
    code = vokra_optimize(page, sizeof page - 1, options, &out, &size);
  }
  if (code != VOKRA_OK) {
    fprintf(stderr, "vokra: %s\n", vokra_error_message(code));
    return 1;
  }
  printf("%s\n", out); /* the result is also NUL-terminated */
  vokra_free(out);

  /* Streaming, standard input to standard output, with the default options. */
  code = vokra_stream_new(0, print_chunk, NULL, &stream);
  while (code == VOKRA_OK && (got = fread(block, 1, sizeof block, stdin)) > 0) {
    code = vokra_stream_write(stream, block, got);
  }
  if (code == VOKRA_OK) code = ferror(stdin) ? VOKRA_ERROR_READ : vokra_stream_finish(stream);
  vokra_stream_free(stream);
  if (code != VOKRA_OK) fprintf(stderr, "vokra: %s\n", vokra_error_message(code));
  return code == VOKRA_OK ? 0 : 1;
}
