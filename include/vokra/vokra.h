/* Vokra's C interface: the engine on memory, as a stream, and the command
 * line's whole job on a page or a directory tree. Plain C99; every function
 * returns VOKRA_OK (0) or an error code, and no C++ exception ever leaves it.
 * Link with -lvokra (pkg-config vokra, or find_package(vokra) and the target
 * vokra::vokra). */
#ifndef VOKRA_VOKRA_H
#define VOKRA_VOKRA_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(VOKRA_SHARED)
#  if defined(VOKRA_BUILDING)
#    define VOKRA_API __declspec(dllexport)
#  else
#    define VOKRA_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) && !defined(_WIN32)
#  define VOKRA_API __attribute__((visibility("default")))
#else
#  define VOKRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version; vokra_version() gives the one actually linked. */
#define VOKRA_VERSION_MAJOR 1
#define VOKRA_VERSION_MINOR 0
#define VOKRA_VERSION_PATCH 0

/* The linked library's version as "MAJOR.MINOR.PATCH", e.g. "1.0.0". */
VOKRA_API const char *vokra_version(void);

/* Error codes. */
enum {
  VOKRA_OK = 0,
  VOKRA_ERROR_INVALID_ARGUMENT = 1, /* a null pointer, a bad command */
  VOKRA_ERROR_BAD_OPTION = 2,       /* an option letter or bit not known */
  VOKRA_ERROR_OUT_OF_MEMORY = 3,    /* memory ran out; nothing was kept */
  VOKRA_ERROR_CALLBACK = 4,         /* a chunk callback returned nonzero */
  VOKRA_ERROR_STATE = 5,            /* write after finish, a failed stream reused */
  VOKRA_ERROR_READ = 6,             /* reading input failed */
  VOKRA_ERROR_WRITE = 7,            /* writing output failed */
  VOKRA_ERROR_TARGET = 8,           /* vokra_run: the target does not exist */
  VOKRA_ERROR_INTERNAL = 9          /* anything else; a fault in the library */
};

/* A static English text for an error code ("unknown error code" for others). */
VOKRA_API const char *vokra_error_message(int code);

/* Page options, one bit per option letter of the command line. */
#define VOKRA_OPTION_REPLACE_STRONG_EM (1u << 0)      /* r: STRONG, EM become B, I */
#define VOKRA_OPTION_DROP_CLOSING_P_LI (1u << 1)      /* d: closing P, LI dropped */
#define VOKRA_OPTION_SMART_COMMENTS (1u << 2)         /* c: comments, unknown SSI go */
#define VOKRA_OPTION_CAPITALIZE_TAGS (1u << 3)        /* t: tags upper-cased */
#define VOKRA_OPTION_DROP_META_CONTENT_TYPE (1u << 4) /* m: META Content-Type goes */
#define VOKRA_OPTION_SQUEEZE_ALT_SPACES (1u << 5)     /* s: blanks, quotes leave ALT */
#define VOKRA_OPTION_DROP_ALT (1u << 6)               /* a: ALT attributes dropped */
/* x: what HTML lets a page leave out, one bit per reduction. */
#define VOKRA_OPTION_DROP_DEFAULT_ATTRIBUTES (1u << 7) /* default, empty, boolean values */
#define VOKRA_OPTION_DROP_VOID_SLASH (1u << 8)         /* the / of <br /> */
#define VOKRA_OPTION_COMPACT_CSS (1u << 9)             /* CSS of STYLE and style */
#define VOKRA_OPTION_DROP_OPTIONAL_TAGS (1u << 10)     /* tags HTML lets a page omit */
#define VOKRA_OPTION_DECODE_CHAR_REFS (1u << 11)       /* &amp; and the like as characters */
/* Every bit of x. */
#define VOKRA_OPTION_X (VOKRA_OPTION_DROP_DEFAULT_ATTRIBUTES | VOKRA_OPTION_DROP_VOID_SLASH | \
                        VOKRA_OPTION_COMPACT_CSS | VOKRA_OPTION_DROP_OPTIONAL_TAGS | \
                        VOKRA_OPTION_DECODE_CHAR_REFS)
/* Every bit known today; higher bits are reserved and refused. */
#define VOKRA_OPTION_ALL 0xfffu

/* Reads option letters with the command line's rules ("rdct", no leading
 * "--"; s, a and x in lower case only; a clears an earlier s). An empty string
 * gives 0. On an error *options is left alone. */
VOKRA_API int vokra_parse_options(const char *letters, unsigned *options);

/* Optimizes the `size` bytes at `page` (page may be NULL when size is 0).
 * On VOKRA_OK, *out holds a fresh buffer of *out_size bytes plus a
 * terminating NUL not counted, to be freed with vokra_free(); on an error
 * *out is NULL and *out_size 0. */
VOKRA_API int vokra_optimize(const char *page, size_t size, unsigned options,
                             char **out, size_t *out_size);

/* Frees a buffer from vokra_optimize(); NULL is ignored. */
VOKRA_API void vokra_free(char *p);

/* Takes one chunk of output; a nonzero return stops the stream, whose call
 * then returns VOKRA_ERROR_CALLBACK. The chunk lives only during the call. */
typedef int (*vokra_chunk_fn)(void *user, const char *chunk, size_t size);

/* A page pushed in pieces; its chunks are the C++ engine's chunks. */
typedef struct vokra_stream vokra_stream;

/* Makes a stream; *out is NULL on an error. */
VOKRA_API int vokra_stream_new(unsigned options, vokra_chunk_fn on_chunk,
                               void *user, vokra_stream **out);

/* Pushes the next `size` bytes of the page; chunks may be handed out now. */
VOKRA_API int vokra_stream_write(vokra_stream *s, const char *data, size_t size);

/* Ends the page and hands out the rest; afterwards only free is allowed. */
VOKRA_API int vokra_stream_finish(vokra_stream *s);

/* Frees a stream, finished or not; NULL is ignored. */
VOKRA_API void vokra_stream_free(vokra_stream *s);

/* The commands of vokra_run, as the command line's -b, -r, -d and -m. */
typedef enum {
  VOKRA_COMMAND_OPTIMIZE = 0,      /* optimize in place (no command) */
  VOKRA_COMMAND_BACKUP = 1,        /* -b: keep a backup, then optimize */
  VOKRA_COMMAND_RESTORE = 2,       /* -r: copy each backup over its page; the backups stay */
  VOKRA_COMMAND_REMOVE_BACKUP = 3, /* -d: delete the backups */
  VOKRA_COMMAND_MOVE_BACKUP = 4    /* -m: copy each backup back over its page, then delete it */
} vokra_command;

/* Takes console text as the command line would print it (without its
 * banner), piece by piece; the text is not NUL-terminated and lives only
 * during the call. Called from one thread at a time, but not always from the
 * thread that called vokra_run; it must not call vokra_run. */
typedef void (*vokra_message_fn)(void *user, const char *text, size_t size);

/* What a vokra_run did, counted from the messages it gave. */
typedef struct {
  uint64_t pages;         /* pages visited */
  uint64_t steps_done;    /* steps that said "Done." */
  uint64_t steps_failed;  /* steps that said "Failed." */
  uint64_t steps_skipped; /* steps that said "Skipped..." or "Skipping..." */
  int64_t bytes_saved;    /* the run's total saving */
} vokra_run_result;

/* Runs `command` on the page or directory tree `target` as the command line
 * does, with the same locks, flushes, renames and backups, on `threads`
 * threads (0: all usable cores). Messages go to `on_message` (NULL: dropped);
 * `result` (may be NULL) gets the counts. Returns VOKRA_OK when the run went
 * through, even if steps failed (see result); VOKRA_ERROR_TARGET if the
 * target does not exist. Safe from several threads: calls in one process run
 * one after the other; runs in several processes keep apart by the file
 * locks. Installs no signal handlers. */
VOKRA_API int vokra_run(const char *target, int command, unsigned options,
                        int threads, vokra_message_fn on_message, void *user,
                        vokra_run_result *result);

#ifdef __cplusplus
}
#endif

#endif /* VOKRA_VOKRA_H */
