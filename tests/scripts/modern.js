// Semicolon-less modern code with templates, regular expressions and
// arrow functions, as inline scripts are written today.
const items = [1, 2, 3]
const label = (n) => `item ${n}`
let total = 0
for (const n of items) {
  total += n
}
;[4, 5].forEach(n => { total += n })
const greeting = `Hello, ${user ? `${user.first} ${user.last}` : 'guest'}!`
const lines = `first line
    indented second line`
const re = /^https?:\/\/[^/ ]+\/(\w+)$/i
if (/x/ instanceof RegExp && /a/g.test('a')) total++
const parts = 'a b  c'.split(/ +/)
const ratio = total / 2 / items.length
const ternary = total > 3 ? 'big' : 'small'
function describe({ name = 'x', ...rest } = {}) {
  return `${name}: ${Object.keys(rest).join(', ')}`
}
class Counter {
  #count = 0
  increment() { return ++this.#count }
  get value() { return this.#count }
}
const c = new Counter()
c.increment()
const obj = { a: 1, 'b c': 2, [`k${total}`]: 3 }
const spread = { ...obj, d: 4 }
let x = a + +b, y = a - -b, z = a++ + b
async function load(url) {
  const response = await fetch(url)
  return response.ok ? await response.json() : null
}
label(total)
