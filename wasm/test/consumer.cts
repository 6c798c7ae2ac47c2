// The CommonJS form of consumer.mts.
import vokra = require('vokra');

const text: string = vokra.optimize('<p>\n  x  </p>', 'rdct');
const bytes: Uint8Array = vokra.optimize(new Uint8Array([60]), { smartComments: true });
vokra.ready.then(() => console.log(text, bytes, vokra.version, vokra.heapSize()));
