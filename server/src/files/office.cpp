/*
 * Builds xlsx, docx and pptx files in memory. Each writer turns its input into XML parts, lists
 * them as ZipEntry values and hands them to zip_write, which returns the whole archive as one byte
 * string. The parts find one another by name: [Content_Types].xml gives their types, _rels/.rels
 * points to the main part, and in workbooks and presentations relationship ids lead on to the
 * sheets or slides. A part's path and id must therefore agree wherever they appear. Sheet names,
 * non-numeric cells, paragraphs and slide text pass through xml_escape on the way.
 */
#include "files/office.h"

#include <zlib.h>

#include <cstdint>

namespace vesk {
namespace {

// ZIP fields are little-endian whatever the host's byte order, so the bytes are written one by
// one: 0x0800 goes out as 00 08.
void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
// Lowest byte first, so the signature 0x04034b50 goes out as 50 4b 03 04, the "PK" that a ZIP file
// starts with.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// The negative window size makes zlib leave out its own header and checksum; a ZIP entry holds the
// bare deflate stream and carries its CRC in the headers.
std::string deflate_raw(const std::string& data) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the output can reach, so a single deflate call with
  // Z_FINISH can complete the stream. The string is cut to the real length afterwards.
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

// Spreadsheet column letters for a zero-based index. This is base 26 without a zero digit, hence
// the n - 1 in both steps: 0 gives A, 25 gives Z, and 26 starts as n = 27, yields A, goes on with
// n = 1 and yields another A, so AA.
std::string column_name(size_t index) {
  std::string name;
  for (size_t n = index + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

}  // namespace

// Works character by character on the input, so the & of an entity it has just written is not
// escaped again. The single quote stays as it is, which means attribute values must stand in
// double quotes, as they do in this code.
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

// Writes a local header, name and body for each entry, gathers the matching directory records in
// central on the same pass, then appends that directory and the end record. Entries keep the order
// given. Counts and name lengths are 16-bit, sizes and offsets 32-bit, and no ZIP64 records are
// written, so archives have to stay within those limits.
std::string zip_write(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  // DOS dates pack the years since 1980, the month and the day: 46 << 9 | 1 << 5 | 1 is 1 January
  // 2026. With the time fixed too, the clock has no part in the output.
  const uint16_t dos_time = 0, dos_date = static_cast<uint16_t>(((2026 - 1980) << 9) | (1 << 5) | 1);
  for (const auto& e : entries) {
    // The checksum covers the uncompressed data, whether the entry ends up stored or deflated.
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    std::string packed = deflate_raw(e.data);
    // Data that deflate does not shrink goes in as it is. Empty data takes this way too, as even
    // an empty deflate stream has a length.
    bool store = packed.size() >= e.data.size();
    const std::string& body = store ? e.data : packed;
    // Must be taken before the local header is appended: the directory record points readers to
    // the start of that header.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // Version 20 is the one that brought deflate, flag 0x0800 marks the name as UTF-8, and the
    // method is 0 for stored or 8 for deflated. The sizes are known by now, so they go straight
    // into the header and no data descriptor follows the body.
    put32(out, 0x04034b50); put16(out, 20); put16(out, 0x0800); put16(out, store ? 0 : 8);
    put16(out, dos_time); put16(out, dos_date); put32(out, crc);
    put32(out, static_cast<uint32_t>(body.size())); put32(out, static_cast<uint32_t>(e.data.size()));
    put16(out, static_cast<uint16_t>(e.name.size())); put16(out, 0);
    out += e.name;
    out += body;
    // The directory repeats the flag, method, date, CRC, sizes and name of the local header;
    // readers may compare the two, so a change to one belongs in the other. The zeros after the
    // name length are the extra field, comment, disk number and attributes.
    put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0x0800);
    put16(central, store ? 0 : 8); put16(central, dos_time); put16(central, dos_date); put32(central, crc);
    put32(central, static_cast<uint32_t>(body.size())); put32(central, static_cast<uint32_t>(e.data.size()));
    put16(central, static_cast<uint16_t>(e.name.size())); put16(central, 0); put16(central, 0); put16(central, 0);
    put16(central, 0); put32(central, 0); put32(central, offset);
    central += e.name;
  }
  uint32_t cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  // The end record is where readers start, searching from the end of the file. The entry count
  // appears twice, for this disk and for the whole archive, and the last field says that no
  // archive comment follows.
  put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
  put16(out, static_cast<uint16_t>(entries.size())); put16(out, static_cast<uint16_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size())); put32(out, cd_offset); put16(out, 0);
  return out;
}

// One pass over the sheets fills the three shared parts alongside each worksheet: the content
// types, the workbook's sheet list and its relationships. Their closing tags are added after the
// loop.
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
    // This one number names the sheet everywhere: the second sheet is sheet2.xml, sheetId 2 and
    // rId2. Both ids count from 1, and the r:id in the workbook finds the file through the
    // relationship of the same name.
    std::string n = std::to_string(i + 1);
    types += "<Override PartName=\"/xl/worksheets/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    wb += "<sheet name=\"" + xml_escape(sheets[i].name) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" +
            n + ".xml\"/>";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Every row is written, empty ones included, with its one-based position, so the input's row
    // numbers carry over to the sheet.
    for (size_t r = 0; r < sheets[i].rows.size(); ++r) {
      xml += "<row r=\"" + std::to_string(r + 1) + "\">";
      for (size_t c = 0; c < sheets[i].rows[r].size(); ++c) {
        const std::string& v = sheets[i].rows[r][c];
        // Zero-based r = 0 and c = 27 give AB1.
        std::string ref = column_name(c) + std::to_string(r + 1);
        bool numeric = !v.empty() && v.find_first_not_of("0123456789.-") == std::string::npos;
        // Text sits inside its cell as an inline string, so the package needs no shared-strings
        // part. An empty value is written that way as well, as a cell with empty text.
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
  // The type list is complete only after the loop, since each sheet adds an entry, but it goes to
  // the front of the archive, ahead of the worksheets already collected.
  e.insert(e.begin(), {"[Content_Types].xml", types});
  e.push_back({"_rels/.rels",
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"xl/workbook.xml\"/></Relationships>"});
  e.push_back({"xl/workbook.xml", wb});
  // Targets in this part are relative to the folder of xl/workbook.xml, so "worksheets/sheet1.xml"
  // means xl/worksheets/sheet1.xml. The name and place of the .rels file are what tie it to the
  // workbook.
  e.push_back({"xl/_rels/workbook.xml.rels", rels});
  return zip_write(e);
}

// Each pair becomes one paragraph with a single run, so a newline inside the text does not start
// another paragraph. No input still gives a document, with an empty body.
std::string docx_write(const std::vector<DocParagraph>& paragraphs) {
  std::string body;
  for (const auto& [style, text] : paragraphs) {
    body += "<w:p>";
    // An empty style leaves the properties out, and the paragraph takes the reader's default. The
    // package has no styles part, so a style here is only a reference by id.
    if (!style.empty()) body += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    // Without xml:space="preserve" a reader may drop spaces at the start and end of the text.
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

// A minimal presentation: what readers of slide text need, without masters or layouts.
std::string pptx_write(const std::vector<std::string>& slides) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string slide_type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
  // These grow by one item per slide and are placed in the presentation, its relationships and the
  // content types after the loop.
  std::string ids, rels, types;
  std::vector<ZipEntry> entries;
  for (size_t i = 0; i < slides.size(); ++i) {
    std::string n = std::to_string(i + 1);
    // PresentationML requires slide ids of at least 256, so the first slide gets 256. The separate
    // rId counts from 1 and must match the relationship below.
    ids += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + slide_type + "\" Target=\"slides/slide" + n + ".xml\"/>";
    types += "<Override PartName=\"/ppt/slides/slide" + n + ".xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>";
    std::string paragraphs;
    size_t start = 0;
    const std::string& text = slides[i];
    // Splits the text at newlines into paragraphs: "a\nb" gives two, and "a\n" gives "a" and an
    // empty one, because start may equal the size. Empty text thus still yields one paragraph,
    // which a text body must have.
    while (start <= text.size()) {
      size_t nl = text.find('\n', start);
      paragraphs += "<a:p><a:r><a:t>" + xml_escape(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start)) +
                    "</a:t></a:r></a:p>";
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    entries.push_back({"ppt/slides/slide" + n + ".xml",
                       head + "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                              "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
                              "<p:sp><p:txBody><a:bodyPr/>" + paragraphs + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>"});
  }
  // The fixed parts go in front of the slides, with the type list first. Slide targets are
  // relative to ppt/, where presentation.xml lies, while the root relationship starts from the top
  // of the package.
  entries.insert(entries.begin(),
                 {{"[Content_Types].xml",
                   head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                          "<Override PartName=\"/ppt/presentation.xml\" "
                          "ContentType=\"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>" +
                       types + "</Types>"},
                  {"_rels/.rels",
                   head + "<Relationships xmlns=\"" + rel_ns + "\"><Relationship Id=\"rId1\" "
                          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                          "Target=\"ppt/presentation.xml\"/></Relationships>"},
                  {"ppt/presentation.xml",
                   head + "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>" +
                       ids + "</p:sldIdLst></p:presentation>"},
                  {"ppt/_rels/presentation.xml.rels", head + "<Relationships xmlns=\"" + rel_ns + "\">" + rels + "</Relationships>"}});
  return zip_write(entries);
}

}  // namespace vesk
