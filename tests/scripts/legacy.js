// An older style: var, semicolons, string concatenation, comments of all
// kinds, and a comment line that begins with a dash.
var counter = 0; // counts clicks
/* a block comment
   over two lines */
function bump(el) {
  counter++;
  // - remember: it's not "reset" here
  if (el) { el.innerHTML = 'Clicked ' + counter + ' times'; }
  else
  {
    window.status = "no element";
  }
  return counter;
}
//*** banner comment ***
var path = "C:\\";
var quote = 'it\'s' + "\"quoted\"";
var url = "http://example.com/a//b";
var rx = new RegExp("a/b");
var odd = 10 / 2 / 5;
var div = counter / /x/.source.length;
function f() {
  return
  {a: 1};
}
var s = 'a' /* inline */ + 'b';
