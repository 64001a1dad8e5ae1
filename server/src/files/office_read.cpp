// Readers of ZIP archives and of the XML inside Office documents. Everything here takes untrusted uploads:
// no recursion over the input's nesting, no allocation sized by a number the file states without a cap.
#include <zlib.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "files/office.h"

namespace vesk {
namespace {

// Little-endian, as ZIP stores its numbers. Neither reader checks bounds: the caller must know
// that two (get16) or four (get32) bytes exist at `at`.
uint16_t get16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t get32(std::string_view b, size_t at) { return get16(b, at) | (static_cast<uint32_t>(get16(b, at + 2)) << 16); }

// Inflates at most `size` bytes; a stream that produces more than its header declared is refused.
std::string inflate_exact(std::string_view packed, size_t size) {
  // Negative window bits select raw deflate: ZIP entries carry no zlib header, and inflate would
  // reject them if it expected one.
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) throw DocumentError("The archive cannot be unpacked");
  // Allocates the declared size up front, so the caller must have held `size` against its budget
  // first, as ZipArchive::read does.
  std::string out(size, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // One call has to finish the stream, because the buffer is exactly the declared size. A longer
  // stream runs out of room and does not reach Z_STREAM_END; a shorter one ends but fails the
  // comparison with `size`.
  int rc = inflate(&zs, Z_FINISH);
  size_t produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != size) throw DocumentError("The archive is damaged");
  return out;
}

// "w:p" and "p" both give "p". Prefixes are the file's choice, so elements are matched by local
// name and the namespace is not looked at.
std::string local_name(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool is(const pugi::xml_node& n, const char* local) {
  return n.type() == pugi::node_element && local_name(n.name()) == local;
}

// An attribute without a prefix, by name.
const char* attr(const pugi::xml_node& n, const char* name) {
  for (auto a = n.first_attribute(); a; a = a.next_attribute())
    if (std::strcmp(a.name(), name) == 0) return a.value();
  // Null means absent, which differs from an empty value; callers test it before strcmp or before
  // building a string.
  return nullptr;
}

// The relationship id of an element ("r:id"; the prefix is the file's choice). A plain "id" is something else.
const char* relationship_id(const pugi::xml_node& n) {
  for (auto a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* colon = std::strchr(a.name(), ':');
    if (colon && std::strcmp(colon + 1, "id") == 0) return a.value();
  }
  return nullptr;
}

// Pre-order walk without recursion: `enter` returns whether to visit the children; `leave` runs after them.
template <typename Enter, typename Leave>
void walk(const pugi::xml_node& root, Enter enter, Leave leave) {
  pugi::xml_node n = root.first_child();
  while (n) {
    // `leave` also runs for a node whose children were refused or that has none, so each entered
    // node is left exactly once. Callers that push in `enter` and pop in `leave` depend on that.
    if (enter(n) && n.first_child()) {
      n = n.first_child();
      continue;
    }
    leave(n);
    // Climbs until an ancestor has a next sibling, leaving each parent on the way. Reaching the
    // root ends the walk; the root itself is neither entered nor left.
    while (!n.next_sibling()) {
      n = n.parent();
      if (!n || n == root) return;
      leave(n);
    }
    n = n.next_sibling();
  }
}

pugi::xml_document parse_xml(const std::string& text, const char* what) {
  // By default pugixml drops text made only of whitespace. The extra flag keeps it where it is an
  // element's sole content, so a run holding one space still separates its neighbours' words.
  pugi::xml_document doc;
  // Entities beyond the predefined five are never expanded: pugixml has no DTD processing.
  auto result = doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!result) throw DocumentError(std::string("The ") + what + " is not well-formed XML");
  return doc;
}

std::string need(ZipArchive& zip, const std::string& name, const char* what) {
  auto data = zip.read(name);
  if (!data) throw DocumentError(std::string("Not ") + what + " (" + name + " is missing)");
  return *data;
}

// "xl/" + "worksheets/sheet1.xml", "/xl/x.xml", "../x.xml": the archive path a relationship target names.
std::string resolve_target(const std::string& base_dir, const std::string& target) {
  std::string joined = !target.empty() && target[0] == '/' ? target.substr(1) : base_dir + target;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    std::string seg = joined.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg == "..") {
      // A ".." at the top has nothing to remove and is ignored, so the path stays inside the
      // archive. With base "xl/", "../docProps/a.xml" becomes "docProps/a.xml".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::map<std::string, std::string> relationships(ZipArchive& zip, const std::string& rels_name, const std::string& base_dir) {
  std::map<std::string, std::string> targets;
  auto data = zip.read(rels_name);
  // A missing list is not an error: the map stays empty and each lookup by id then finds nothing.
  if (!data) return targets;
  auto doc = parse_xml(*data, "relationship list");
  walk(doc, [&](const pugi::xml_node& n) {
    if (is(n, "Relationship")) {
      const char *id = attr(n, "Id"), *target = attr(n, "Target"), *mode = attr(n, "TargetMode");
      // External targets are addresses outside the archive, so they get no entry. For a repeated
      // Id the last one wins.
      if (id && target && !(mode && std::strcmp(mode, "External") == 0)) targets[id] = resolve_target(base_dir, target);
      return false;
    }
    return true;
  }, [](const pugi::xml_node&) {});
  return targets;
}

// "AB12" -> column index 27 (zero-based); nothing when the letters go past the format's last column.
std::optional<size_t> column_of(const char* ref) {
  size_t idx = 0, letters = 0;
  for (; ref && *ref >= 'A' && *ref <= 'Z'; ++ref) {
    // Base 26 with digits 1 to 26, there being no zero digit: "AB" is 1*26+2 = 28, less one gives
    // 27. "XFD" reaches exactly 16384 and passes; "XFE" is 16385 and is refused. The check inside
    // the loop also keeps a long run of letters from overflowing.
    idx = idx * 26 + static_cast<size_t>(*ref - 'A' + 1);
    if (++letters > 3 || idx > kXlsxMaxColumns) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  return idx - 1;
}

// Text of the <t> elements below `node`, leaving out phonetic runs.
std::string texts_below(const pugi::xml_node& node) {
  std::string out;
  walk(node, [&](const pugi::xml_node& n) {
    // Phonetic runs hold the reading of the text beside them, also in <t> elements; walking into
    // them would repeat the words in another script.
    if (is(n, "rPh")) return false;
    if (is(n, "t")) {
      out += n.text().get();
      return false;
    }
    return true;
  }, [](const pugi::xml_node&) {});
  return out;
}

}  // namespace

// Indexes the archive from its central directory without inflating anything. Every offset and
// length is checked against the buffer here, so read() can slice `bytes_` without checking again.
ZipArchive::ZipArchive(std::string_view b, size_t budget) : bytes_(b), budget_(budget), limit_(budget) {
  if (b.size() < 22) throw DocumentError("Not a ZIP archive");
  size_t eocd = std::string::npos;
  // Searches backwards, since a comment of variable length may follow the end record. Starting 22
  // bytes before the end, the record's fixed length, keeps the field reads below within the
  // buffer.
  for (size_t i = b.size() - 22 + 1; i-- > 0 && b.size() - i < 65557;)
    if (get32(b, i) == 0x06054b50) {
      eocd = i;
      break;
    }
  if (eocd == std::string::npos) throw DocumentError("Not a ZIP archive");
  size_t count = get16(b, eocd + 10), pos = get32(b, eocd + 16);
  for (size_t n = 0; n < count; ++n) {
    // The count is only the file's claim; each round proves that a full 46-byte header is there
    // before reading its fields.
    if (pos + 46 > b.size() || get32(b, pos) != 0x02014b50) throw DocumentError("The archive's directory is damaged");
    Item item;
    item.method = get16(b, pos + 10);
    item.packed = get32(b, pos + 20);
    item.size = get32(b, pos + 24);
    size_t name_len = get16(b, pos + 28), extra_len = get16(b, pos + 30), comment_len = get16(b, pos + 32);
    size_t local = get32(b, pos + 42);
    if (pos + 46 + name_len > b.size()) throw DocumentError("The archive's directory is damaged");
    std::string name(b.substr(pos + 46, name_len));
    pos += 46 + name_len + extra_len + comment_len;
    if (local + 30 > b.size() || get32(b, local) != 0x04034b50) throw DocumentError("The archive's directory is damaged");
    // Name and extra lengths are read again from the local header, because its extra field may
    // differ in length from the directory's; using the directory's lengths could start the data at
    // the wrong byte.
    item.data_at = local + 30 + get16(b, local + 26) + get16(b, local + 28);
    // The order matters: once `data_at` is known to be within the buffer, the subtraction cannot
    // wrap around.
    if (item.data_at > b.size() || item.packed > b.size() - item.data_at) throw DocumentError("The archive is truncated");
    // For a repeated name the first entry counts and is listed once, so names() and read() agree
    // on what exists.
    if (items_.emplace(name, item).second) order_.push_back(std::move(name));
  }
}

std::optional<std::string> ZipArchive::read(const std::string& name) {
  auto it = items_.find(name);
  if (it == items_.end()) return std::nullopt;
  const Item& item = it->second;
  // Compares the declared size with what is left, before any memory is taken. Both branches below
  // insist on exactly that size, so a false declaration fails instead of slipping past the budget.
  if (item.size > budget_)
    throw DocumentError("The document expands to more than " + std::to_string(limit_ >> 20) + " MB");
  std::string_view packed = bytes_.substr(item.data_at, item.packed);
  std::string data;
  if (item.method == 0) {
    if (item.packed != item.size) throw DocumentError("The archive is damaged");
    data = std::string(packed);
  } else if (item.method == 8) {
    data = inflate_exact(packed, item.size);
  } else {
    throw DocumentError("The archive uses an unsupported compression method");
  }
  // Cannot go below zero, as the size was checked above. Reading the same entry twice is charged
  // twice.
  budget_ -= data.size();
  return data;
}

std::optional<std::vector<ZipEntry>> zip_read(const std::string& bytes) {
  try {
    ZipArchive zip(bytes, 256u << 20);
    std::vector<ZipEntry> out;
    // The dereference holds because names() lists only indexed entries. One broken entry makes the
    // whole result nothing, not a partial list.
    for (const auto& name : zip.names()) out.push_back({name, *zip.read(name)});
    return out;
  } catch (const DocumentError&) {
    return std::nullopt;
  }
}

// Resolves each sheet through the workbook's relationships, then walks its XML once, filling rows
// as cells arrive. Shared strings are loaded first because cells refer to them by position.
std::vector<Sheet> xlsx_sheets(const std::string& bytes) {
  ZipArchive zip(bytes);
  auto workbook = parse_xml(need(zip, "xl/workbook.xml", "a workbook"), "workbook");
  auto targets = relationships(zip, "xl/_rels/workbook.xml.rels", "xl/");
  std::vector<std::string> shared;
  // The table is optional; without it, cells that point into it come out empty.
  if (auto ss = zip.read("xl/sharedStrings.xml")) {
    auto doc = parse_xml(*ss, "shared string table");
    walk(doc, [&](const pugi::xml_node& n) {
      if (is(n, "si")) {
        // Empty strings are kept too: leaving one out would shift every later index.
        shared.push_back(texts_below(n));
        return false;
      }
      return true;
    }, [](const pugi::xml_node&) {});
  }
  std::vector<std::pair<std::string, std::string>> listed;  // name, target
  walk(workbook, [&](const pugi::xml_node& n) {
    if (is(n, "sheet")) {
      const char *name = attr(n, "name"), *rid = relationship_id(n);
      // A sheet whose relationship does not resolve keeps its place with an empty target and is
      // returned below without rows.
      if (name && rid) listed.emplace_back(name, targets.count(rid) ? targets[rid] : "");
      return false;
    }
    return true;
  }, [](const pugi::xml_node&) {});
  if (listed.empty()) throw DocumentError("The workbook has no sheets");

  // Shared by all sheets, not renewed for each: what one sheet uses is gone for the next.
  size_t cells_left = kXlsxCellBudget;
  std::vector<Sheet> sheets;
  for (const auto& [name, target] : listed) {
    Sheet sheet{name, {}, false};
    auto data = target.empty() ? std::nullopt : zip.read(target);
    if (data) {
      auto ws = parse_xml(*data, "worksheet");
      std::vector<std::string>* row = nullptr;
      walk(ws, [&](const pugi::xml_node& n) {
        // The walk has no early exit, so after truncation each further node is refused, which
        // skips its children.
        if (sheet.truncated) return false;
        if (is(n, "row")) {
          if (cells_left == 0) {
            sheet.truncated = true;
            return false;
          }
          sheet.rows.emplace_back();
          // Valid only until the next row is appended, which may move the rows; it is reset when
          // the row element is left.
          row = &sheet.rows.back();
          return true;
        }
        if (is(n, "c") && row) {
          const char* ref = attr(n, "r");
          // A cell without a reference follows the last one: in a row that already holds three
          // cells it lands at index 3.
          std::optional<size_t> col = ref ? column_of(ref) : std::optional<size_t>(row->size());
          if (!col || *col >= kXlsxMaxColumns) return false;  // past the last column the format has
          std::string type = attr(n, "t") ? attr(n, "t") : "n", value;
          if (type == "inlineStr") {
            for (auto c = n.first_child(); c; c = c.next_sibling())
              if (is(c, "is")) value = texts_below(c);
          } else {
            // Numbers and formula results keep the text stored in <v>; number formats are not
            // applied, and the formula itself is not read.
            for (auto c = n.first_child(); c; c = c.next_sibling())
              if (is(c, "v")) value = c.text().get();
            if (type == "s") {
              char* end = nullptr;
              unsigned long idx = std::strtoul(value.c_str(), &end, 10);
              // The whole value must be a number within the table; anything else gives an empty
              // cell, not an error.
              value = !value.empty() && *end == '\0' && idx < shared.size() ? shared[idx] : "";
            } else if (type == "b") {
              value = value == "1" ? "TRUE" : "FALSE";
            }
          }
          if (*col >= row->size()) {
            // Skipped columns are padded and charged. With two cells present, "F3" has index 5, so
            // the row grows by 4: three empty cells and its own. Without the charge, rows with one
            // far-right cell each would cost memory out of proportion to the file.
            size_t grow = *col + 1 - row->size();
            if (grow > cells_left) {
              // The cell that does not fit is dropped while the row keeps what it has. The
              // remaining budget is not cleared, so a later sheet may still use it.
              sheet.truncated = true;
              return false;
            }
            cells_left -= grow;
            row->resize(*col + 1);
          }
          (*row)[*col] = std::move(value);
          return false;
        }
        return true;
      }, [&](const pugi::xml_node& n) {
        if (is(n, "row")) row = nullptr;
      });
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::optional<std::vector<Sheet>> xlsx_read(const std::string& bytes) {
  try {
    return xlsx_sheets(bytes);
  } catch (const DocumentError&) {
    return std::nullopt;
  }
}

// One walk fills `out`. Elements outside tables go straight to their block; inside a table, a
// paragraph is gathered apart and added to the current cell when it closes.
std::vector<DocBlock> docx_blocks(const std::string& bytes) {
  ZipArchive zip(bytes);
  auto doc = parse_xml(need(zip, "word/document.xml", "a Word document"), "document");
  std::vector<DocBlock> out;
  // Paragraphs being read (text boxes nest paragraphs inside paragraphs): one outside tables has its place in
  // `out` from its start, so it comes before those nested in it; one inside a table is read apart, for its cell.
  struct Open {
    DocBlock apart;
    // An index, not a pointer, because `out` can reallocate while the paragraph is open. npos
    // marks a paragraph inside a table.
    size_t at = std::string::npos;
  };
  std::vector<Open> open;
  int tables = 0;              // tables open around the walk; only the outermost one keeps rows and cells
  size_t table_at = 0;         // that outermost table's place in `out`, while open
  auto table = [&]() -> DocBlock& { return out[table_at]; };
  auto cell = [&]() -> std::string* {
    // Null while no table is open, or before its first row and cell exist; text found there has no
    // cell to go to and is dropped.
    if (tables == 0 || table().rows.empty() || table().rows.back().empty()) return nullptr;
    return &table().rows.back().back();
  };
  walk(doc, [&](const pugi::xml_node& n) {
    if (n.type() != pugi::node_element) return false;
    std::string name = local_name(n.name());
    if (name == "tbl") {
      if (++tables == 1) {
        table_at = out.size();
        out.emplace_back();
        out.back().table = true;
      }
      return true;
    }
    // Only the outermost table adds rows and cells. At depth two these elements are just walked
    // through, so an inner table's paragraphs end up in the outer cell.
    if (tables == 1 && name == "tr") {
      table().rows.emplace_back();
      return true;
    }
    if (tables == 1 && name == "tc") {
      if (!table().rows.empty()) table().rows.back().emplace_back();
      return true;
    }
    if (tables == 1 && name == "tblHeader") {
      // Only leading rows head a table; "false" and "0" switch the mark off.
      const char* val = nullptr;
      for (auto a = n.first_attribute(); a; a = a.next_attribute())
        if (local_name(a.name()) == "val") val = a.value();
      bool on = !val || (std::strcmp(val, "false") != 0 && std::strcmp(val, "0") != 0 && std::strcmp(val, "off") != 0);
      // True only if every earlier row is a heading and this one is not yet counted. Marks on rows
      // 1, 2 and 4 give 2: at row 4, 2 + 1 is not 4.
      if (on && table().header_rows + 1 == table().rows.size()) table().header_rows = table().rows.size();
      return false;
    }
    if (name == "p") {
      open.emplace_back();
      if (tables == 0) {
        open.back().at = out.size();
        out.emplace_back();
      }
      return true;
    }
    // Outside a paragraph there is nothing to add text to, but the element may contain paragraphs,
    // so its children are visited.
    if (open.empty()) return true;
    // The innermost open paragraph gets the text. The reference stays good because nothing below
    // adds to `open` or `out`.
    DocBlock& p = open.back().at == std::string::npos ? open.back().apart : out[open.back().at];
    if (name == "t" || name == "delText") {
      // Text marked as deleted by change tracking is left out.
      if (name == "t") p.text += n.text().get();
      return false;
    }
    if (name == "tab") p.text += '\t';
    else if (name == "br" || name == "cr") p.text += '\n';
    else if (name == "pStyle") {
      for (auto a = n.first_attribute(); a; a = a.next_attribute())
        if (local_name(a.name()) == "val") p.style = a.value();
    }
    return true;
  }, [&](const pugi::xml_node& n) {
    if (n.type() != pugi::node_element) return;
    std::string name = local_name(n.name());
    if (name == "p" && !open.empty()) {
      Open p = std::move(open.back());
      open.pop_back();
      if (p.at != std::string::npos) return;
      // Empty paragraphs add no line: "a", "" and "b" make "a\nb". A paragraph nested in another
      // closes first, so its text comes before the outer one's.
      if (std::string* c = cell(); c && !p.apart.text.empty()) *c += (c->empty() ? "" : "\n") + p.apart.text;
    } else if (name == "tbl" && tables > 0) {
      --tables;
    }
  });
  return out;
}

namespace {

// Text as HTML, its line breaks kept.
std::string html_lines(const std::string& text) {
  // Escaping comes first, or the inserted <br> tags would be escaped as well. The search resumes 4
  // characters on, past the tag just written.
  std::string out = xml_escape(text);
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 4)) out.replace(at, 1, "<br>");
  return out;
}

std::string table_html(const DocBlock& t) {
  std::string html = "<table>";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    bool head = r < t.header_rows;
    if (r == 0 && head) html += "<thead>";
    // Opens at the first row that is not a heading: row 0 without headings, row 1 with one. If
    // every row is a heading no body opens, which is why its closing tag is conditional.
    if (r == t.header_rows) html += "<tbody>";
    html += "<tr>";
    for (const auto& c : t.rows[r]) html += (head ? "<th>" : "<td>") + html_lines(c) + (head ? "</th>" : "</td>");
    html += "</tr>";
    if (head && r + 1 == t.header_rows) html += "</thead>";
  }
  if (t.header_rows < t.rows.size()) html += "</tbody>";
  return html + "</table>";
}

// "Heading2" -> 2; 0 for any other style.
int heading_level(const std::string& style) {
  if (style == "Title") return 1;
  // The length test comes before style[7] is read and turns away "Heading10". "Heading7" to
  // "Heading9" are held at 6, HTML's deepest level.
  if (style.rfind("Heading", 0) != 0 || style.size() != 8 || style[7] < '1' || style[7] > '9') return 0;
  return std::min(style[7] - '0', 6);
}

}  // namespace

std::optional<std::string> docx_to_html(const std::string& bytes) {
  std::vector<DocBlock> blocks;
  try {
    blocks = docx_blocks(bytes);
  } catch (const DocumentError&) {
    return std::nullopt;
  }
  std::string html;
  bool in_list = false;
  for (const auto& b : blocks) {
    // Neighbouring items share one list. Any other block closes it, even an empty paragraph that
    // writes nothing itself.
    bool item = !b.table && (b.style == "ListParagraph" || b.style == "ListBullet");
    if (item && !in_list) { html += "<ul>"; in_list = true; }
    if (!item && in_list) { html += "</ul>"; in_list = false; }
    std::string text = xml_escape(b.text);
    if (b.table) {
      if (!b.rows.empty()) html += table_html(b);
    } else if (int level = heading_level(b.style)) {
      std::string h = "h" + std::to_string(level);
      html += "<" + h + ">" + text + "</" + h + ">";
    } else if (item) {
      html += "<li>" + text + "</li>";
    } else if (!text.empty()) {
      html += "<p>" + text + "</p>";
    }
  }
  if (in_list) html += "</ul>";
  return html;
}

// Takes the order from the presentation's slide list, not from the file names in the archive, then
// gathers each slide's paragraphs shape by shape.
std::vector<Slide> pptx_read(const std::string& bytes) {
  ZipArchive zip(bytes);
  auto presentation = parse_xml(need(zip, "ppt/presentation.xml", "a presentation"), "presentation");
  auto targets = relationships(zip, "ppt/_rels/presentation.xml.rels", "ppt/");
  std::vector<std::string> order;
  walk(presentation, [&](const pugi::xml_node& n) {
    if (is(n, "sldId")) {
      if (const char* rid = relationship_id(n); rid && targets.count(rid)) order.push_back(targets[rid]);
      return false;
    }
    return true;
  }, [](const pugi::xml_node&) {});
  std::vector<Slide> slides;
  for (const auto& name : order) {
    Slide slide;
    auto data = zip.read(name);
    if (!data) {
      // A slide whose part is absent still gets an empty entry, so the numbers of the slides after
      // it do not move.
      slides.push_back(std::move(slide));
      continue;
    }
    auto doc = parse_xml(*data, "slide");
    std::vector<bool> titles;  // per open shape: whether it is the slide's title placeholder
    std::string para;
    walk(doc, [&](const pugi::xml_node& n) {
      // A shape starts as not a title; its placeholder element, which precedes the text in the
      // shape, may change that. The stack confines the answer to the innermost open shape.
      if (is(n, "sp")) titles.push_back(false);
      else if (is(n, "ph") && !titles.empty()) {
        const char* type = attr(n, "type");
        titles.back() = type && (std::strcmp(type, "title") == 0 || std::strcmp(type, "ctrTitle") == 0);
      } else if (is(n, "p")) {
        para.clear();
      } else if (is(n, "t")) {
        para += n.text().get();
        return false;
      } else if (is(n, "br")) {
        para += '\n';
      }
      return true;
    }, [&](const pugi::xml_node& n) {
      if (is(n, "sp") && !titles.empty()) {
        titles.pop_back();
      } else if (is(n, "p") && !para.empty()) {
        // Several title paragraphs are joined with a space into one title. Text outside any shape,
        // such as a table's, goes to the other paragraphs.
        if (!titles.empty() && titles.back()) slide.title += (slide.title.empty() ? "" : " ") + para;
        else slide.paragraphs.push_back(para);
        para.clear();
      }
    });
    slides.push_back(std::move(slide));
  }
  return slides;
}

std::vector<std::string> pptx_slides(const std::string& bytes) {
  std::vector<std::string> out;
  for (const auto& slide : pptx_read(bytes)) {
    // A slide without a title starts directly with its paragraphs, and one without text gives an
    // empty string, so the index still matches the slide's position.
    std::string text = slide.title.empty() ? "" : slide.title + "\n";
    for (const auto& p : slide.paragraphs) text += p + "\n";
    out.push_back(std::move(text));
  }
  return out;
}

std::optional<std::string> pptx_to_html(const std::string& bytes) {
  std::vector<Slide> slides;
  try {
    slides = pptx_read(bytes);
  } catch (const DocumentError&) {
    return std::nullopt;
  }
  // Numbered as the search cites them: the slide number is the page of its passages.
  std::string html;
  for (size_t i = 0; i < slides.size(); ++i) {
    if (i) html += "<hr>";
    html += "<section><h2>" + std::to_string(i + 1) + "." + (slides[i].title.empty() ? "" : " " + html_lines(slides[i].title)) +
            "</h2>";
    for (const auto& p : slides[i].paragraphs) html += "<p>" + html_lines(p) + "</p>";
    html += "</section>";
  }
  return html;
}

}  // namespace vesk
