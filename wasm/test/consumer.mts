// Type-checked by types.test.mjs against the package's declarations: what a
// TypeScript program writes compiles, and the mistakes marked below do not.
import vokra, { heapSize, optimize, ready, version, type Options } from 'vokra';

await ready;
const text: string = optimize('<p>\n  x  </p>', 'rdct');
const bytes: Uint8Array = optimize(new Uint8Array([60, 98, 62]), { capitalizeTags: true });
const options: Options = { dropAlt: true, squeezeAltSpaces: false };
const either: Uint8Array | string = optimize(Math.random() < 0.5 ? text : bytes, options);
const size: number = heapSize();
const name: string = version;
vokra.optimize(text, options);
console.log(text, bytes, either, size, name);

// @ts-expect-error an unknown flag
optimize(text, { capitalizeTag: true });
// @ts-expect-error a flag is a boolean
optimize(text, { dropAlt: 1 });
// @ts-expect-error a number is no page
optimize(42);
// @ts-expect-error bytes give bytes, not a string
const wrong: string = optimize(bytes);
console.log(wrong);
