// Pages that the WebAssembly heap cannot hold are a RangeError, and the
// module goes on working after one.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { heapSize, optimize } from 'vokra';

test('a page beyond the heap is a RangeError, and the next page is optimized as usual', () => {
  // The first is refused before it is copied; the second fills the heap with
  // the page and its output, so that the pass is refused the room it needs.
  // Both arrays are zeros, which the system gives without using memory
  // until they are read.
  for (const size of [2 ** 31, 1e9]) {
    assert.throws(() => optimize(new Uint8Array(size)), (error) => {
      assert.ok(error instanceof RangeError, String(error));
      assert.match(error.message, new RegExp(`${size} bytes does not fit`));
      return true;
    });
    assert.equal(optimize('<p>\n  still   working\n</p>', 't'), '<P>still working</P>');
  }
  assert.ok(heapSize() <= 2 ** 31);
});
