// Code that relies on automatic semicolon insertion around braces.
const o = {a: 1}
f()
function f() {}
let n = 0
if (n) {
  n = 1
}
else {
  n = 2
}
try {
  n++
} catch (e) {
  n--
}
const list = [1, 2]
;(function () { n += list.length })()
const neg = -n
const inc = n
++n
const tag = String.raw`a\nb`
while (n > 10) { n-- }
do { n++ } while (n < 3)
label: for (;;) { break label }
