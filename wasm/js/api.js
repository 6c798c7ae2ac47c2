// The package's interface over the WebAssembly module: optimize(), ready and
// heapSize(). build.sh puts this file, unchanged, between the lines that load
// the module for Node.js (CommonJS) or for browsers (an ES module).

/** The option flags in the order of their bits in the module's flag word. */
const vokraOptionNames = [
  'replaceStrongEm',      // r
  'dropClosingPLi',       // d
  'smartComments',        // c
  'capitalizeTags',       // t
  'dropMetaContentType',  // m
  'squeezeAltSpaces',     // s
  'dropAlt',              // a
  'dropDefaultAttributes',  // x
  'dropVoidSlash',          // x
  'compactCss',             // x
  'dropOptionalTags',       // x
  'decodeCharRefs',         // x
];

/** The bits each option letter sets; s, a and x are taken in lower case only. */
const vokraLetterBits = new Map([
  ['r', 1], ['R', 1], ['d', 2], ['D', 2], ['c', 4], ['C', 4],
  ['t', 8], ['T', 8], ['m', 16], ['M', 16], ['s', 32], ['a', 64],
  ['x', 128 | 256 | 512 | 1024 | 2048],
]);

const vokraSqueezeAltSpaces = 32;
const vokraDropAlt = 64;

/** The flag word of `options`: undefined, a string of letters or an object. */
function vokraFlagsOf(options) {
  if (options === undefined || options === null) return 0;
  let flags = 0;
  if (typeof options === 'string') {
    // Letters as on the command line, left to right: a clears an s before it.
    for (const letter of options) {
      const bit = vokraLetterBits.get(letter);
      if (bit === undefined) {
        throw new TypeError(`vokra: bad option letter ${JSON.stringify(letter)} in ` +
                            `${JSON.stringify(options)} (the letters are r d c t m s a x)`);
      }
      flags |= bit;
      if (bit === vokraDropAlt) flags &= ~vokraSqueezeAltSpaces;
    }
    return flags;
  }
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new TypeError('vokra: options must be a string of option letters or an object ' +
                        `of flags, not ${Array.isArray(options) ? 'an array' : typeof options}`);
  }
  for (const name of Object.keys(options)) {
    const bit = vokraOptionNames.indexOf(name);
    if (bit < 0) {
      throw new TypeError(`vokra: unknown option ${JSON.stringify(name)} (the options are ` +
                          `${vokraOptionNames.join(', ')})`);
    }
    const value = options[name];
    if (value === true) {
      flags |= 1 << bit;
    } else if (value !== false && value !== undefined) {
      throw new TypeError(`vokra: option ${name} must be true or false, not ${typeof value}`);
    }
  }
  return flags;
}

/** A byte array of this or another realm (a Node.js Buffer included). */
function vokraIsBytes(input) {
  return ArrayBuffer.isView(input) &&
         Object.prototype.toString.call(input) === '[object Uint8Array]';
}

/** The bytes of `text` in UTF-8, a lone surrogate as the three of U+FFFD. */
function vokraUtf8Length(text) {
  let length = 0;
  for (let i = 0; i < text.length; ++i) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) {
      length += 1;
    } else if (unit < 0x800) {
      length += 2;
    } else if (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length &&
               (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      length += 4;
      ++i;
    } else {
      length += 3;
    }
  }
  return length;
}

/**
 * The package's interface over the module that `load` instantiates. `load`
 * gives the module object, or a promise of it; a module that can be compiled
 * at once is ready before this returns.
 */
function createVokra(load) {
  const encoder = new TextEncoder();
  // A byte order mark at the start of a page is part of the page: keep it.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });
  let core = null;
  let loadError = null;
  // The page of the run under way, a string or bytes, and how much of it the
  // pass has been given.
  let page = null;
  let pageAt = 0;

  /**
   * The module's read function: copies the page's next bytes, or encodes its
   * next characters, straight into the engine's block at `at`, at most
   * `capacity` bytes (at least 4, room for any character); gives how many,
   * 0 at the end. The heap may have grown since the last call: its view is
   * taken anew.
   */
  function readPage(at, capacity) {
    const room = core.HEAPU8.subarray(at >>> 0, (at >>> 0) + (capacity >>> 0));
    if (typeof page === 'string') {
      if (pageAt >= page.length) return 0;
      // encodeInto stops before a character that does not fit whole, so the
      // rest of the string starts with a whole one.
      const { read, written } = encoder.encodeInto(pageAt === 0 ? page : page.slice(pageAt), room);
      pageAt += read;
      return written;
    }
    const count = Math.min(room.length, page.length - pageAt);
    room.set(page.subarray(pageAt, pageAt + count));
    pageAt += count;
    return count;
  }

  function started(module) {
    module.vokraReadPage = readPage;
    core = module;
  }

  const loading = load();
  let ready;
  if (loading && typeof loading.then === 'function') {
    ready = loading.then(started, (error) => { loadError = error; throw error; });
  } else {
    started(loading);
    ready = Promise.resolve();
  }

  function outOfMemory(size) {
    return new RangeError(`vokra: a page of ${size} bytes does not fit in the WebAssembly ` +
                          'heap (2 GiB at most, for the page, its output and the pass)');
  }

  /**
   * Optimizes one page: bytes give bytes, exactly those the command-line
   * tool writes; a string is optimized as its UTF-8 bytes and given back as a
   * string.
   */
  function optimize(input, options) {
    const flags = vokraFlagsOf(options);
    const isText = typeof input === 'string';
    if (!isText && !vokraIsBytes(input)) {
      throw new TypeError('vokra: the page must be a string or a Uint8Array');
    }
    if (core === null) {
      throw new Error(loadError !== null
        ? `vokra: the WebAssembly module failed to load: ${loadError}`
        : 'vokra: the WebAssembly module is still loading: await ready before optimize()');
    }
    // Lengths from 2 GiB on do not even pass to the module's 32-bit sizes. A
    // string is encoded as the pass reads it; its length in UTF-16 units is
    // the least its UTF-8 can be, and what the module reserves room for.
    if (input.length > 0x7fffffff) throw outOfMemory(input.length);
    const sizeOf = () => (isText ? vokraUtf8Length(input) : input.length);
    const stack = core.stackSave();
    page = input;
    pageAt = 0;
    try {
      if (core._vokra_run(flags, input.length) !== 0) throw outOfMemory(sizeOf());
      // The heap may have grown: take its view only now.
      const output = core._vokra_output() >>> 0;
      const view = core.HEAPU8.subarray(output, output + (core._vokra_output_size() >>> 0));
      return isText ? decoder.decode(view) : view.slice();
    } catch (error) {
      // The engine throws a C++ exception (a number here) only when the heap
      // refused it memory that the check before the pass did not foresee.
      if (typeof error === 'number') {
        core.stackRestore(stack);
        throw outOfMemory(sizeOf());
      }
      throw error;
    } finally {
      page = null;
      core._vokra_finish();
    }
  }

  /** The bytes of the module's WebAssembly memory now; 0 before it loads. */
  function heapSize() {
    return core === null ? 0 : core.HEAPU8.buffer.byteLength;
  }

  return { optimize, ready, heapSize };
}
