// The engine's tables of cases: input, option letters, exact output. Each
// table is read by its own test file and, row by row, by the cross-check of
// the in-memory and streaming entry points. Rows marked "derived" carry an
// output traced by hand from the rules rather than taken from a worked
// example.
#pragma once

#include <string_view>
#include <vector>

#include "tests/optimizer/test_support.h"

namespace vokra::tests {

using namespace std::string_view_literals;

// ---------------------------------------------------------------------------
// Whitespace: normalisation, drop rules, the text route, plain newlines.
inline constexpr Case kWhitespaceCases[] = {
    // Of a run of spaces and tabs only the last survives; a tab is a space.
    {"run_of_spaces", "a  b", "", "a b"},
    {"space_tab_space", "a \t b", "", "a b"},
    {"tab_becomes_space", "a\tb", "", "a b"},
    {"space_at_end_kept", "a ", "", "a "},  // derived
    // Whitespace at the start and after a line end vanishes.
    {"leading_spaces", "  x", "", "x"},
    {"indent_after_line_end", "a\n   b", "", "a b"},
    {"blanks_before_line_end", "a   \nb", "", "a b"},
    {"blank_lines", "a\n\n\nb", "", "a b"},
    // Carriage returns vanish before a line feed; a lone one is a line end.
    {"crlf_line_ends", "x\r\ny\r\n", "", "x y"},
    {"cr_alone_ends_line", "a\rb", "", "a b"},  // derived
    {"cr_only_line_ends_in_text", "<p>a\r\rb\rc</p>", "", "<p>a b c</p>"},
    {"cr_mixed_line_ends", "<p>a\rb\r\nc\r</p>\r", "", "<p>a b c</p>"},
    {"cr_alone_in_pre_tag_and_value", "<pre>a\rb</pre><a\rhref=x title=\"x\ry\">t</a>", "",
     "<pre>a\nb</pre><a href=x title=\"x\ny\">t</a>"},
    {"cr_alone_ends_script_line_comment",
     "<script>a = 1 // c\rb = 2\r</script>\r<p>x</p>", "",
     "<script>a=1\nb=2\n</script><p>x</p>"},
    // A space right after a text space is dropped, even across a tag.
    {"t1_space_across_tag", "a <b> c", "", "a <b>c"},
    {"t1_no_space_before_tag", "a<b> c", "", "a<b> c"},
    {"t1_not_in_pre", "<pre>a <b> c</pre>", "", "<pre>a <b> c</pre>"},  // derived
    // While an inline line leads, every text space is dropped.
    {"t1_space_during_inline_lead", "a\n<b> <i>x</i></b>", "",
     "a <b><i>x</i></b>"},  // derived
    // A text run may start at a character followed by '!'.
    {"t2_run_starts_before_bang", "a\n<b>[!x]</b> c", "", "a <b>[!x]</b> c"},
    {"t2_code_with_bang_keeps_space", "or\n<code>[!.]</code> are", "",
     "or <code>[!.]</code> are"},
    // A lone space between '>' and '<' outside inline runs ends the line.
    {"f2_between_cells", "<td>a</td> <td>b</td>", "", "<td>a</td><td>b</td>"},
    {"f2_two_spaces", "</td>  <td>", "", "</td><td>"},
    {"f2_tab", "</td>\t<td>", "", "</td><td>"},
    {"f2_not_in_inline_run", "<b>a</b> <i>b</i>", "", "<b>a</b> <i>b</i>"},
    {"f2_needs_tag_before", "<td>x</td><!x <td>", "",
     "<td>x</td><!x <td>"},  // derived
    {"f2_needs_tag_after", "<td>a</td> x", "", "<td>a</td> x"},  // derived
    {"f2_not_inside_pre", "<pre><b>a</b> <i>b</i></pre>", "",
     "<pre><b>a</b> <i>b</i></pre>"},
    {"f2_inside_kept_comment", "<!-- <a> <b> -->", "", "<!-- <a>\n<b> -->"},
    // Inside a tag tabs and line feeds are spaces; a value keeps its blanks.
    {"e1_tag_over_lines", "<a\n   href=x>", "", "<a href=x>"},
    {"e1_tab_in_tag", "<a\thref=x>", "", "<a href=x>"},  // derived
    {"space_before_gt_stays", "<a  href=x >", "", "<a href=x >"},
    {"e1_not_in_value", "<a title=\"x\ty\">", "", "<a title=\"x\ty\">"},  // derived
    {"f5_not_in_value", "<a title=\"a  b\">", "", "<a title=\"a  b\">"},  // derived
    {"value_keeps_line_feed", "<a title=\"x\n  y\">t</a>", "",
     "<a title=\"x\n  y\">t</a>"},
    // Pre-formatted text keeps blanks, tabs and line feeds, not CRs.
    {"pre_keeps_blanks", "<pre>a  b\n  c</pre>", "", "<pre>a  b\n  c</pre>"},
    {"pre_drops_cr", "<pre>a\r\nb</pre>", "", "<pre>a\nb</pre>"},
    {"f1_not_in_pre", "<pre>a\tb</pre>", "", "<pre>a\tb</pre>"},  // derived
    {"f4_not_in_pre", "<pre>\n\n  a</pre>", "", "<pre>\n\n  a</pre>"},  // derived
    {"e1_in_pre_tag", "<pre><a\n b></pre>", "", "<pre><a  b></pre>"},
    {"xmp_then_text", "<xmp>\n  a\n</xmp>\nb", "", "<xmp>\n  a\n</xmp>b"},
    // A kept comment keeps its line feeds; a tab in it is a space.
    {"comment_keeps_line_feed", "<!-- a\n   b -->", "", "<!-- a\nb -->"},
    {"f1_in_comment", "<!--\tx-->", "", "<!-- x-->"},  // derived
};

// ---------------------------------------------------------------------------
// Line joining: what replaces each line break, and where output is cut.
inline constexpr ChunkCase kLineCases[] = {
    // Text meets text: one space.
    {"text_meets_text", "line one\nline two\n", "", {"line one line two"}},
    {"missing_final_line_feed", "line one\nline two", "",
     {"line one line two"}},
    // A tag at the break after a non-inline line: nothing.
    {"block_tags_around_text", "<p>\n  text\n</p>\n", "", {"<p>text</p>"}},
    {"break_between_lines", "<p>one\ntwo\n<br>\nthree</p>", "",
     {"<p>one two<br>three</p>"}},
    {"block_tag_then_text", "<p>x</p>\nlater", "", {"<p>x</p>later"}},
    {"cells_on_lines", "<td>a</td>\n<td>b</td>", "", {"<td>a</td><td>b</td>"}},
    // Text after an inline line that ends in a tag: one space.
    {"inline_tag_then_text", "<b>x</b>\nlater", "", {"<b>x</b> later"}},
    // A line opening with an inline item after an inline line: flush.
    {"inline_lines_after_text", "<p>Hello\n<b>bold</b>\n<i>it</i>\n", "",
     {"<p>Hello", " <b>bold</b>", " <i>it</i>"}},
    {"three_inline_lines", "<b>a</b>\n<b>b</b>\n<b>c</b>\n", "",
     {"<b>a</b>", " <b>b</b>", " <b>c</b>"}},
    {"block_line_after_inline_line", "x\n<b>y</b>\n<p>z\n<b>w</b>\n<p>v", "",
     {"x", " <b>y</b><p>z", " <b>w</b><p>v"}},
    {"comment_line_after_inline_line", "a\n<b>b</b>\n<!-- c -->\nd", "",
     {"a", " <b>b</b>", " <!-- c -->d"}},
    {"comment_line_after_text", "a\n<!-- x -->\nb", "", {"a", "<!-- x -->b"}},
    {"comment_end_is_last_byte", "a\n<!-- x -->", "",
     {"a", "<!-- x -->"}},  // derived
    // The last chunk owes the space of its own last line.
    {"last_flush_owes_space", "<b>x</b>\n<i>y</i>\n", "",
     {"<b>x</b>", " <i>y</i>"}},
    {"last_flush_owes_space_before_text", "<p>x\n<b>y</b> z\n", "",
     {"<p>x", " <b>y</b> z"}},
    {"block_tag_cancels_owed_space", "a\n<b></b><p>x\n<b>y</b>\n", "",
     {"a", "<b></b><p>x", " <b>y</b>"}},
    // Text kept before the line's first tag: the line is no inline lead.
    {"text_before_inline_tag_is_no_lead", "a\nb<i>c</i>\n<b>x</b>", "",
     {"a b<i>c</i>", " <b>x</b>"}},  // derived
    // Lines left empty by dropped markup join with nothing.
    {"removed_comment_line", "a\n<!-- x -->\nb", "c", {"ab"}},
    // A closing P with no paragraph open stays, so its line is not empty.
    {"closing_p_line_without_paragraph", "a\n</p>\nb", "d", {"a</p>b"}},
    // A NUL byte ends the line and writes what is pending; it is never
    // written and it breaks patterns that run across it.
    {"nul_between_words", "a\0b"sv, "", {"a", " b"}},
    {"nul_first", "\0a"sv, "", {"a"}},
    {"nul_then_blank", "a\0 b"sv, "", {"a", " b"}},  // the next pass reads one space
    {"nul_then_blank_alone", "a\0 "sv, "", {"a", " "}},  // derived
    {"nul_last", "a\0"sv, "", {"a"}},
    {"nul_only", "\0"sv, "", {}},
    {"nul_after_inline_line_writes_no_lone_space", "x\n<b>y</b>\0"sv, "",
     {"x", " <b>y</b>"}},
    {"nul_breaks_comment_opener", "<!-\0-x-->"sv, "",
     {"<!-", " -x-->"}},  // derived
};

// ---------------------------------------------------------------------------
// Gaps: a line break's space never follows a space of text, images and
// controls keep the spaces beside them, list items and paragraphs keep the
// space between them.
inline constexpr Case kGapCases[] = {
    // No space after a space of text, with only tags between.
    {"no_joint_space_after_space", "See <a href=\"#x\">\nbelow</a>\n", "",
     "See <a href=#x>below</a>"},
    {"no_item_space_after_space", "<ul><li>x. </li>\n<li>y</li></ul>\n", "",
     "<ul><li>x. </li><li>y</li></ul>"},
    {"provisional_space_gives_way_to_lead_space", "<p>foo\n<a href=x>\nbar</a>\n", "",
     "<p>foo <a href=x>bar</a>"},
    {"provisional_space_kept_without_lead_space",
     "<li>a</li>\n<li class=\"right\" >\n<a href=x>y</a></li>\n", "",
     "<li>a</li> <li class=right ><a href=x>y</a></li>"},
    {"no_lead_space_after_space", "x <b>\n<i>y</i>\n", "", "x <b><i>y</i>"},
    {"removed_comment_between_lines", "text <code>\n<!-- c -->\nx</code>\n", "ct",
     "text <CODE>x</CODE>"},
    {"removed_comment_before_line_end", "x <!-- c -->\ny", "c", "x y"},  // derived
    // Images and controls are boxes: a space beside one stays.
    {"box_before_inline_line", "<img src=a>\n<a href=b>t</a>", "",
     "<img src=a> <a href=b>t</a>"},  // derived
    {"space_between_images", "<img src=a> <img src=b>", "", "<img src=a> <img src=b>"},
    {"inputs_on_lines",
     "<form>\n  <input type=\"text\" name=\"q\"/>\n  <input type=\"submit\" value=\"Go\"/>\n</form>\n",
     "", "<form><input type=text name=\"q\"/> <input type=submit value=\"Go\"/></form>"},
    {"space_after_image", "x <img src=a.gif> <a href=b>y</a>", "",
     "x <img src=a.gif> <a href=b>y</a>"},
    {"space_after_select_and_button", "<select></select> <button>b</button>\n<input>", "",
     "<select></select> <button>b</button> <input>"},
    {"images_on_lines_in_paragraph", "<p>\n<img src=a>\n<img src=b>\n</p>\n", "",
     "<p><img src=a> <img src=b></p>"},
    {"br_is_no_box", "x <br> y x <b></b> y", "", "x <br>y x <b></b>y"},
    // List items and paragraphs on lines of their own keep one space.
    {"items_after_a_block_keep_space",
     "<ul><li class=p><a href=x>Table of contents\n </a>\n<div class=picker><ul><li>a</li></ul>"
     "</div>\n</li>\n<li class=p><a href=y>Index</a></li>\n</ul>\n",
     "",
     "<ul><li class=p><a href=x>Table of contents</a><div class=picker><ul><li>a</li></ul></div>"
     "</li> <li class=p><a href=y>Index</a></li></ul>"},
    {"paragraphs_keep_space", "<div><p class=\"admonition-title\">Note</p>\n<p>When</p></div>", "",
     "<div><p class=admonition-title>Note</p> <p>When</p></div>"},
    {"items_of_blocks_and_empty_items",
     "<li><a href=x>Python</a> &#187;</li>\n<li class=\"switchers\">\n<div class=a></div>\n"
     "<div class=b></div>\n</li>\n<li>\n  \n</li>\n<li id=v>\n<a href=i>3.11</a> &#187;\n</li>\n",
     "",
     "<li><a href=x>Python</a> &#187;</li> <li class=switchers><div class=a></div><div class=b>"
     "</div></li> <li></li> <li id=v><a href=i>3.11</a> &#187; </li>"},
    {"paragraphs_on_one_line_stay", "<p>a</p><p>b</p>", "", "<p>a</p><p>b</p>"},
    {"item_space_is_text", "<li>a</li>\n<li> x", "", "<li>a</li> <li>x"},  // derived
    {"d_item_after_block_loses_space", "<ul><li><div>a</div></li>\n<li>b</li></ul>", "d",
     "<ul><li><div>a</div><li>b</ul>"},
    {"d_items_keep_space_after_inline_run",
     "<li><a href=x>Python</a> &#187;</li>\n<li class=\"switchers\">\n<div class=a></div>\n"
     "</li>\n<li>y</li>\n",
     "d", "<li><a href=x>Python</a> &#187; <li class=switchers><div class=a></div><li>y"},
};

// ---------------------------------------------------------------------------
// Tags: keys, options t r m d, depth counters, tags left open at the end.
inline constexpr Case kTagCases[] = {
    // Odd tags are gathered and written by the same rules.
    {"empty_tag", "<>", "", "<>"},
    {"name_ends_at_once", "< b>", "", "< b>"},
    {"name_ends_at_once_capitalized", "< b>", "t", "< b>"},
    {"lt_in_text_is_text", "a < b and c > d", "", "a < b and c > d"},
    {"lt_in_text_is_text_capitalized", "a < b and c > d", "t", "a < b and c > d"},
    {"doctype_is_text", "<!DOCTYPE html>", "t", "<!DOCTYPE html>"},
    // A '<' opens a tag only before a letter, '/' or '?': any other is text,
    // which may start a text run, makes no line end of the space before it,
    // and joins a line it begins as text.
    {"lt_between_words", "<p>if a < b then c > d</p>", "", "<p>if a < b then c > d</p>"},
    {"lt_percent_is_text", "<p>x <% x = \"1\" %> y</p>", "t",
     "<P>x <% x = \"1\" %> y</P>"},
    {"line_opening_with_text_lt", "<p>a\n< b</p>\n<b>x</b> < y", "",
     "<p>a < b</p><b>x</b> < y"},
    {"lt_digit_and_lt_gt_are_text", "x <3 y <> <a>z</a>", "t", "x <3 y <> <A>z</A>"},
    {"lt_dash_is_text", "a<-b>c", "t", "a<-b>c"},  // derived
    {"lt_inside_tag", "<a<b>", "t", "<A<B>"},  // derived
    {"tag_over_lines", "<a\nhref=x\n\ttitle=y>z</a>", "",
     "<a href=x title=y>z</a>"},  // derived
    // Inline or not, seen through the break after the tag.
    {"lt_gt_is_text", "a<>\nc", "", "a<> c"},  // derived
    {"lt_inside_tag_not_inline", "a<a<b>\nc", "", "a<a<b>c"},  // derived
    {"equals_after_name_not_in_key", "a<a=b>\nc", "", "a<a=b> c"},  // derived
    {"inline_with_attributes", "a<span class=x>\nc", "",
     "a<span class=x> c"},  // derived
    {"empty_element_key_not_inline", "a<b/>\nc", "", "a<b/>c"},  // derived
    {"dfn_is_inline", "a number of\n<dfn>environment</dfn>", "",
     "a number of <dfn>environment</dfn>"},  // derived
    // List items are inline for line joining: menus and breadcrumbs that a
    // style sheet sets inline keep the space between their items.
    {"li_keeps_one_space",
     "<ul>\n  <li><a href=x>Docs</a> &#187;</li>\n  <li>Library</li>\n</ul>\n", "",
     "<ul><li><a href=x>Docs</a> &#187;</li> <li>Library</li></ul>"},
    {"li_keeps_one_space_without_closing_tags", "<ol><li>x</li>\n<li>y</li>\n</ol>\n", "d",
     "<ol><li>x <li>y</ol>"},
    {"li_adds_no_space", "<li>one</li><li>two</li>\n", "", "<li>one</li><li>two</li>"},
    // r: STRONG and EM become B and I, attributes and all.
    {"r_strong_with_attributes", "<Strong class=\"big\">a</strong >", "r",
     "<Strong class=big>a</strong >"},
    {"r_em", "<em>a</em>", "r", "<I>a</I>"},
    {"r_with_t", "<strong>a</strong>", "rt", "<B>a</B>"},
    {"r_whole_keys_only", "<ems>a</ems><strongx>", "r",
     "<ems>a</ems><strongx>"},  // derived
    {"strong_kept_without_r", "<strong>a</strong>", "", "<strong>a</strong>"},
    {"t_strong_keeps_value_case", "<Strong class=\"big\">", "t",
     "<STRONG CLASS=big>"},
    // t: every letter of a tag outside values is upper-cased.
    {"t_names_not_values", "<a href=x.html target=_top>", "t",
     "<A HREF=x.html TARGET=_top>"},
    {"t_quoted_word_without_equals", "<a 'word'>", "t", "<A 'WORD'>"},  // derived
    {"t_leaves_text", "<p>text</p>", "t", "<P>text</P>"},  // derived
    {"t_in_xmp", "<xmp><b>x</b>  y</xmp>", "t", "<XMP><b>x</b>  y</XMP>"},
    // d: closing P and LI tags go.
    {"d_drops_closing_p_li", "<P>a</P><LI>b</li class=x></UL>c</p >", "d",
     "<P>a<LI>b</UL>c</p >"},  // derived
    {"d_off", "<P>a</P><LI>b</li class=x></UL>c</p >", "",
     "<P>a</P><LI>b</li class=x></UL>c</p >"},  // derived
    {"d_whole_keys_only", "</ps></lis></pre x>", "d",
     "</ps></lis></pre x>"},  // derived
    // A closing tag that waits is classified: here it ends the inline run,
    // so the space after it becomes a line end; the inline tag keeps it.
    {"d_waiting_tag_still_classified", "<p><b>a</b></p> <i>b</i>", "d",
     "<p><b>a</b></p><i>b</i>"},  // derived
    // d: a closing P or LI waits, written, and goes only where the next tag
    // closes its element anyway, or the page ends; blanks, line ends and
    // removed comments decide nothing, anything else keeps it.
    {"d_p_without_paragraph_stays", "</P>", "d", "</P>"},
    {"d_p_with_blank_without_paragraph_stays", "</p >", "d", "</p >"},
    {"d_p_kept_before_inline", "<p>First</p>\n<b>bold</b> text\n", "d",
     "<p>First</p><b>bold</b> text"},
    {"d_p_dropped_before_div", "<p>First</p>\n<div>x</div>\n", "d", "<p>First<div>x</div>"},
    {"d_p_dropped_before_p_and_heading", "<p>a</p>\n\n<p>b</p>\n<h2>T</h2>\n", "d",
     "<p>a<p>b<h2>T</h2>"},
    {"d_p_dropped_before_block_ends", "<div><p>a</p></div><table><tr><td><p>b</p></td>", "d",
     "<div><p>a</div><table><tr><td><p>b</td>"},
    {"d_p_kept_before_inline_end", "<span><p>a</p></span>", "d", "<span><p>a</p></span>"},
    {"d_p_dropped_at_end", "<p>a</p>\n", "d", "<p>a"},
    {"d_p_kept_before_text_comment_script",
     "<p>a</p> b<p>c</p><!-- x --><div><p>d</p>\n<script>e()</script>", "d",
     "<p>a</p> b<p>c</p><!-- x --><div><p>d</p><script>e()</script>"},
    {"d_removed_comment_decides_nothing", "<p>x</p>\n<!-- c -->\n<div>\n", "dc", "<p>x<div>"},
    {"d_table_and_div_close_the_paragraph",
     "<p>a<table><tr><td>x</td></tr></table>b</p>\n<div><p>c<div>y</div></p><div>", "d",
     "<p>a<table><tr><td>x</td></tr></table>b</p><div><p>c<div>y</div></p><div>"},
    {"d_li_dropped_before_li_and_list_end",
     "<ul><li>one</li><li>two</li></ul><ol><li>x</li>\n<li>y</li>\n</ol>\n", "d",
     "<ul><li>one<li>two</ul><ol><li>x <li>y</ol>"},
    {"d_li_kept_before_inline", "<li>a</li>\n<b>x</b>\n", "d", "<li>a</li> <b>x</b>"},
    {"d_upper_case", "<p>A</p>\n<DIV>B</div>\n<p>C</p>", "dt", "<P>A<DIV>B</DIV><P>C"},
    {"d_li_alone_on_last_line", "x y\n</li>", "d", "x y"},
    {"d_li_alone_kept_before_p", "a\n<b>X</b>\n</li>\n<p>", "d", "a <b>X</b></li><p>"},
    {"d_li_alone_between_items", "connection.\n</li>\n<li>Assigned", "rdctm",
     "connection. <LI>Assigned"},
    {"d_bang_that_opens_no_comment_decides", "<p>a</p><!x><div>", "d", "<p>a</p><!x><div>"},  // derived
    {"d_kept_include_decides", "<p>a</p><!--#include file=x --><div>", "dc",
     "<p>a</p><!--#include file=x --><div>"},  // derived
    {"d_removed_include_decides_nothing", "<p>a</p><!--#foo --><div>", "dc",
     "<p>a<div>"},  // derived
    {"d_nul_keeps_waiting_tag", "<p>a</p>\0<div>"sv, "d", "<p>a</p><div>"},  // derived
    // A second closing LI decides for the first, which the next pass reads
    // right before it: both go where the second goes.
    {"d_li_pair_before_list_end", "<ul><li>a</li>\n  </li>\n</ul>", "d", "<ul><li>a</ul>"},  // derived
    {"d_li_pair_on_one_line", "<ul><li>a</li></li><li>b</li></ul>", "d",
     "<ul><li>a<li>b</ul>"},  // derived
    {"d_li_pair_at_end", "<li>a</li>\n</li>", "d", "<li>a"},  // derived
    {"d_li_three_before_list_end", "<ul><li>a</li></li>\n</li></ul>", "d", "<ul><li>a</ul>"},  // derived
    {"d_li_pair_across_comment", "<ul><li>a</li>\n  <!-- x --></li>\n</ul>", "rdctmsax",
     "<UL><LI>a</UL>"},  // derived
    {"d_li_pair_kept_before_text", "<ul><li>a</li></li>x</ul>", "d",
     "<ul><li>a</li></li>x</ul>"},  // derived
    {"d_li_pair_kept_before_p", "<ul><li>a</li>\n</li>\n<p>x", "d",
     "<ul><li>a</li></li><p>x"},  // derived
    {"d_li_pair_kept_before_next_line", "<li>a</li>\n</li>\nx", "d",
     "<li>a</li></li> x"},  // derived
    {"d_li_pair_after_owed_space", "<li>x\n<b>a</b></li>\n</li>\n</ul>", "d",
     "<li>x <b>a</b></li></ul>"},  // derived: a chunk is cut between them, the first stays
    // r: STRONG and EM become B and I only without attributes, and their end
    // tags only where the start tag was replaced.
    {"r_closing_without_start_stays", "</strong >", "r", "</strong >"},
    {"r_attributes_keep_their_element",
     "<strong class=x>big</strong> <strong>b</strong>", "r",
     "<strong class=x>big</strong> <B>b</B>"},
    {"r_nested_em", "<em>a<em class=y>b</em>c</em></em>", "r",
     "<I>a<em class=y>b</em>c</I></em>"},
    {"r_blank_before_gt_and_empty_element", "<strong >x</strong><EM/>y</em>", "r",
     "<B>x</B><EM/>y</em>"},
    {"r_with_attributes_upper_cased", "<em class=x>a</em>", "rt", "<EM CLASS=x>a</EM>"},
    // m: the Content-Type META keeps the encoding it names, in short form.
    {"m_keeps_charset",
     "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n<title>T</title>",
     "m", "<META charset=UTF-8><title>T</title>"},
    {"m_keeps_charset_upper_cased",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-kr\">", "mt",
     "<META CHARSET=euc-kr>"},
    {"m_quoted_charset_in_unquoted_content",
     "<meta http-equiv=content-type content=text/html;charset='koi8-r'>x", "m",
     "<meta charset=koi8-r>x"},
    {"m_no_charset_goes", "<meta http-equiv=\"Content-Type\" content=\"text/html\">x", "m", "x"},
    {"m_charset_declared_before",
     "<meta charset=utf-8><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
     "m", "<meta charset=utf-8>"},
    {"m_odd_label_stays",
     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=a+b\">", "m",
     "<meta http-equiv=Content-Type content=\"text/html; charset=a+b\">"},  // derived
    {"m_charset_without_equals_then_with",
     "<meta http-equiv=Content-Type content=\"charset; CHARSET = 'x_1' \">", "m",
     "<meta charset=x_1>"},  // derived
    {"m_unclosed_quote_names_none",
     "<meta http-equiv=Content-Type content=\"text/html; charset='utf-8\">y", "m", "y"},  // derived
    {"m_second_declaration_goes",
     "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
     "<meta http-equiv=Content-Type content=\"text/html; charset=latin1\">", "m",
     "<meta charset=utf-8>"},  // derived
    // m: META HTTP-EQUIV=Content-Type goes, as the earlier stages left it.
    {"m_drops_meta", "a<meta http-equiv=\"Content-Type\" content=\"text/html\">b",
     "m", "ab"},
    {"m_any_letter_case", "<META HTTP-EQUIV=content-type CONTENT=x>", "m",
     ""},  // derived
    {"m_value_prefix_is_enough", "<meta http-equiv=Content-Type-X>", "m",
     ""},  // derived
    {"m_tag_over_lines", "<meta\nhttp-equiv=Content-Type>", "m", ""},  // derived
    {"m_not_first_attribute", "<meta name=x http-equiv=\"Content-Type\">", "m",
     "<meta name=x http-equiv=Content-Type>"},  // derived
    {"m_space_before_equals", "<meta http-equiv =\"Content-Type\">", "m",
     "<meta http-equiv =Content-Type>"},  // derived
    {"m_value_keeps_quotes", "<meta http-equiv=\"Content-Type \">", "m",
     "<meta http-equiv=\"Content-Type \">"},  // derived
    {"m_whole_key_only", "<metas http-equiv=Content-Type>", "m",
     "<metas http-equiv=Content-Type>"},  // derived
    {"m_other_http_equiv", "<meta http-equiv=refresh content=5>", "m",
     "<meta http-equiv=refresh content=5>"},  // derived
    {"m_off", "<meta http-equiv=\"Content-Type\">", "",
     "<meta http-equiv=Content-Type>"},  // derived
    // STYLE, TITLE, TEXTAREA, XMP, IFRAME, NOEMBED and NOFRAMES hold text up
    // to their own end tag: no tag, comment, include or script opens in them.
    {"style_comment_is_text", "<style type=\"text/css\"><!--\np { color: red }\n--></style><p>x</p>",
     "c", "<style type=text/css><!-- p { color: red } --></style><p>x</p>"},
    {"title_comment_is_text", "<title>a <!-- b --> c</title>", "c",
     "<title>a <!-- b --> c</title>"},
    {"style_comment_hides_no_tags", "<style><!--</style><meta><script>--><link></script>", "c",
     "<style><!--</style><meta><script>--><link></script>"},
    {"textarea_value_keeps_case", "<textarea><p></textarea>", "rdctm",
     "<TEXTAREA><p></TEXTAREA>"},
    {"title_ends_at_its_end_tag_only", "<title>x</titlex> y</TITLE\t>z  w", "t",
     "<TITLE>x</titlex> y</TITLE >z w"},
    {"end_tags_with_slash_and_form_feed",
     "<style><b></style/><b>x</b><noframes><i></noframes\x0c><i>y</i>", "t",
     "<STYLE><b></STYLE/><B>x</B><NOFRAMES><i></NOFRAMES\x0c><I>y</I>"},
    {"iframe_noembed_noframes_hold_text",
     "<iframe><b>x</b></iframe> <noembed><!--#include file=a --></noembed>"
     "<noframes><strong>y</strong></noframes>",
     "rct",
     "<IFRAME><b>x</b></IFRAME> <NOEMBED><!--#include file=a --></NOEMBED>"
     "<NOFRAMES><strong>y</strong></NOFRAMES>"},
    {"title_holds_no_script", "<title><script>x  =  1</script></title>z  y", "",
     "<title><script>x = 1</script></title>z y"},
    {"textarea_in_textarea_counts_nothing",
     "<textarea>a\n  <textarea>b\n</textarea>\n<pre>x  y</pre>c  d", "t",
     "<TEXTAREA>a\n  <textarea>b\n</TEXTAREA><PRE>x  y</PRE>c d"},
    {"text_lt_in_style_and_title",
     "<style> <b {}\n< x\n</style><p>a\n<title>\n<b>t</b>\n</title>", "t",
     "<STYLE> <b {} < x</STYLE><P>a<TITLE><b>t</b></TITLE>"},
    {"unclosed_style_is_text", "<style>a { }\n<!-- b  c", "c", "<style>a { } <!-- b c"},
    {"end_tag_needs_a_byte_after_its_name", "<title>x</title", "t", "<TITLE>x</title"},
    {"noscript_holds_markup", "<noscript><!-- x --><b>y</b></noscript>", "ct",
     "<NOSCRIPT><B>y</B></NOSCRIPT>"},
    {"empty_element_style_starts_nothing", "<style/><b>x</b>", "t", "<STYLE/><B>x</B>"},  // derived
    // Depth counters of PRE, XMP and TEXTAREA.
    {"pre_nested", "<PRE><PRE>a  b</PRE>c  d</PRE>e  f", "",
     "<PRE><PRE>a  b</PRE>c  d</PRE>e f"},  // derived
    {"pre_with_attributes", "<pre class=x>a  b</pre>c  d", "",
     "<pre class=x>a  b</pre>c d"},  // derived
    {"pres_is_not_pre", "<pres>a  b</pres>", "", "<pres>a b</pres>"},  // derived
    {"xmp_and_pre_count_apart", "<pre>a</xmp>b  c</pre>d  e", "",
     "<pre>a</xmp>b  c</pre>d e"},  // derived
    {"textarea_keeps_blanks", "<textarea>a  b\n c</textarea>", "",
     "<textarea>a  b\n c</textarea>"},  // derived
    // An unmatched closing tag leaves its counter at zero.
    {"unmatched_closing_pre", "</pre><pre>a  b</pre>c  d", "",
     "</pre><pre>a  b</pre>c d"},  // derived
    {"unmatched_closing_xmp", "</xmp>a  b", "", "</xmp>a b"},  // derived
    // Only the exact key <SCRIPT> starts a script body.
    {"scripts_is_not_script", "<scripts>a  = b</scripts>", "",
     "<scripts>a = b</scripts>"},  // derived
    {"script_with_attributes", "<script type=x>a = b</script>", "",
     "<script type=x>a=b</script>"},  // derived
    // A tag still open at the end of the input is written as gathered.
    {"open_lt_at_end", "a<", "", "a<"},
    {"open_tag_at_end", "x <b", "", "x <b"},  // derived
    {"open_quoted_value_at_end", "x <a href=\"y", "", "x <a href=\"y"},
    {"open_unquoted_value_at_end", "x <a href=y", "", "x <a href=y"},  // derived
    {"open_value_with_gt_at_end", "<a title=\"x>y", "", "<a title=\"x>y"},  // derived
    {"open_tag_on_last_line", "a\n<b c", "", "a<b c"},  // derived
};

// ---------------------------------------------------------------------------
// Attribute values: quotes, ALT squeeze and drop.
inline constexpr Case kAttributeCases[] = {
    // Quotes go where nothing in the value needs them.
    {"unquote_double", "<a href=\"x.html\">", "", "<a href=x.html>"},
    {"unquote_single", "<a href='x.html'>", "", "<a href=x.html>"},  // derived
    {"empty_double_kept", "<a href=\"\">", "", "<a href=\"\">"},
    {"empty_single_kept", "<a href=''>", "", "<a href=''>"},
    {"other_quote_and_space_kept", "<a title='say \"hi\"' href=\"x.html\">", "",
     "<a title='say \"hi\"' href=x.html>"},
    {"other_quote_alone_kept", "<a title=\"it's\">", "",
     "<a title=\"it's\">"},  // derived
    {"gt_kept", "<input value=\"a>b\">", "", "<input value=\"a>b\">"},
    {"tab_kept", "<input value=\"a\tb\">", "", "<input value=\"a\tb\">"},
    {"equals_last_in_value", "<a href=\"?x=\" title=\"y z\">", "",
     "<a href=?x= title=\"y z\">"},
    {"equals_inside_value", "<a href=\"a=b\">", "", "<a href=a=b>"},  // derived
    {"value_right_after_name", "<a=\"b\">", "", "<a=b>"},  // derived
    // An '=' followed by a blank is a value of its own.
    {"space_after_equals", "<a href = \"x\">", "", "<a href = \"x\">"},
    {"space_after_equals_capitalized", "<a href = \"x\">", "t",
     "<A HREF = \"X\">"},
    {"empty_unquoted_value", "<a href= x>", "", "<a href= x>"},  // derived
    // Values keep their case under t.
    {"t_leaves_values", "<a href=x.html target=_top>", "t",
     "<A HREF=x.html TARGET=_top>"},
    {"t_leaves_quoted_values", "<a href=\"X.html\" Title=AbC>", "t",
     "<A HREF=X.html TITLE=AbC>"},  // derived
    // A closing quote followed by neither a blank nor '>' keeps the quotes.
    {"quotes_kept_before_slash", "<img src=\"a.gif\"/>", "",
     "<img src=\"a.gif\"/>"},
    {"quotes_kept_before_next_attribute", "<a href=\"x\"title=\"y\">", "",
     "<a href=\"x\"title=y>"},
    {"quotes_kept_at_end_of_input", "<a href=\"x\"", "", "<a href=\"x\""},
    {"quotes_stripped_before_tab", "<a href=\"x\"\ttitle=y>", "",
     "<a href=x title=y>"},  // derived
    {"alt_before_slash_still_dropped", "<img alt=\"x\"/>", "a",
     "<img />"},  // derived
    {"alt_before_slash_not_squeezed", "<img alt=\"a b\"/>", "s",
     "<img alt=\"a b\"/>"},  // derived
    // a: ALT attributes go, whatever the letter case and the blank before.
    {"a_drops_quoted_alt", "<img src=a.gif alt=\"x\" width=1>", "a",
     "<img src=a.gif width=1>"},
    {"a_drops_unquoted_alt", "<img ALT=x>", "a", "<img>"},
    {"a_keeps_blank_before_gt", "<img alt=\"x\" >", "a", "<img >"},
    {"a_after_tab", "<img\talt=x>", "a", "<img>"},  // derived
    {"a_after_line_break", "<img\nalt=\"x\">", "a", "<img>"},  // derived
    {"a_needs_blank_before_name", "<img xalt=\"x\">", "a",
     "<img xalt=x>"},  // derived
    {"a_not_with_blank_before_equals", "<img alt =\"x\">", "a",
     "<img alt =x>"},  // derived
    {"a_not_for_tag_name", "<alt=\"x\">", "a", "<alt=x>"},  // derived
    {"a_wins_over_s", "<img alt=\"a b\">", "sa", "<img>"},  // derived
    {"a_keeps_blank_before_slash", "<img src=\"a.svg\" alt=\"x\"/>", "a", "<img src=a.svg />"},
    {"a_blank_then_slash", "<img src=\"a.svg\" alt=\"x\" />", "a", "<img src=a.svg />"},
    {"a_before_gt", "<img src=\"a.svg\" alt=\"x\">", "a", "<img src=a.svg>"},
    // s: blanks and quotes leave ALT values.
    {"s_squeezes_alt", "<img alt=\"a b\" src=x>", "s", "<img alt=ab src=x>"},
    {"s_drops_quotes_in_alt", "<img alt=\"it's ok\">", "s", "<img alt=itsok>"},
    {"s_plain_alt", "<img alt=\"logo\">", "s", "<img alt=logo>"},
    {"s_empty_alt_kept", "<img alt=\"\">", "s", "<img alt=\"\">"},
    {"s_tab_in_alt", "<img alt=\"a\tb\">", "s", "<img alt=ab>"},  // derived
    {"s_alt_of_blanks_keeps_quotes", "<img alt=\" ' \" src=x>", "s",
     "<img alt=\"\" src=x>"},  // derived
    {"s_only_alt", "<a title=\"a b\">", "s", "<a title=\"a b\">"},  // derived
    {"alt_kept_without_options", "<img alt=\"a b\">", "",
     "<img alt=\"a b\">"},  // derived
    // Line feeds in values: gone with their indentation, kept inside PRE.
    {"line_feed_in_value_with_space", "<a title=\"x y\n  z\">", "",
     "<a title=\"x y\n  z\">"},  // derived
    {"pre_value_keeps_line_feed", "<pre><a title=\"x\n  y\">t</a></pre>", "",
     "<pre><a title=\"x\n  y\">t</a></pre>"},
    // A line feed in a quoted value is the value's, and so are the blanks
    // after it; any whitespace in a value keeps its quotes.
    {"value_line_feed_is_value",
     "<img alt=\"on the\nstack\" src=a.png>\n<a title=\"a\n  b\">t</a>", "",
     "<img alt=\"on the\nstack\" src=a.png> <a title=\"a\n  b\">t</a>"},
    {"value_line_feed_ends_no_line", "<p>x\n<a href=\"a\nb\" title=\"c\">y</a></p>", "",
     "<p>x <a href=\"a\nb\" title=c>y</a></p>"},
    {"value_tab_and_form_feed_keep_quotes", "<a title=\"a\tb\" id=\"c\x0c" "d\">t</a>", "",
     "<a title=\"a\tb\" id=\"c\x0c" "d\">t</a>"},
    {"s_squeezes_line_feeds_and_form_feeds",
     "<img alt=\"on the\n   stack\" src=a><img alt=\"a\x0c" "b\" src=x>", "s",
     "<img alt=onthestack src=a><img alt=ab src=x>"},
    {"a_drops_alt_over_lines", "<img alt=\"on the\n   stack\" src=a.png>", "a",
     "<img src=a.png>"},
    // An unclosed quote runs on to the next quote of its kind.
    {"unclosed_quote_runs_on", "<a title=\"x>y z<b href=\"q\">t", "",
     "<a title=\"x>y z<b href=\"q\">t"},  // derived
    // Values in server-side includes follow the same rules.
    {"ssi_value", "<!--#include virtual=\"/a.html\" -->", "",
     "<!--#include virtual=/a.html -->"},
};

// ---------------------------------------------------------------------------
// Comments and server-side includes.
inline constexpr Case kCommentCases[] = {
    // c removes a comment from its "<!--" to the '>' of its "-->".
    {"c_short_comments", "<!---->x<!-->y<!--->z", "c", "xyz"},
    {"short_comments_kept", "<!---->x<!-->y<!--->z", "",
     "<!---->x<!-->y<!--->z"},  // derived
    {"c_first_closer_ends", "<!-- a <!-- b --> c -->", "c", "c -->"},
    {"c_blank_after_blank_goes", "text <!-- c --> more", "c", "text more"},
    {"c_comment_in_style_is_text", "<style><!-- body { color: red } --></style>", "c",
     "<style><!-- body { color: red } --></style>"},
    {"c_dashes_before_closer", "<!--x--->y", "c", "y"},  // derived
    {"c_arrow_is_no_closer", "<!-- a ->b -->c", "c", "c"},  // derived
    // A removed comment leaves lastOut at the '-' of its opener, so the
    // space after it is text; after a kept comment it is a line end.
    {"c_space_after_removed_comment", "<td>a</td><!-- c --> <td>b</td>", "c",
     "<td>a</td> <td>b</td>"},  // derived
    {"space_after_kept_comment", "<td>a</td><!-- c --> <td>b</td>", "",
     "<td>a</td><!-- c --><td>b</td>"},  // derived
    {"c_unclosed_comment", "a<!-- x", "c", "a"},  // derived
    // What a removed comment or include leaves is what the next pass
    // gives: the blanks after it meet the text before it, the page's start
    // or the joint's space.
    {"c_page_start_blank", "<!--a--> </b>", "c", "</b>"},  // derived
    {"c_ssi_page_start_blank", "<!--#foo --> x", "c", "x"},  // derived
    {"c_line_start_blank_after_text", "x\n<!--a--> </b>", "c", "x </b>"},  // derived
    {"c_line_start_blanks_and_tabs", "x\n\t<!--c-->\t y", "c", "x y"},  // derived
    {"c_two_comments_blank_between", "x\n<!--c--> <!--d--> y", "c", "x y"},  // derived
    {"c_ssi_line_start_blank", "x\n<!--#foo --> y", "c", "x y"},  // derived
    {"c_line_start_blank_inline_lines", "<b>a</b>\n<!--c--> <b>y</b>\n<b>z</b>", "c",
     "<b>a</b> <b>y</b> <b>z</b>"},  // derived
    {"c_line_start_blank_after_block", "<p>x</p>\n<!--c--> y", "c", "<p>x</p> y"},  // derived
    {"c_blank_after_blank_through_tag", "a <b><!--c--> y</b>", "c", "a <b>y</b>"},  // derived
    {"cd_line_start_blank_before_waiting", "<li>x\n<!--a--> </li>\n<li>y", "cd",
     "<li>x <li>y"},  // derived
    {"c_pre_keeps_blanks", "<pre> <!--c--> x</pre>", "c", "<pre>  x</pre>"},  // derived
    {"c_page_of_comment_and_blank", "<!--c--> ", "c", ""},  // derived
    {"c_last_line_comment_and_blank", "x\n<!--c--> ", "c", "x "},  // derived
    {"d_page_of_closing_li_and_blank", "</li> ", "d", ""},  // derived
    {"m_page_of_meta_and_blank", "<meta http-equiv=content-type content=\"text/html\">\t", "m",
     ""},  // derived
    {"c_nul_breaks_closer", "<!-- a --\0>b-->c"sv, "c", "c"},  // derived
    {"c_doctype_kept", "<!DOCTYPE html>", "c", "<!DOCTYPE html>"},
    {"comment_in_value", "<a title=\"<!-- x -->\">q</a>", "",
     "<a title=\"<!-- x -->\">q</a>"},
    {"c_comment_in_value", "<a title=\"<!-- x -->\">q</a>", "c",
     "<a title=\"<!-- x -->\">q</a>"},
    {"c_comment_opener_in_tag", "<a <!-- x -->b", "c",
     "<a <!-- x -->b"},  // derived
    // A kept comment goes through the blank rules like text.
    {"kept_comment_loses_indent", "<!-- c\n  d -->", "", "<!-- c\nd -->"},
    {"kept_comment_blank_run", "<!-- a  b -->", "", "<!-- a b -->"},  // derived
    {"unclosed_comment_kept", "a<!-- x", "", "a<!-- x"},  // derived
    {"f2_not_in_comment_inside_pre", "<pre><!-- <a> <b> --></pre>", "",
     "<pre><!-- <a> <b> --></pre>"},  // derived
    {"comment_inside_pre_keeps_blanks", "<pre><!--\ta  b\n  c--></pre>", "",
     "<pre><!--\ta  b\n  c--></pre>"},  // derived
    // A server-side include is a tag that keeps its letter case.
    {"ssi_written_as_tag", "<!--#include virtual=\"/a.html\" -->", "",
     "<!--#include virtual=/a.html -->"},
    {"c_keeps_known_ssi", "<!--#include virtual=\"/a.html\" -->", "c",
     "<!--#include virtual=/a.html -->"},
    {"ssi_case_kept_under_t", "<!--#Include Virtual=\"/A.html\" -->", "ct",
     "<!--#Include Virtual=/A.html -->"},
    {"c_keeps_all_known_directives",
     "<!--#config x=1 --><!--#echo var=x --><!--#exec cmd=x -->"
     "<!--#fsize file=x --><!--#flastmod file=x --><!--#include file=x -->"
     "<!--#printenv --><!--#if expr=x --><!--#elif expr=x --><!--#else -->"
     "<!--#endif -->",
     "c",
     "<!--#config x=1 --><!--#echo var=x --><!--#exec cmd=x -->"
     "<!--#fsize file=x --><!--#flastmod file=x --><!--#include file=x -->"
     "<!--#printenv --><!--#if expr=x --><!--#elif expr=x --><!--#else -->"
     "<!--#endif -->"},  // derived
    {"c_drops_unknown_ssi", "<!--#foo x=\"1\" -->", "c", ""},
    {"unknown_ssi_kept_without_c", "<!--#foo x=\"1\" -->", "",
     "<!--#foo x=1 -->"},  // derived
    {"c_ssi_name_runs_to_gt", "<!--#endif-->", "c", ""},
    {"c_ssi_endif_with_blank", "<!--#endif -->", "c", "<!--#endif -->"},
    {"c_ssi_whole_key_only", "<!--#includes file=x -->", "c", ""},  // derived
    {"c_ssi_blank_after_blank_goes", "a <!--#foo --> b", "c", "a b"},  // derived
    {"ssi_blanks_reduced", "<!--#include  virtual=x   -->", "",
     "<!--#include virtual=x -->"},  // derived
    {"ssi_open_at_end", "<!--#include virtual=x", "",
     "<!--#include virtual=x"},  // derived
    {"tag_after_ssi_is_plain", "<!--#include file=x --><b>y</b>", "ct",
     "<!--#include file=x --><B>y</B>"},  // derived
};

// ---------------------------------------------------------------------------
// Script bodies.
inline constexpr Case kScriptCases[] = {
    // Spaces next to operators, line feeds after ; { } > and comments go.
    {"operators", "<script>\nvar a = 1 ;\nvar b = a + 2;\n</script>\n", "",
     "<script>var a=1;var b=a+2;</script>"},
    {"strings_copied", "<script>\nx = \"a  +  b\"; y = 'c ; d';\n</script>\n",
     "", "<script>x=\"a  +  b\";y='c ; d';</script>"},
    {"line_comment", "<script>\nx = 1; // note\ny = 2;\n</script>\n", "",
     "<script>x=1;y=2;</script>"},
    {"block_comment",
     "<script>\nx = 1; /* block\ncomment */ y = 2;\n</script>\n", "",
     "<script>x=1;y=2;</script>"},
    {"brace_on_own_line",
     "<script>\nfunction f()\n{\n  return 1;\n}\n</script>\n", "",
     "<script>function f(){return 1;}</script>"},
    {"else_after_brace_keeps_line_feed",
     "<script>\nif (a == b) { c(); }\nelse\n{ d(); }\n</script>\n", "",
     "<script>if(a==b){c();}\nelse{d();}</script>"},
    {"line_feed_kept_between_operands", "<script>\nx = a\n  + b\n</script>\n",
     "", "<script>x=a\n+b\n</script>"},
    {"line_feed_kept_after_paren", "<script>\nif (x)\n  y();\nz();\n</script>\n",
     "", "<script>if(x)\ny();z();</script>"},
    {"comment_wrapper", "<SCRIPT>\n<!--\nf();\n// -->\n</SCRIPT>\n", "",
     "<SCRIPT><!--\nf();//--></SCRIPT>"},
    {"comment_wrapper_kept_by_c", "<SCRIPT>\n<!--\nf();\n// -->\n</SCRIPT>\n",
     "c", "<SCRIPT><!--\nf();//--></SCRIPT>"},
    {"closer_in_line_comment", "<script>\n<!--\nf(); // end -->\n</script>\n",
     "", "<script><!--\nf();//--></script>"},
    {"closer_in_block_comment", "<script>/* --> */ x = 1;\n</script>\n", "",
     "<script>//-->\nx=1;</script>"},
    {"closing_tag_in_string", "<script>s = \"</script>\";</script>\n", "",
     "<script>s=\"</script>\";</script>"},
    {"slashes_in_string", "<script>\nu = \"a//b\";\n</script>\n", "",
     "<script>u=\"a//b\";</script>"},
    {"lt_in_code", "<script>x = a <b;</script>\n", "",
     "<script>x=a<b;</script>"},
    {"tabs", "<script>\tx\t=\t\"a\tb\";\n</script>\n", "",
     "<script>x=\"a\tb\";</script>"},
    {"escaped_quote", "<script>\ns = 'it\\'s';\n</script>\n", "",
     "<script>s='it\\'s';</script>"},
    {"other_quotes_in_strings", "<script>x = '\"' + \"'\";</script>\n", "",
     "<script>x='\"'+\"'\";</script>"},
    {"empty_line_comment", "<script>x = 1;//\ny = 2;\nz = 3;\n</script>\n", "",
     "<script>x=1;y=2;z=3;</script>"},
    {"line_comment_after_string", "<script>x = \"a\" // c\n</script>\n", "",
     "<script>x=\"a\"\n</script>"},
    // The "//" stays code, but what follows it on its line is a comment all
    // the same: its line feed stays, or "c=1;" would be commented out.
    {"slashes_then_dashes_are_code", "<script>a // -- b;\nc = 1;\n</script>\n",
     "", "<script>a//--b;\nc=1;</script>"},
    {"kept_comment_starts_nothing",
     "<script>if (a) { x = 1; // - it's {here}\n}\nelse { y = '//' }\n//-->\n</script>", "",
     "<script>if(a){x=1;//-it's{here}\n}\nelse{y='//'}//--></script>"},
    {"slashes_then_dash_are_code", "<script>x=1; //- y\nz=2;</script>\n", "",
     "<script>x=1;//-y\nz=2;</script>"},
    // A block comment is at least "/**/": the opener's '*' closes nothing.
    {"slash_star_slash_opens_a_comment",
     "<script>a = 1;\n/*/ b = 2; */\nc = 3;\n</script>\n", "",
     "<script>a=1;c=3;</script>"},
    {"slash_star_slashes_stay_in_comment", "<script>a = 1;/*///* c */x = 1</script>", "",
     "<script>a=1;x=1</script>"},
    {"slash_star_slash_star_slash", "<script>a = 1;/*/*/b = 2</script>", "",
     "<script>a=1;b=2</script>"},
    {"slash_star_slash_at_comment_end", "<script>a = 1;/* x /*/b = 2</script>", "",
     "<script>a=1;b=2</script>"},
    {"shortest_comments_then_literal_and_comment",
     "<script>a = 1;/**//x/.test(s);/**//* b */c = 3</script>", "",
     "<script>a=1;/x/.test(s);c=3</script>"},
    {"space_at_end_of_input", "<script>x = 1 ", "", "<script>x=1"},
    // Only "</script" and a byte that ends the name close the script; the
    // '/' of another "</" may open a literal as any '/'.
    {"scope_is_script_text", "<script>x = 1;</scope>a  b\n", "",
     "<script>x=1;</scope>a  b\n"},
    {"split_closing_tag_in_strings",
     "<script>document.write(\"<scr\"+\"ipt></scr\"+\"ipt>\"); var a = 1;</script><p>x  y</p>", "",
     "<script>document.write(\"<scr\"+\"ipt></scr\"+\"ipt>\");var a=1;</script><p>x y</p>"},
    {"other_end_tags_in_string_and_comments",
     "<script>var t = '</scroll-list>'; // </scope> x\nf(t) /* </sc */ + 1</script>\n<p>x  y</p>",
     "", "<script>var t='</scroll-list>';f(t)+1</script><p>x y</p>"},
    {"closing_tag_followers",
     "<script>a = 1</SCRIPT\n>x  y<script>b</script/>x  y<script>c</script\x0c>z  w", "",
     "<script>a=1</SCRIPT >x y<script>b</script/>x y<script>c</script\x0c>z w"},
    {"scripts_is_script_text", "<script>a = 1</scripts>b = '</script>';</script>x  y", "",
     "<script>a=1</scripts>b = '</script>';</script>x y"},
    {"closing_tag_at_end_of_input", "<script>a = 1</script", "", "<script>a=1</script"},
    {"closing_tag_capitalized", "<script>x=1;</Script >\n", "t",
     "<SCRIPT>x=1;</SCRIPT >"},
    {"crlf_in_script",
     "<script>\nx = 1;\r\n\r\ny = 2;\r\n</script>\r\n", "",
     "<script>x=1;y=2;</script>"},
    {"script_in_pre",
     "<pre><script>\n  x  =  1;\n</script>\n  a  b\n</pre>\n", "",
     "<pre><script>x=1;</script>\n  a  b\n</pre>"},
    {"script_between_lines", "a\n<script>x</script>\nb\n", "",
     "a<script>x</script>b"},
    {"tag_in_script_is_code", "<script>x='<b>';</script>", "t",
     "<SCRIPT>x='<b>';</SCRIPT>"},  // derived
    // The closing tag ends the script wherever it stands.
    {"unclosed_block_comment_ends_at_closing_tag",
     "<script>x = 1; /* open\n</script>\n<p>y</p>\n", "",
     "<script>x=1;</script><p>y</p>"},
    {"brace_line_feed_before_unclosed_comment", "<script>f = {}\n/* open</script>x  y", "",
     "<script>f={}</script>x y"},
    {"closing_tag_in_line_comment", "<script>x=1; // see </script>\n<p>y</p>\n",
     "", "<script>x=1;</script><p>y</p>"},
    {"closing_tag_in_block_comment", "<script>/* a </script>b  c", "",
     "<script></script>b c"},  // derived
    {"closing_tag_in_string_resets_tracking",
     "<script>s='</script><p>a  b</p><script>x = 1;</script>", "",
     "<script>s='</script><p>a b</p><script>x=1;</script>"},  // derived
    {"closing_tag_in_regex_literal", "<script>r = /</script>a  b", "",
     "<script>r=/</script>a b"},  // derived
    // A string ending in an escaped backslash is closed.
    {"string_ends_in_escaped_backslash",
     "<script>\nvar p = \"C:\\\\\";\n</script>\n<p>a  b</p>\n", "",
     "<script>var p=\"C:\\\\\";</script><p>a b</p>"},
    {"escaped_backslash_then_code", "<script>s = \"a\\\\\" + 'b'</script>", "",
     "<script>s=\"a\\\\\"+'b'</script>"},  // derived
    {"odd_backslashes_escape_quote", "<script>s = 'a\\\\\\'b';</script>", "",
     "<script>s='a\\\\\\'b';</script>"},  // derived
    // Template literals are strings; blanks in any string stay.
    {"template_literal", "<script>s = `a  ${b}  c`;\n</script>", "",
     "<script>s=`a  ${b}  c`;</script>"},  // derived
    {"template_keeps_indentation", "<script>t = `\n    x\n`</script>", "",
     "<script>t=`\n    x\n`</script>"},  // derived
    {"template_drops_cr", "<script>t = `a\r\n  b`</script>", "",
     "<script>t=`a\n  b`</script>"},  // derived
    {"template_slashes_not_comment",
     "<script>u = `http://x/${a}`; // c\n</script>", "",
     "<script>u=`http://x/${a}`;</script>"},  // derived
    // A template in a template's "${...}" does not end the outer one; nor
    // do a quote, a brace or a backquote in a string in the expression.
    {"template_in_template",
     "<script>m = `a ${e ? ` <${e}>` : ''} b`;  x = 1 + 2</script>", "",
     "<script>m=`a ${e ? ` <${e}>` : ''} b`;x=1+2</script>"},
    {"template_expression_with_strings_and_braces",
     "<script>m = `${f({k: '`'}) + \"}\"} ${ {a: 1}.a }`;  x = 1 + 2</script>", "",
     "<script>m=`${f({k: '`'}) + \"}\"} ${ {a: 1}.a }`;x=1+2</script>"},
    {"escaped_dollar_opens_nothing", "<script>m = `\\${ `;  x = 1 + 2</script>", "",
     "<script>m=`\\${ `;x=1+2</script>"},
    {"string_keeps_indentation", "<script>x='a\n   b'</script>", "",
     "<script>x='a\n   b'</script>"},
    // Comments next to comments.
    {"two_block_comments", "<script>x=1;/* a *//* b */y=2;</script>", "",
     "<script>x=1;y=2;</script>"},  // derived
    {"slash_after_block_comment_is_division",
     "<script>b = a /* c *//2;</script>", "",
     "<script>b=a/2;</script>"},  // derived
    {"regex_after_block_comment", "<script>a;/* c *//x/.test(s);</script>", "",
     "<script>a;/x/.test(s);</script>"},  // derived
    {"banner_line_comment",
     "<script>x=0; //*** banner ***\nx = 1;\n</script>\n<p>a</p>", "",
     "<script>x=0;x=1;</script><p>a</p>"},
    // Code after "-->" inside a comment stays code.
    {"closer_in_comment_before_brace", "<script>f()\n/* --> */{x}</script>", "",
     "<script>f()\n//-->\n{x}</script>"},
    // Regular-expression literals are copied as they stand.
    {"regex_keeps_space", "<script>s = s.replace(/ /g, '-');</script>", "",
     "<script>s=s.replace(/ /g,'-');</script>"},  // derived
    {"regex_with_escaped_slashes",
     "<script>if (/^https?:\\/\\//.test(u)) go(u);</script>", "",
     "<script>if(/^https?:\\/\\//.test(u))go(u);</script>"},  // derived
    {"regex_slash_in_class", "<script>r = /[/]+/g;</script>", "",
     "<script>r=/[/]+/g;</script>"},  // derived
    {"regex_class_holds_two_slashes", "<script>r = /[/ /] +/;</script>", "",
     "<script>r=/[/ /] +/;</script>"},  // derived
    {"regex_after_return", "<script>function f(s){return /a +b/.test(s)}</script>",
     "", "<script>function f(s){return/a +b/.test(s)}</script>"},  // derived
    {"regex_after_typeof", "<script>t = typeof /a +b/;</script>", "",
     "<script>t=typeof/a +b/;</script>"},  // derived
    {"regex_after_case", "<script>switch(x){case /a +b/.source:y()}</script>",
     "", "<script>switch(x){case/a +b/.source:y()}</script>"},  // derived
    {"division_after_word_ending_in_keyword",
     "<script>x = areturn / 2 / k;</script>", "",
     "<script>x=areturn/2/k;</script>"},  // derived
    {"division_after_member_named_like_keyword",
     "<script>x = a.return / 2 / k;</script>", "",
     "<script>x=a.return/2/k;</script>"},  // derived
    {"regex_escaped_bracket_in_class", "<script>r = /[\\]/ ]+/g;</script>", "",
     "<script>r=/[\\]/ ]+/g;</script>"},  // derived
    {"regex_after_comment_opener",
     "<script><!--\n/a +b/.test(s)\n//--></script>", "",
     "<script><!--\n/a +b/.test(s)\n//--></script>"},  // derived
    {"regex_ends_at_line_feed", "<script>x = /a\ny = 2;</script>", "",
     "<script>x=/a\ny=2;</script>"},  // derived
    {"space_between_regex_and_word",
     "<script>if (/x/ instanceof RegExp && /a/g in o && /b/  in p) f(/c/ + 1)</script>", "",
     "<script>if(/x/ instanceof RegExp&&/a/g in o&&/b/ in p)f(/c/+1)</script>"},
    {"space_between_slashes", "<script>x = y / /re/.exec(s)[0];\nz = 1</script>", "",
     "<script>x=y/ /re/.exec(s)[0];z=1</script>"},
    {"division_not_regex", "<script>x = a / b / c;</script>", "",
     "<script>x=a/b/c;</script>"},  // derived
    {"division_after_increment", "<script>y = i++ / 2 / k;</script>", "",
     "<script>y=i++/2/k;</script>"},  // derived
    // A line feed after '}' stays where a statement may follow.
    {"brace_line_feed_before_call", "<script>const o = {a: 1}\nf()\n</script>",
     "", "<script>const o={a:1}\nf()\n</script>"},  // derived
    {"brace_line_feed_before_paren", "<script>g(function(){x()}\n)</script>", "",
     "<script>g(function(){x()})</script>"},  // derived
    {"brace_line_feed_before_increment", "<script>if(a){b()}\n++i</script>", "",
     "<script>if(a){b()}\n++i</script>"},  // derived
    {"brace_line_feed_before_plus", "<script>f=function(){}\n+x</script>", "",
     "<script>f=function(){}+x</script>"},  // derived
    {"brace_line_feed_before_bang", "<script>if(a){b()}\n!c()</script>", "",
     "<script>if(a){b()}\n!c()</script>"},  // derived
    {"brace_line_feed_before_string", "<script>if(a){b()}\n'use strict'</script>",
     "", "<script>if(a){b()}\n'use strict'</script>"},  // derived
    {"brace_line_feed_before_closer",
     "<script>\n<!--\nif(a){b()}\n//-->\n</script>", "",
     "<script><!--\nif(a){b()}//--></script>"},  // derived
    {"brace_line_feed_at_end_of_input", "<script>f = {}\n", "",
     "<script>f={}\n"},
    // "+ +" and "- -" keep their space.
    {"plus_space_plus", "<script>x = a + +b;</script>", "",
     "<script>x=a+ +b;</script>"},  // derived
    {"minus_space_minus", "<script>x = a - -b;</script>", "",
     "<script>x=a- -b;</script>"},  // derived
    // A line break after return, break, continue or yield stays.
    {"return_line_feed_before_brace",
     "<script>function f(){\n  return\n  {a: 1}\n}\n</script>", "",
     "<script>function f(){return\n{a:1}}</script>"},
    {"break_line_feed_before_brace", "<script>for(;;){break\n}</script>", "",
     "<script>for(;;){break\n}</script>"},  // derived
    // A line feed between a word and '{' ends a statement: it stays, but
    // after else, try, do and finally a block follows and the brace joins.
    {"word_line_feed_before_brace", "<script>var v = $el\n{a: 1}</script>", "",
     "<script>var v=$el\n{a:1}</script>"},
    {"block_words_join_brace",
     "<script>try\n{ a() }\nfinally\n{ b() }\ndo\n{ c() } while (x)\nif (a) b()\nelse\n{ c() }"
     "</script>",
     "", "<script>try{a()}\nfinally{b()}\ndo{c()}while(x)\nif(a)b()\nelse{c()}</script>"},
    {"paren_line_feed_before_brace", "<script>if (a)\n{\n  x = a\n}\n</script>\n", "",
     "<script>if(a){x=a}</script>"},
    {"member_named_like_block_word", "<script>x = o.do\n{a: 1}\no.return\n{b()}</script>", "",
     "<script>x=o.do\n{a:1}\no.return\n{b()}</script>"},
    {"words_before_brace_after_comment_and_high_byte",
     "<script>x = 1 // one\n\n  {a()}\ny = caf\xe9\n{b()}\nsomething_else\n{c()}</script>", "",
     "<script>x=1\n{a()}\ny=caf\xe9\n{b()}\nsomething_else\n{c()}</script>"},
};

// ---------------------------------------------------------------------------
// Realistic inline scripts, compacted by hand from the rules (all derived).
inline constexpr Case kScriptFixtureCases[] = {
    {"analytics_snippet",
     "<script type=\"text/javascript\">\n"
     "  var _q = _q || [];\n"
     "  _q.push(['track', 'page']);\n"
     "  (function() {\n"
     "    var s = document.createElement('script'); s.async = true;\n"
     "    s.src = ('https:' == document.location.protocol ? 'https://' : "
     "'http://') + 'stats.example.com/t.js';\n"
     "    var x = document.getElementsByTagName('script')[0]; "
     "x.parentNode.insertBefore(s, x);\n"
     "  })();\n"
     "</script>\n",
     "",
     "<script type=text/javascript>var _q=_q||[];_q.push(['track','page']);"
     "(function(){var s=document.createElement('script');s.async=true;"
     // '?' is not an operator character: the blanks around it stay.
     "s.src=('https:'==document.location.protocol ? 'https://':'http://')"
     "+'stats.example.com/t.js';"
     "var x=document.getElementsByTagName('script')[0];"
     "x.parentNode.insertBefore(s,x);})();</script>"},
    {"comment_wrapped_old_script",
     "<script language=\"JavaScript\">\n"
     "<!--\n"
     "// Hide from old browsers\n"
     "function popup(url) {\n"
     "  var w = window.open(url, \"pop\", \"width=400,height=300\");\n"
     "  if (w) { w.focus(); }\n"
     "  return false;\n"
     "}\n"
     "// -->\n"
     "</script>\n",
     "c",
     "<script language=JavaScript><!--\n"
     "function popup(url){var w=window.open(url,\"pop\","
     "\"width=400,height=300\");if(w){w.focus();}\n"
     "return false;}//--></script>"},
    {"modern_without_semicolons",
     "<script type=\"module\">\n"
     "const items = document.querySelectorAll('.item')\n"
     "const re = /^\\s*(\\d+)\\s*$/\n"
     "for (const el of items) {\n"
     "  const m = re.exec(el.textContent)\n"
     "  if (m) {\n"
     "    el.title = `Item ${m[1]}  of ${items.length}`\n"
     "  }\n"
     "}\n"
     "let n = 0\n"
     "n++\n"
     "const url = `https://example.com/${n}/`\n"
     "console.log(url.replace(/\\/+$/, ''))\n"
     "</script>\n",
     "",
     "<script type=module>const items=document.querySelectorAll('.item')\n"
     "const re=/^\\s*(\\d+)\\s*$/\n"
     "for(const el of items){const m=re.exec(el.textContent)\n"
     "if(m){el.title=`Item ${m[1]}  of ${items.length}`}}\n"
     "let n=0\n"
     "n++\n"
     "const url=`https://example.com/${n}/`\n"
     "console.log(url.replace(/\\/+$/,''))\n"
     "</script>"},
};

// ---------------------------------------------------------------------------
// The whole pass: a page exercising every rule, and the edges of the input.
inline constexpr std::string_view kWholePage =
    "<HTML>\r\n<HEAD>\r\n  <TITLE>My  page</TITLE>\r\n  <meta "
    "http-equiv=\"Content-Type\" content=\"text/html\">\r\n  <SCRIPT "
    "language=\"JavaScript\">\r\n  <!--\r\n  function show(a, b) {\r\n    // "
    "say it\r\n    alert(\"a  b\" + a);\r\n  }\r\n  //-->\r\n  "
    "</SCRIPT>\r\n</HEAD>\r\n<BODY bgcolor=\"#FFFFFF\">\r\n<!-- main part "
    "-->\r\n<P>Hello,\r\n   <strong>dear</strong>   reader.\r\n<IMG "
    "src=\"logo.gif\" alt=\"Our logo\" width=10>\r\n</P>\r\n<PRE>\r\n  keep  "
    " this\r\n</PRE>\r\n</BODY>\r\n</HTML>\r\n";

inline constexpr Case kPassCases[] = {
    // The whole page in its four option variants.
    {"whole_page", kWholePage, "",
     "<HTML><HEAD><TITLE>My page</TITLE><meta http-equiv=Content-Type "
     "content=text/html><SCRIPT language=JavaScript><!--\nfunction "
     "show(a,b){alert(\"a  b\"+a);}//--></SCRIPT></HEAD><BODY "
     "bgcolor=#FFFFFF><!-- main part --><P>Hello, <strong>dear</strong> "
     "reader. <IMG src=logo.gif alt=\"Our logo\" width=10></P><PRE>\n  keep   "
     "this\n</PRE></BODY></HTML>"},
    {"whole_page_rdctm", kWholePage, "rdctm",
     "<HTML><HEAD><TITLE>My page</TITLE><SCRIPT "
     "LANGUAGE=JavaScript><!--\nfunction "
     "show(a,b){alert(\"a  b\"+a);}//--></SCRIPT></HEAD><BODY "
     "BGCOLOR=#FFFFFF><P>Hello, <B>dear</B> reader. <IMG SRC=logo.gif "
     "ALT=\"Our logo\" WIDTH=10><PRE>\n  keep   "
     "this\n</PRE></BODY></HTML>"},
    {"whole_page_rdctms", kWholePage, "rdctms",
     "<HTML><HEAD><TITLE>My page</TITLE><SCRIPT "
     "LANGUAGE=JavaScript><!--\nfunction "
     "show(a,b){alert(\"a  b\"+a);}//--></SCRIPT></HEAD><BODY "
     "BGCOLOR=#FFFFFF><P>Hello, <B>dear</B> reader. <IMG SRC=logo.gif "
     "ALT=Ourlogo WIDTH=10><PRE>\n  keep   "
     "this\n</PRE></BODY></HTML>"},
    {"whole_page_rdctmsa", kWholePage, "rdctmsa",
     "<HTML><HEAD><TITLE>My page</TITLE><SCRIPT "
     "LANGUAGE=JavaScript><!--\nfunction "
     "show(a,b){alert(\"a  b\"+a);}//--></SCRIPT></HEAD><BODY "
     "BGCOLOR=#FFFFFF><P>Hello, <B>dear</B> reader. <IMG SRC=logo.gif "
     "WIDTH=10><PRE>\n  keep   "
     "this\n</PRE></BODY></HTML>"},
    // Empty and blank inputs give nothing.
    {"empty_input", "", "", ""},
    {"whitespace_only", " \t\r\n \n\t\r\n  ", "", ""},
    {"whitespace_only_all_options", " \t\r\n \n\t\r\n  ", "rdctmsa", ""},
    // NUL bytes are never written.
    {"nul_first", "\0a b"sv, "", "a b"},
    {"nul_middle", "a\0b"sv, "", "a b"},
    {"nul_last", "a b\0"sv, "", "a b"},
    {"nuls_only", "\0\0\0"sv, "", ""},
    // Bytes 128 to 255 are ordinary characters; upper-casing leaves them.
    {"high_bytes_in_tag", "<a title=\xe9\xe8>\xc3\xa9t\xc3\xa9</a>", "t",
     "<A TITLE=\xe9\xe8>\xc3\xa9t\xc3\xa9</A>"},  // derived
    {"high_bytes_in_script", "<script>x = \xe9;</script>", "",
     "<script>x=\xe9;</script>"},  // derived
    {"high_bytes_not_blanks", "a\xa0\xa0" "b\x85" "c", "", "a\xa0\xa0" "b\x85" "c"},
    // Carriage returns never reach the output.
    {"crlf_text", "x\r\ny\r\n", "", "x y"},
    {"cr_only_line_ends", "a\rb\rc\r", "", "a b c"},  // derived
    {"cr_everywhere",
     "<pre>a\r\nb</pre>\r\n<!--x\r\ny-->\r\n<a title=\"p\r\nq\">\r\n"
     "<script>t=`\r\n`</script>\r\n",
     "", "<pre>a\nb</pre><!--x\ny--><a title=\"p\nq\"><script>t=`\n`</script>"},  // derived
};

// ---------------------------------------------------------------------------
// Start tags under x: what HTML lets a page leave out of them.
inline constexpr Case kStartTagCases[] = {
    // The '/' of a void element goes, with its blank and the quotes it forced.
    {"void_slash_blank", "<br />", "x", "<br>"},
    {"void_slash_bare", "<br/>", "x", "<br>"},
    {"void_slash_forced_quotes", "<img src=\"a.svg\"/>", "x", "<img src=a.svg>"},
    {"void_slash_value_ending_in_slash", "<img src=\"a/\"/>", "x", "<img src=a/>"},
    {"void_slash_value_needs_quotes", "<img src=\"a b\"/>", "x", "<img src=\"a b\">"},
    {"void_slash_after_unquoted", "<hr class=\"x\" />", "x", "<hr class=x>"},
    // A '/' that belongs to an unquoted value is the value's.
    {"void_slash_in_value_stays", "<img src=a/>", "x", "<img src=a/>"},
    {"non_void_slash_stays", "<div/><span />", "x", "<div/><span />"},
    {"slash_not_before_end_stays", "<br / >", "x", "<br / >"},
    {"alt_dropped_then_slash", "<img src=\"a.svg\" alt=\"x\"/>", "ax", "<img src=a.svg>"},
    // Without its '/' the tag counts as what the next pass will read: an
    // HR that closes the paragraph, inputs that are boxes with gaps.
    {"slash_gone_hr_closes_p", "<p>x.</p>\n\t\t<hr/>\n\t</body>", "dx", "<p>x.<hr>"},
    {"slash_gone_inputs_are_boxes", "a\n<input/>\n<input/>\nb", "x", "a <input> <input> b"},
    // Default values go with their attribute.
    {"script_javascript_type", "<script type=\"text/javascript\">a()</script>", "x",
     "<script>a()</script>"},
    {"script_type_with_blanks", "<script type=\" Text/JavaScript \" language=vbscript></script>",
     "x", "<script></script>"},
    {"script_language", "<script language=\"JavaScript\" src=a.js></script>", "x",
     "<script src=a.js></script>"},
    {"script_module_stays", "<script type=\"module\">a()</script>", "x",
     "<script type=module>a()</script>"},
    {"script_other_type_stays", "<script type=\"text/plain\">a</script>", "x",
     "<script type=text/plain>a</script>"},
    {"script_other_language_stays", "<script language=\"vbscript\"></script>", "x",
     "<script language=vbscript></script>"},
    {"style_defaults", "<style type=\"text/css\" media=\"all\">p{}</style>", "x",
     "<style>p{}</style>"},
    {"style_other_media_stays", "<style media=\"screen\">p{}</style>", "x",
     "<style media=screen>p{}</style>"},
    {"link_stylesheet_defaults",
     "<link rel=\"stylesheet\" type=\"text/css\" href=a.css media=\"all\">", "x",
     "<link rel=stylesheet href=a.css>"},
    {"link_not_stylesheet_keeps_type", "<link rel=icon type=\"text/css\" href=a>", "x",
     "<link rel=icon type=text/css href=a>"},
    {"form_get", "<form method=\"GET\" action=x></form>", "x", "<form action=x></form>"},
    {"form_post_stays", "<form method=\"post\"></form>", "x", "<form method=post></form>"},
    // With a name twice the first counts: dropping it would let the second.
    {"duplicate_keeps_defaults", "<form method=get method=post></form>", "x",
     "<form method=get method=post></form>"},
    // A dropped attribute keeps the blank that ends the unquoted value before it.
    {"drop_keeps_blank_before_slash", "<form a=v method=\"get\"/>", "x", "<form a=v />"},
    // name="" is written name; boolean attributes as their name.
    {"empty_values", "<a href=\"\" title=''>x</a>", "x", "<a href title>x</a>"},
    {"empty_value_before_slash", "<x a=v b=\"\" />", "x", "<x a=v b />"},
    // A name right after a closing quote is not looked at: the tag stays.
    {"name_after_quote_stays", "<a title=\"x\"y=\"\">", "x", "<a title=\"x\"y=\"\">"},
    {"empty_value_before_slash_name", "<a y=\"\"/>", "x", "<a y/>"},
    {"booleans", "<input disabled=\"disabled\"><option selected=\"selected\">", "x",
     "<input disabled><option selected>"},
    {"booleans_of_media", "<details open=\"open\"><video controls=\"true\" autoplay=autoplay>",
     "x", "<details open><video controls autoplay>"},
    {"boolean_before_name", "<input checked=\"checked\"disabled=\"x\">", "x",
     "<input checked disabled>"},
    {"booleans_upper_case", "<input disabled=\"disabled\" value=\"\">", "tx",
     "<INPUT DISABLED VALUE>"},
    {"not_boolean_there", "<div checked=\"x\" selected=y>", "x", "<div checked=x selected=y>"},
    {"text_type_and_hidden_stay", "<input type=\"text\"><div hidden=\"until-found\">", "x",
     "<input type=text><div hidden=until-found>"},
    // CSS of style attributes.
    {"style_compacted", "<p style=\"color: red;\">z", "x", "<p style=color:red>z"},
    {"style_keeps_quotes_it_needs", "<p style=\"font-family: 'A B'\">z", "x",
     "<p style=\"font-family:'A B'\">z"},
    {"style_url_stays", "<p style=\"background: url( a b )\">z", "x",
     "<p style=\"background:url( a b )\">z"},
    {"style_empty_goes", "<p style=\"/* */\" class=a>z", "x", "<p style class=a>z"},
    {"style_unquoted", "<p style=color:red;>z", "x", "<p style=color:red>z"},
    {"style_reference_stays", "<p style=\"color:&quot;red\">z", "x",
     "<p style=color:&quot;red>z"},
    {"style_before_slash", "<img style=\"border: 0\" src=a />", "x",
     "<img style=border:0 src=a>"},
    // Nothing is done in SVG, MathML, PRE, NOSCRIPT, after PLAINTEXT, in includes.
    {"svg_untouched", "<svg><a href=\"\"/><circle r=\"1\"/></svg><a href=\"\">x</a>", "x",
     "<svg><a href=\"\"/><circle r=\"1\"/></svg><a href>x</a>"},
    {"svg_self_closed", "<svg/><br/>", "x", "<svg/><br>"},
    {"svg_value_with_slash_opens", "<svg a=b/><br/></svg><br/>", "x",
     "<svg a=b/><br/></svg><br>"},
    {"math_untouched", "<math><mi x=\"\"/></math><br/>", "x", "<math><mi x=\"\"/></math><br>"},
    {"pre_untouched", "<pre><input disabled=\"disabled\"/></pre><br/>", "x",
     "<pre><input disabled=\"disabled\"/></pre><br>"},
    {"noscript_untouched", "<noscript><img src=\"a\"/></noscript><br/>", "x",
     "<noscript><img src=\"a\"/></noscript><br>"},
    {"plaintext_stops", "<plaintext><br/>", "x", "<plaintext><br/>"},
    {"include_untouched", "<!--#include virtual=\"a.html\" --><br/>", "x",
     "<!--#include virtual=a.html --><br>"},
};

// ---------------------------------------------------------------------------
// Optional start and end tags (x): each rule where its tag goes and where
// it must stay.
inline constexpr Case kOptionalTagCases[] = {
    // Closing LI and P: d's rules, also with x alone; a dropped end still ends its element.
    {"li_before_li", "<ul><li>a</li><li>b</li></ul>", "x", "<ul><li>a<li>b</ul>"},
    {"li_before_comment", "<ul><li>a</li><!--c--><li>b</li></ul>", "x", "<ul><li>a</li><!--c--><li>b</ul>"},
    {"li_comment_removed", "<ul><li>a</li><!--c--><li>b</li></ul>", "cx", "<ul><li>a<li>b</ul>"},
    // A "</li>" that closes nothing lets the one before it go: it closes that item itself.
    {"li_end_twice", "<ul><li>a</li>\n</li>\n</ul>", "x", "<ul><li>a</ul>"},
    {"li_end_twice_before_text", "<ul><li>a</li></li>b</ul>", "x", "<ul><li>a</li></li>b</ul>"},
    {"li_end_twice_nested", "<li><div><li>a</li></li>b", "x", "<li><div><li>a</li></li>b"},
    {"li_end_twice_d", "<ul><li>a</li></li>b</ul>", "d", "<ul><li>a</li></li>b</ul>"},
    {"li_p_inside", "<li><p>x</p></li><li>y", "x", "<li><p>x<li>y"},
    // The common shapes of lists and paragraphs beside the less common: an
    // item in an item of a DT closes the first, and the DT's end still goes.
    {"li_in_item_in_dt", "<dl><dt><li>a<li>b</li>x</dt><dd>y</dl>", "x", "<dl><dt><li>a<li>b</li>x<dd>y</dl>"},
    {"li_p_inside_twice", "<ul><li><p>a</p></li><li><p>b</p>c</li></ul>", "x", "<ul><li><p>a<li><p>b</p>c</ul>"},
    {"li_list_end_in_item", "<ol><li>a<ol><li>b</ol></li><li>c</ol>", "x", "<ol><li>a<ol><li>b</ol><li>c</ol>"},
    // A "<li>" stops at a special element open in the item and opens the new
    // item inside it; blanks after the end would reopen a formatting element
    // outside the item; a "</p>" out of scope makes a P: the ends stay.
    {"li_list_inside", "<ul><li><dl><dt>x</li><li>y</ul>", "x", "<ul><li><dl><dt>x</li><li>y</ul>"},
    {"li_div_inside", "<ul><li><div>x</li><li>y</ul>", "x", "<ul><li><div>x<li>y</ul>"},
    {"li_list_inside_d", "<ul><li><dl><dt>x</li><li>y</ul>", "d", "<ul><li><dl><dt>x<li>y</ul>"},
    {"li_formatting_open", "<ul><li><b>a</li>\n<li>b</ul>", "x", "<ul><li><b>a</li> <li>b</ul>"},
    {"li_formatting_to_reopen", "<ul><li><p><b>a</p></li>\n<li>b</ul>", "x", "<ul><li><p><b>a</p></li> <li>b</ul>"},
    {"li_formatting_closed", "<ul><li><b>a</b></li>\n<li>b</ul>", "x", "<ul><li><b>a</b> <li>b</ul>"},
    {"p_formatting_open", "<ul><li><p><b>x</p>\n<li>y</ul>", "x", "<ul><li><p><b>x</p><li>y</ul>"},
    {"p_inline_open", "<p><span>x</p><div>y</div>", "x", "<p><span>x<div>y</div>"},
    {"p_in_object", "<p><object>x</p><div>y</div>", "x", "<p><object>x</p><div>y</div>"},
    {"p_in_button", "<p><button>x</p><div>y</div>", "x", "<p><button>x</p><div>y</div>"},
    // An end tag ends a waiting P or LI only where its own element is open
    // around it; a closing FORM takes out the form alone, and after the
    // body's end what follows goes into the innermost open element.
    {"li_before_stray_list_end", "<p>a<li>b</li></ul>c", "x", "<p>a<li>b</li></ul>c"},
    {"li_before_list_end", "<ul><li><dl><dt>b</li></ul>c", "x", "<ul><li><dl><dt>b</li></ul>c"},
    {"p_before_div_end", "<div><p>x</p></div>y", "x", "<div><p>x</div>y"},
    {"p_before_form_in_form", "<form><div><p>x</p><form>y", "x", "<form><div><p>x</p><form>y"},
    {"p_before_form_end", "<form><p>x</p></form>y", "x", "<form><p>x</p></form>y"},
    {"p_before_body_end", "<body><p>x</p></body><script>f()</script>", "x", "<p>x</p></body><script>f()</script>"},
    {"p_before_body_end_d", "<body><p>x</p></body><script>f()</script>", "d", "<body><p>x</body><script>f()</script>"},
    {"p_before_inline_end", "<a><p>a</p></a>", "x", "<a><p>a</p></a>"},
    {"p_before_text", "<div><p>a</p>b</div>", "x", "<div><p>a</p>b</div>"},
    // DT and DD.
    {"dt_before_dd", "<dl><dt>a</dt><dd>b</dd></dl>", "x", "<dl><dt>a<dd>b</dl>"},
    {"dt_before_dl_end", "<dl><dt>a</dt></dl>", "x", "<dl><dt>a</dt></dl>"},
    {"dd_before_dt", "<dl><dd>a</dd><dt>b</dt><dd>c</dd></dl>", "x", "<dl><dd>a<dt>b<dd>c</dl>"},
    {"dd_before_text", "<dl><dd>a</dd>b</dl>", "x", "<dl><dd>a</dd>b</dl>"},
    {"dd_in_div", "<dl><div><dd>a</dd></div></dl>", "x", "<dl><div><dd>a</div></dl>"},
    // Ruby annotations.
    {"rt_rp", "<ruby>a<rp>(</rp><rt>b</rt><rp>)</rp></ruby>", "x", "<ruby>a<rp>(<rt>b<rp>)</ruby>"},
    {"rt_before_text", "<ruby>a<rt>b</rt>c</ruby>", "x", "<ruby>a<rt>b</rt>c</ruby>"},
    // Options and their groups: in a select or a datalist only.
    {"option_optgroup", "<select><optgroup label=a><option>1</option></optgroup><optgroup label=b><option>2</option><option>3</option></optgroup></select>", "x", "<select><optgroup label=a><option>1<optgroup label=b><option>2<option>3</select>"},
    {"option_before_text", "<select><option>1</option> </select>", "x", "<select><option>1</select>"},
    {"option_in_datalist", "<datalist><option>1</option><option>2</option></datalist>", "x", "<datalist><option>1<option>2</datalist>"},
    {"option_outside_select", "<div><option>1</option><option>2</option></div>", "x", "<div><option>1</option><option>2</option></div>"},
    // Tables: captions, column groups, sections, rows and cells.
    {"caption_before_row", "<table><caption>c</caption><tr><td>x</td></tr></table>", "x", "<table><caption>c<tr><td>x</table>"},
    {"caption_before_text", "<table><caption>c</caption>x<tr><td>y</td></tr></table>", "x", "<table><caption>c</caption>x<tr><td>y</table>"},
    {"colgroup_twice", "<table><colgroup><col></colgroup><colgroup><col></colgroup><tr><td>x</td></tr></table>", "x", "<table><col><colgroup><col><tr><td>x</table>"},
    {"colgroup_attributes", "<table><colgroup span=2></colgroup><tr><td>x</td></tr></table>", "x", "<table><colgroup span=2><tr><td>x</table>"},
    {"colgroup_before_comment", "<table><colgroup><col></colgroup><!--c--><tr><td>x</td></tr></table>", "x", "<table><col></colgroup><!--c--><tr><td>x</table>"},
    {"sections", "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>a</td></tr></tbody><tfoot><tr><td>f</td></tr></tfoot></table>", "x", "<table><thead><tr><th>h<tbody><tr><td>a<tfoot><tr><td>f</table>"},
    {"tbody_after_tbody", "<table><tbody><tr><td>a</td></tr></tbody><tbody><tr><td>b</td></tr></tbody></table>", "x", "<table><tr><td>a<tbody><tr><td>b</table>"},
    {"tbody_after_kept_tfoot", "<table><tfoot><tr><td>f</td></tr></tfoot><tbody><tr><td>a</td></tr></tbody></table>", "x", "<table><tfoot><tr><td>f</tfoot><tbody><tr><td>a</table>"},
    {"tbody_before_comment", "<table><tbody><!--c--><tr><td>a</td></tr></tbody></table>", "x", "<table><tbody><!--c--><tr><td>a</table>"},
    {"tbody_attributes", "<table><tbody class=b><tr><td>a</td></tr></tbody></table>", "x", "<table><tbody class=b><tr><td>a</table>"},
    {"rows_and_cells", "<table><tr><td>a</td><th>b</th></tr><tr><td>c</td></tr></table>", "x", "<table><tr><td>a<th>b<tr><td>c</table>"},
    {"cell_holds_open_block", "<table><tr><td><div>a</td><td>b</tr></table>", "x", "<table><tr><td><div>a<td>b</table>"},
    {"cell_before_text", "<table><tr><td>a</td>b</tr></table>", "x", "<table><tr><td>a</td>b</table>"},
    {"cells_on_lines", "<table>\n<tr>\n<td>a</td>\n<td>b</td>\n</tr>\n</table>\n", "x", "<table><tr><td>a<td>b</table>"},
    {"nested_table", "<table><tr><td><table><tr><td>a</td></tr></table></td></tr></table>", "x", "<table><tr><td><table><tr><td>a</table></table>"},
    {"cell_outside_table", "<div><td>a</td><td>b</td></div>", "x", "<div><td>a</td><td>b</td></div>"},
    // HTML, HEAD and BODY, start and end.
    {"document", "<!DOCTYPE html><html><head><title>t</title></head><body><p>a</p></body></html>", "x", "<!DOCTYPE html><title>t</title><p>a</p></body>"},
    {"document_comments", "<html><!--a--><head></head><!--b--><body><!--c--></body><!--d--></html><!--e-->", "x", "<html><!--a--></head><!--b--><body><!--c--></body><!--d--></html><!--e-->"},
    {"html_attributes", "<html lang=en><head><title>t</title></head><body class=a>x</body></html>", "x", "<html lang=en><title>t</title><body class=a>x"},
    {"head_before_text", "<head>x", "x", "<head>x"},
    {"body_before_script", "<head></head><body><script>f()</script></body>", "x", "<body><script>f()</script>"},
    {"body_before_meta", "<body><meta charset=utf-8>x", "x", "<body><meta charset=utf-8>x"},
    {"body_before_blank", "<body> x</body>", "x", "<body> x"},
    {"head_end_before_noscript", "<head><title>t</title></head><noscript>n</noscript>", "x", "<title>t</title></head><noscript>n</noscript>"},
    // Where nothing is left out.
    // What belongs in a head goes back into it after its end, and a comment after that then
    // goes elsewhere; start tags of an element begun already do nothing, but a HEAD after the
    // body's end takes the page back into the body.
    {"head_end_before_script", "<head><title>t</title></head><script>f()</script><!--c--><p>x", "x",
     "<title>t</title></head><script>f()</script><!--c--><p>x"},
    {"repeated_head_and_html", "<html><head></head><body><head><p>x</p></body><html></html>", "x",
     "<p>x</p></body>"},
    {"repeated_head_opens_line", "<body><p>x</p><b>a</b>\n<head>y", "x", "<p>x</p><b>a</b>y"},
    {"repeated_head_after_waiting_p", "<body><p>x</p><head><p>y", "x", "<p>x<p>y"},
    {"repeated_html_after_waiting_row", "<table><tr><td>a</td></tr><html><tr><td>b", "x", "<table><tr><td>a</tr><html><tr><td>b"},
    {"repeated_head_after_text", "<body><p>a<head>\nb", "x", "<p>a<head>b"},
    {"repeated_head_in_column_group", "<table><tr><col><head><!--c-->", "x", "<table><tr><col><head><!--c-->"},
    // Before the body is open, "</html>" opens it: the META after it goes
    // into the body, not the head.
    {"html_end_before_body", "<head></head></html><meta charset=utf-8>x", "x",
     "</html><meta charset=utf-8>x"},
    {"html_before_ignored_end", "<html></h1><!--c-->x", "x", "<html></h1><!--c-->x"},
    {"html_end_before_ignored_end", "</head></html></tr><!--c-->x", "x", "</head></html></tr><!--c-->x"},
    {"td_before_ignored_end", "<table><tr><td>a</td></ul><td>b</table>", "x", "<table><tr><td>a</td></ul><td>b</table>"},
    {"html_before_head_end", "<html></head>x", "x", "</head>x"},
    {"head_after_body_end", "<body><p>x</p></body><head><!--c-->y", "x", "<p>x</p></body><head><!--c-->y"},
    {"svg_keeps", "<svg><g></g></svg><table><tr><td>a</td></tr></table>", "x", "<svg><g></g></svg><table><tr><td>a</table>"},
    {"inside_svg", "<svg><foreignObject><table><tr><td>a</td></tr></table></foreignObject></svg>", "x", "<svg><foreignObject><table><tr><td>a</td></tr></table></foreignObject></svg>"},
    {"inside_math", "<math><mtext><dl><dt>a</dt><dd>b</dd></dl></mtext></math>", "x", "<math><mtext><dl><dt>a</dt><dd>b</dd></dl></mtext></math>"},
    {"inside_pre", "<pre><table><tr><td>a</td></tr></table></pre>", "x", "<pre><table><tr><td>a</td></tr></table></pre>"},
    {"inside_template", "<template><tr><td>a</td></tr></template>", "x", "<template><tr><td>a</td></tr></template>"},
    {"inside_noscript", "<noscript><table><tr><td>a</td></tr></table></noscript>", "x", "<noscript><table><tr><td>a</td></tr></table></noscript>"},
    // Tags written otherwise.
    {"end_tag_with_blank", "<table><tr><td>a</td ><td>b</td></tr></table>", "x", "<table><tr><td>a</td ><td>b</table>"},
    {"capitals", "<TABLE><TR><TD>a</TD></TR></TABLE>", "x", "<TABLE><TR><TD>a</TABLE>"},
    {"capitalized_output", "<table><tr><td>a</td></tr></table>", "tx", "<TABLE><TR><TD>a</TABLE>"},
    {"without_x", "<html><head></head><body><table><tr><td>a</td></tr></table></body></html>", "", "<html><head></head><body><table><tr><td>a</td></tr></table></body></html>"},
};

// ---------------------------------------------------------------------------
// Every row of every table, for checks that hold for all of them.
struct Row {
  std::string_view table, name, input, options;
};

inline std::vector<Row> allRows() {
  std::vector<Row> rows;
  auto add = [&rows](std::string_view table, const auto& cases) {
    for (const auto& row : cases) {
      rows.push_back({table, row.name, row.input, row.options});
    }
  };
  add("whitespace", kWhitespaceCases);
  add("lines", kLineCases);
  add("gaps", kGapCases);
  add("tags", kTagCases);
  add("attributes", kAttributeCases);
  add("comments", kCommentCases);
  add("script", kScriptCases);
  add("script_fixtures", kScriptFixtureCases);
  add("pass", kPassCases);
  add("start_tags", kStartTagCases);
  add("optional_tags", kOptionalTagCases);
  return rows;
}

}  // namespace vokra::tests
