#include "files/office.h"

#include <zlib.h>

#include <cstdint>
#include <map>
#include <regex>

namespace vesk {
namespace {

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t get32(const std::string& b, size_t at) {
  return get16(b, at) | (static_cast<uint32_t>(get16(b, at + 2)) << 16);
}

std::string deflate_raw(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::optional<std::string> inflate_raw(const std::string& data, size_t expected) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
  std::string out(expected, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&zs, Z_FINISH);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(zs.total_out);
  return out;
}

std::string xml_unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') { out += s[i]; continue; }
    size_t semi = s.find(';', i);
    if (semi == std::string::npos) { out += s[i]; continue; }
    std::string ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp") out += '&';
    else if (ent == "lt") out += '<';
    else if (ent == "gt") out += '>';
    else if (ent == "quot") out += '"';
    else if (ent == "apos") out += '\'';
    else if (!ent.empty() && ent[0] == '#') {
      unsigned long cp = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X') ? std::stoul(ent.substr(2), nullptr, 16)
                                                                              : std::stoul(ent.substr(1));
      if (cp < 0x80) out += static_cast<char>(cp);
      else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
      else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (cp >> 18)); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F));
      }
    } else { out += s.substr(i, semi - i + 1); }
    i = semi;
  }
  return out;
}

// Concatenated text of every <tag ...>text</tag> inside `xml`.
std::string inner_texts(const std::string& xml, const std::string& tag) {
  std::string out;
  std::regex re("<" + tag + "(?:\\s[^>]*)?>([^<]*)</" + tag + ">");
  for (std::sregex_iterator it(xml.begin(), xml.end(), re), end; it != end; ++it) out += xml_unescape((*it)[1]);
  return out;
}

const ZipEntry* find_entry(const std::vector<ZipEntry>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

std::string column_name(size_t index) {
  std::string name;
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

size_t column_index(const std::string& ref) {
  size_t idx = 0;
  for (char ch : ref) {
    if (ch < 'A' || ch > 'Z') break;
    idx = idx * 26 + static_cast<size_t>(ch - 'A' + 1);
  }
  return idx == 0 ? 0 : idx - 1;
}

}  // namespace

std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

std::string zip_write(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  const uint16_t dos_time = 0, dos_date = static_cast<uint16_t>(((2026 - 1980) << 9) | (1 << 5) | 1);
  for (const auto& e : entries) {
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::string packed = deflate_raw(e.data);
    bool store = packed.size() >= e.data.size();
    const std::string& body = store ? e.data : packed;
    uint32_t offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50); put16(out, 20); put16(out, 0x0800); put16(out, store ? 0 : 8);
    put16(out, dos_time); put16(out, dos_date); put32(out, crc);
    put32(out, static_cast<uint32_t>(body.size())); put32(out, static_cast<uint32_t>(e.data.size()));
    put16(out, static_cast<uint16_t>(e.name.size())); put16(out, 0);
    out += e.name;
    out += body;
    put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0x0800);
    put16(central, store ? 0 : 8); put16(central, dos_time); put16(central, dos_date); put32(central, crc);
    put32(central, static_cast<uint32_t>(body.size())); put32(central, static_cast<uint32_t>(e.data.size()));
    put16(central, static_cast<uint16_t>(e.name.size())); put16(central, 0); put16(central, 0); put16(central, 0);
    put16(central, 0); put32(central, 0); put32(central, offset);
    central += e.name;
  }
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
  put16(out, static_cast<uint16_t>(entries.size())); put16(out, static_cast<uint16_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size())); put32(out, cd_offset); put16(out, 0);
  return out;
}

std::optional<std::vector<ZipEntry>> zip_read(const std::string& b) {
  if (b.size() < 22) return std::nullopt;
  size_t eocd = std::string::npos;
  for (size_t i = b.size() - 22 + 1; i-- > 0 && b.size() - i < 65557;)
    if (get32(b, i) == 0x06054b50) { eocd = i; break; }
  if (eocd == std::string::npos) return std::nullopt;
  size_t count = get16(b, eocd + 10), pos = get32(b, eocd + 16);
  std::vector<ZipEntry> entries;
  for (size_t n = 0; n < count; ++n) {
    if (pos + 46 > b.size() || get32(b, pos) != 0x02014b50) return std::nullopt;
    uint16_t method = get16(b, pos + 10);
    size_t csize = get32(b, pos + 20), usize = get32(b, pos + 24);
    size_t name_len = get16(b, pos + 28), extra_len = get16(b, pos + 30), comment_len = get16(b, pos + 32);
    size_t local = get32(b, pos + 42);
    std::string name = b.substr(pos + 46, name_len);
    pos += 46 + name_len + extra_len + comment_len;
    if (local + 30 > b.size() || get32(b, local) != 0x04034b50) return std::nullopt;
    size_t data_at = local + 30 + get16(b, local + 26) + get16(b, local + 28);
    if (data_at + csize > b.size() || usize > (256u << 20)) return std::nullopt;
    std::string raw = b.substr(data_at, csize);
    if (method == 0) entries.push_back({name, raw});
    else if (method == 8) {
      auto data = inflate_raw(raw, usize);
      if (!data) return std::nullopt;
      entries.push_back({name, *data});
    } else return std::nullopt;
  }
  return entries;
}

std::string xlsx_write(const std::vector<Sheet>& sheets) {
  std::vector<ZipEntry> e;
  std::string types =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string wb = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                   "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string n = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    wb += "<sheet name=\"" + xml_escape(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" +
            n + ".xml\"/>";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (size_t r = 0; r < sheets[i].rows.size(); ++r) {
      xml += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
        const std::string& v = sheets[i].rows[r][c];
        std::string ref = column_name(c) + std::to_string(r + 1);
        bool numeric = !v.empty() && v.find_first_not_of("0123456789.-") == std::string::npos;
        if (numeric) xml += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
        else xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xml_escape(v) + "</t></is></c>";
      }
      xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    e.push_back({"xl/worksheets/sheet" + n + ".xml", xml});
  }
  types += "</Types>";
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  e.insert(e.begin(), {"[Content_Types].xml", types});
  e.push_back({"_rels/.rels",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"xl/workbook.xml\"/></Relationships>"});
  e.push_back({"xl/workbook.xml", wb});
  e.push_back({"xl/_rels/workbook.xml.rels", rels});
  return zip_write(e);
}

std::optional<std::vector<Sheet>> xlsx_read(const std::string& bytes) {
  auto entries = zip_read(bytes);
  if (!entries) return std::nullopt;
  const ZipEntry* wb = find_entry(*entries, "xl/workbook.xml");
  const ZipEntry* rels = find_entry(*entries, "xl/_rels/workbook.xml.rels");
  if (!wb || !rels) return std::nullopt;
  std::map<std::string, std::string> targets;
  std::regex rel_re("<Relationship\\s([^>]*)/?>");
  std::regex id_re("\\bId=\"([^\"]*)\""), target_re("\\bTarget=\"([^\"]*)\"");
  for (std::sregex_iterator it(rels->data.begin(), rels->data.end(), rel_re), end; it != end; ++it) {
    std::string attrs = (*it)[1];
    std::smatch id, target;
    if (std::regex_search(attrs, id, id_re) && std::regex_search(attrs, target, target_re)) {
      std::string t = target[1];
      targets[id[1]] = t.rfind("/", 0) == 0 ? t.substr(1) : "xl/" + t;
    }
  }
  std::vector<std::string> shared;
  if (const ZipEntry* ss = find_entry(*entries, "xl/sharedStrings.xml")) {
    std::regex si_re("<si>([\\s\\S]*?)</si>");
    for (std::sregex_iterator it(ss->data.begin(), ss->data.end(), si_re), end; it != end; ++it)
      shared.push_back(inner_texts((*it)[1], "t"));
  }
  std::vector<Sheet> sheets;
  std::regex sheet_re("<sheet\\s([^>]*)/?>"), name_re("\\bname=\"([^\"]*)\""), rid_re("\\br:id=\"([^\"]*)\"");
  std::regex row_re("<row\\b[^>]*>([\\s\\S]*?)</row>");
  std::regex cell_re("<c\\b([^>]*?)(?:/>|>([\\s\\S]*?)</c>)");
  std::regex ref_re("\\br=\"([A-Z]+)\\d+\""), type_re("\\bt=\"([^\"]*)\""), v_re("<v>([^<]*)</v>");
  for (std::sregex_iterator it(wb->data.begin(), wb->data.end(), sheet_re), end; it != end; ++it) {
    std::string attrs = (*it)[1];
    std::smatch name, rid;
    if (!std::regex_search(attrs, name, name_re) || !std::regex_search(attrs, rid, rid_re)) continue;
    Sheet sheet{xml_unescape(name[1]), {}};
    const ZipEntry* ws = targets.count(rid[1]) ? find_entry(*entries, targets[rid[1]]) : nullptr;
    if (ws) {
      for (std::sregex_iterator r(ws->data.begin(), ws->data.end(), row_re); r != end; ++r) {
        std::vector<std::string> row;
        std::string row_xml = (*r)[1];
        for (std::sregex_iterator c(row_xml.begin(), row_xml.end(), cell_re); c != end; ++c) {
          std::string cattrs = (*c)[1], body = (*c)[2];
          std::smatch ref, type, v;
          size_t col = std::regex_search(cattrs, ref, ref_re) ? column_index(ref[1]) : row.size();
          std::string t = std::regex_search(cattrs, type, type_re) ? type[1].str() : "n";
          std::string value;
          if (t == "inlineStr") value = inner_texts(body, "t");
          else if (std::regex_search(body, v, v_re)) {
            value = xml_unescape(v[1]);
            if (t == "s") {
              size_t idx = std::stoul(value);
              value = idx < shared.size() ? shared[idx] : "";
            } else if (t == "b") value = value == "1" ? "TRUE" : "FALSE";
          }
          if (col >= row.size()) row.resize(col + 1);
          row[col] = value;
        }
        sheet.rows.push_back(std::move(row));
      }
    }
    sheets.push_back(std::move(sheet));
  }
  if (sheets.empty()) return std::nullopt;
  return sheets;
}

std::string docx_write(const std::vector<DocParagraph>& paragraphs) {
  std::string body;
  for (const auto& [style, text] : paragraphs) {
    body += "<w:p>";
    if (!style.empty()) body += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    body += "<w:r><w:t xml:space=\"preserve\">" + xml_escape(text) + "</w:t></w:r></w:p>";
  }
  return zip_write({
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/word/document.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
       "Target=\"word/document.xml\"/></Relationships>"},
      {"word/document.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
       "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
           body + "</w:body></w:document>"},
  });
}

std::optional<std::string> docx_to_html(const std::string& bytes) {
  auto entries = zip_read(bytes);
  if (!entries) return std::nullopt;
  const ZipEntry* doc = find_entry(*entries, "word/document.xml");
  if (!doc) return std::nullopt;
  std::string html;
  bool in_list = false;
  std::regex p_re("<w:p\\b[^>]*?(?:/>|>([\\s\\S]*?)</w:p>)"), style_re("<w:pStyle w:val=\"([^\"]*)\"");
  for (std::sregex_iterator it(doc->data.begin(), doc->data.end(), p_re), end; it != end; ++it) {
    std::string inner = (*it)[1];
    std::smatch style;
    std::string st = std::regex_search(inner, style, style_re) ? style[1].str() : "";
    std::string text = xml_escape(inner_texts(inner, "w:t"));
    bool item = st == "ListParagraph" || st == "ListBullet";
    if (item && !in_list) { html += "<ul>"; in_list = true; }
    if (!item && in_list) { html += "</ul>"; in_list = false; }
    if (st == "Heading1" || st == "Title") html += "<h1>" + text + "</h1>";
    else if (st == "Heading2") html += "<h2>" + text + "</h2>";
    else if (st == "Heading3") html += "<h3>" + text + "</h3>";
    else if (item) html += "<li>" + text + "</li>";
    else if (!text.empty()) html += "<p>" + text + "</p>";
  }
  if (in_list) html += "</ul>";
  return html;
}

}  // namespace vesk
