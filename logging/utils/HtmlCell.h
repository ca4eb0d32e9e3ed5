// A logged text as the content of one cell of the HTML page: its mark-up renders (<b>,
// colours, <br> ...), but cannot reach past the cell.
#pragma once

#include <string>
#include <string_view>

namespace didu {

// Appends AMarkup to ATarget so that the browser's parser, once it has read it, is back in
// the data state inside the same cell, whatever AMarkup holds; the cell's own closing tags
// then close everything AMarkup opened. A tag of AMarkup is kept as it is when it ends
// within AMarkup and names an element that stays in its cell. Every other "<" that would
// open mark-up is written as "&lt;":
// - that of "<!" (comments, <!DOCTYPE, CDATA), "<?", "</" without a name, and a "<" that
//   ends the text;
// - the whole tag of an element that acts on the document from the body (meta, base, link,
//   body ...), whose content is raw text or never ends (script, style, textarea, title,
//   plaintext ...) or is hidden (template, select), that belongs to a table's structure
//   (table, tr, td ...) or that embeds a document (iframe, object ...): the tag shows as
//   its text;
// - a tag that AMarkup leaves unclosed, and everything after it, which shows as text.
// Line breaks (CR LF, CR, LF) become ALineBreak, inside a tag a blank each.
void AppendCellMarkup(std::string_view AMarkup, std::string_view ALineBreak, std::string& ATarget);

}  // namespace didu
