/** The page options, one flag per option letter of the command line. */
export interface Options {
  /** r: STRONG and EM become B and I. */
  replaceStrongEm?: boolean;
  /** d: closing P and LI tags are dropped. */
  dropClosingPLi?: boolean;
  /** c: comments and unknown SSI directives go. */
  smartComments?: boolean;
  /** t: tags and attribute names are upper-cased. */
  capitalizeTags?: boolean;
  /** m: META HTTP-EQUIV=Content-Type goes. */
  dropMetaContentType?: boolean;
  /** s: blanks and quotes leave ALT values. */
  squeezeAltSpaces?: boolean;
  /** a: ALT attributes are dropped. */
  dropAlt?: boolean;
  /** x: default attribute values go, `name=""` becomes `name`, boolean attributes lose their values. */
  dropDefaultAttributes?: boolean;
  /** x: the `/` before the `>` of a void element (`<br />`) goes. */
  dropVoidSlash?: boolean;
  /** x: CSS in STYLE elements and style attributes is compacted. */
  compactCss?: boolean;
  /** x: start and end tags that HTML lets a page leave out go. */
  dropOptionalTags?: boolean;
  /** x: character references are written as their characters where the page parses the same. */
  decodeCharRefs?: boolean;
}

/**
 * Resolves once the WebAssembly module can be used. In Node.js it has
 * resolved by the time the package is loaded; in a browser, await it before
 * the first call of optimize().
 */
export declare const ready: Promise<void>;

/**
 * Optimizes one page. Bytes give bytes, exactly those that the command-line
 * tool writes for the same page and options; a string is optimized as UTF-8
 * and given back as a string. Options are flags, or option letters as on the
 * command line ("rdct": s, a and x in lower case only, the others in either
 * case, and an a clears an s before it).
 *
 * @throws TypeError for a bad option letter, an unknown option or an input
 *   that is neither a string nor a Uint8Array.
 * @throws RangeError when the page does not fit in the WebAssembly heap.
 * @throws Error when called before the module has loaded.
 */
export declare function optimize(input: Uint8Array, options?: Options | string): Uint8Array;
export declare function optimize(input: string, options?: Options | string): string;
export declare function optimize(input: Uint8Array | string,
                                 options?: Options | string): Uint8Array | string;

/** The bytes of the module's WebAssembly memory now (it grows, never shrinks). */
export declare function heapSize(): number;

/** The package's version, the same as the command-line tool's. */
export declare const version: string;

declare const vokra: {
  optimize: typeof optimize;
  ready: typeof ready;
  heapSize: typeof heapSize;
  version: typeof version;
};
export default vokra;
