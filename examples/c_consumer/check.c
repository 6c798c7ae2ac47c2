/* Checks the installed C interface as a C99 program sees it: the bytes of
 * a page, the chunks of a stream, the error codes, and vokra_run over a
 * small tree in a fresh temporary directory. Prints one line per check;
 * exits 0 when all pass. */
#define _POSIX_C_SOURCE 200809L

#include <vokra/vokra.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Raised by each failed check and read at the end of main, where it decides the exit status. */
static int failures = 0;

static void check(int passed, const char *what) {
  printf("%s: %s\n", passed ? "ok" : "FAILED", what);
  if (!passed) ++failures;
}

/* Keeps the text of the first 256 chunks, each up to 63 bytes plus its NUL. A chunk beyond either
   limit is counted but not stored. Must be zeroed before a stream uses it. */
struct chunks {
  char text[256][64];
  size_t count;
  size_t stop_at; /* 0: never */
};

static int take_chunk(void *user, const char *chunk, size_t size) {
  struct chunks *c = (struct chunks *)user;
  if (c->count < 256 && size < 64) {
    memcpy(c->text[c->count], chunk, size);
    c->text[c->count][size] = '\0';
  }
  ++c->count;
  /* The count is raised before this test, so stop_at 1 stops at the first chunk, while 0 matches
     no count. The nonzero result is what stops the stream. */
  return c->count == c->stop_at;
}

struct said {
  char text[8192];
  size_t size;
};

static void take_message(void *user, const char *text, size_t size) {
  struct said *s = (struct said *)user;
  /* The strict comparison leaves a byte for the NUL. A message that does not fit is dropped whole,
     so the text stays a valid string. */
  if (s->size + size < sizeof s->text) {
    memcpy(s->text + s->size, text, size);
    s->size += size;
    s->text[s->size] = '\0';
  }
}

static int write_file(const char *path, const char *text) {
  FILE *f = fopen(path, "wb");
  int ok = f != NULL && fputs(text, f) >= 0;
  /* Buffered bytes may reach the disk as late as fclose, so its failure counts as a failed write. */
  if (f != NULL && fclose(f) != 0) ok = 0;
  return ok;
}

/* Whether the file at `path` holds exactly `text`. */
static int file_is(const char *path, const char *text) {
  /* Larger than any text compared here, so a longer file gives a different count and does not
     match. */
  char content[4096];
  size_t got;
  FILE *f = fopen(path, "rb");
  if (f == NULL) return 0;
  got = fread(content, 1, sizeof content, f);
  fclose(f);
  return got == strlen(text) && memcmp(content, text, got) == 0;
}

static const char kPage[] = "<p class=\"x\">Hello,\n   <b>world</b></p>\n";
static const char kSecond[] = "<ul>\n  <li>one</li>\n  <li>two</li>\n</ul>\n";

static void check_memory(void) {
  unsigned options = 0;
  char *out = NULL;
  size_t size = 99;
  char version[32];
  snprintf(version, sizeof version, "%d.%d.%d", VOKRA_VERSION_MAJOR, VOKRA_VERSION_MINOR,
          VOKRA_VERSION_PATCH);
  check(strcmp(vokra_version(), version) == 0, "vokra_version matches the header");

  check(vokra_parse_options("rt", &options) == VOKRA_OK &&
            options == (VOKRA_OPTION_REPLACE_STRONG_EM | VOKRA_OPTION_CAPITALIZE_TAGS),
        "vokra_parse_options(\"rt\")");
  /* The bits of "rt" are still in options, and the result is DROP_ALT alone: the letters replace
     the old value and are not added to it. */
  check(vokra_parse_options("sa", &options) == VOKRA_OK && options == VOKRA_OPTION_DROP_ALT,
        "vokra_parse_options: a clears an earlier s");
  /* Relies on the value left by the check before it, which a refused group must not touch. */
  check(vokra_parse_options("S", &options) == VOKRA_ERROR_BAD_OPTION &&
            options == VOKRA_OPTION_DROP_ALT,
        "vokra_parse_options refuses S and leaves the options");

  /* The 40 bytes of kPage become 34: two quotes go, the newline and three spaces shrink to one
     space, and the final newline is dropped. */
  check(vokra_optimize(kPage, strlen(kPage), VOKRA_OPTION_CAPITALIZE_TAGS, &out, &size) ==
                VOKRA_OK &&
            size == 34 && strcmp(out, "<P CLASS=x>Hello, <B>world</B></P>") == 0,
        "vokra_optimize gives the page's bytes");
  vokra_free(out);
  /* Adding 1 carries into the lowest bit that VOKRA_OPTION_ALL leaves clear. Size still holds 34
     from the call above, so the zero shows that a refused call resets its outputs. */
  check(vokra_optimize(kPage, strlen(kPage), VOKRA_OPTION_ALL + 1u, &out, &size) == VOKRA_ERROR_BAD_OPTION &&
            out == NULL && size == 0,
        "vokra_optimize refuses an unknown option bit");
  check(vokra_optimize(NULL, 3, 0, &out, &size) == VOKRA_ERROR_INVALID_ARGUMENT,
        "vokra_optimize refuses a null page");
  check(strcmp(vokra_error_message(VOKRA_ERROR_OUT_OF_MEMORY), "out of memory") == 0,
        "vokra_error_message");
}

static void check_stream(void) {
  static struct chunks c;
  const char page[] = "<b>x</b>\n<i>y</i>\n<b>z</b>";
  vokra_stream *stream = NULL;
  size_t i;
  int code;
  memset(&c, 0, sizeof c);
  code = vokra_stream_new(0, take_chunk, &c, &stream);
  /* One byte for each call splits every tag across writes; the array's closing NUL is not sent. */
  for (i = 0; code == VOKRA_OK && i < sizeof page - 1; ++i) {
    code = vokra_stream_write(stream, page + i, 1);
  }
  if (code == VOKRA_OK) code = vokra_stream_finish(stream);
  /* The 26 bytes come out as chunks of 8, 9 and 9: each newline turns into the space that opens
     the next chunk. */
  check(code == VOKRA_OK && c.count == 3 && strcmp(c.text[0], "<b>x</b>") == 0 &&
            strcmp(c.text[1], " <i>y</i>") == 0 && strcmp(c.text[2], " <b>z</b>") == 0,
        "a stream fed byte by byte gives the engine's three chunks");
  /* The stream must still be allocated here, so it is freed after this check. */
  check(vokra_stream_write(stream, "x", 1) == VOKRA_ERROR_STATE,
        "a finished stream refuses more input");
  vokra_stream_free(stream);

  memset(&c, 0, sizeof c);
  c.stop_at = 1;
  code = vokra_stream_new(0, take_chunk, &c, &stream);
  /* The callback's error may come from the write or from the finish, so code carries the first
     failure past the remaining calls. */
  if (code == VOKRA_OK) code = vokra_stream_write(stream, page, sizeof page - 1);
  if (code == VOKRA_OK) code = vokra_stream_finish(stream);
  check(code == VOKRA_ERROR_CALLBACK && c.count == 1,
        "a callback that returns nonzero stops the stream");
  check(vokra_stream_finish(stream) == VOKRA_ERROR_STATE, "a stopped stream stays stopped");
  vokra_stream_free(stream);
}

static void check_run(void) {
  static struct said said;
  /* mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to a
     literal. */
  char root[] = "/tmp/vokra-c-check-XXXXXX";
  char path[64], sub[64], page[64], second[96], backup[96], other[96], line[160];
  char *first = NULL, *next = NULL;
  size_t first_size = 0, next_size = 0;
  vokra_run_result result;
  int code;
  if (mkdtemp(root) == NULL) {
    check(0, "mkdtemp");
    return;
  }
  snprintf(sub, sizeof sub, "%s/sub", root);
  snprintf(page, sizeof page, "%s/a.html", root);
  snprintf(second, sizeof second, "%s/b.htm", sub);
  snprintf(other, sizeof other, "%s/notes.txt", sub);
  snprintf(backup, sizeof backup, "%s.Vokra.Save", page);
  /* The run of spaces in notes.txt would shrink if the file were treated as a page, which the
     later comparison would show. */
  if (mkdir(sub, 0700) != 0 || !write_file(page, kPage) || !write_file(second, kSecond) ||
      !write_file(other, "not   a page\n")) {
    check(0, "writing the tree");
    return;
  }
  /* The expected pages come from the memory interface with the same option as the run below, so
     the two interfaces are checked against each other. */
  vokra_optimize(kPage, strlen(kPage), VOKRA_OPTION_DROP_CLOSING_P_LI, &first, &first_size);
  vokra_optimize(kSecond, strlen(kSecond), VOKRA_OPTION_DROP_CLOSING_P_LI, &next, &next_size);

  memset(&said, 0, sizeof said);
  code = vokra_run(root, VOKRA_COMMAND_BACKUP, VOKRA_OPTION_DROP_CLOSING_P_LI, 0,
                   take_message, &said, &result);
  check(code == VOKRA_OK, "vokra_run -b over the tree");
  /* Two pages of four steps make 8; notes.txt adds to no count. */
  check(result.pages == 2 && result.steps_done == 8 && result.steps_failed == 0 &&
            result.steps_skipped == 0,
        "vokra_run counts two pages of four steps each");
  /* Both sums become signed before the subtraction, so pages that grew would give a negative
     number and not wrap. */
  check(result.bytes_saved ==
            (int64_t)(strlen(kPage) + strlen(kSecond)) - (int64_t)(first_size + next_size),
        "vokra_run gives the bytes saved");
  /* The console says the opening, the path and the outcome as separate pieces, so the line is
     sought in the joined text. */
  snprintf(line, sizeof line, "Replacing original file: %s ... Done.\n", page);
  check(strstr(said.text, line) != NULL, "the messages name each step");
  check(file_is(page, first) && file_is(second, next) && file_is(other, "not   a page\n"),
        "the pages are optimized, the other file is left");
  check(file_is(backup, kPage), "the backup holds the page as it was");

  /* Needs the backups of the run above. One step for each page gives 2, counted even without a
     message function. */
  code = vokra_run(root, VOKRA_COMMAND_MOVE_BACKUP, 0, 1, NULL, NULL, &result);
  check(code == VOKRA_OK && result.pages == 2 && result.steps_done == 2,
        "vokra_run -m moves the backups back");
  /* The missing backup shows that it was moved and not copied. */
  check(file_is(page, kPage) && file_is(second, kSecond) && access(backup, F_OK) != 0,
        "the tree is as it was");

  snprintf(path, sizeof path, "%s/missing", root);
  check(vokra_run(path, VOKRA_COMMAND_OPTIMIZE, 0, 0, NULL, NULL, NULL) == VOKRA_ERROR_TARGET,
        "vokra_run on a missing target");
  /* The directory still exists here, so the refusal is due to the command and not to the target. */
  check(vokra_run(root, 9, 0, 0, NULL, NULL, NULL) == VOKRA_ERROR_INVALID_ARGUMENT,
        "vokra_run refuses an unknown command");
  vokra_free(first);
  vokra_free(next);
  /* rmdir takes only empty directories, so the files go first, then sub, then root. The backups
     are already gone through the move. */
  remove(page);
  remove(second);
  remove(other);
  rmdir(sub);
  rmdir(root);
}

int main(void) {
  check_memory();
  check_stream();
  check_run();
  if (failures != 0) printf("%d check(s) failed\n", failures);
  return failures == 0 ? 0 : 1;
}
