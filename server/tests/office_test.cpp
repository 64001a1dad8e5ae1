// Readers of uploaded documents: Office files that used to take the server down or exhaust its memory,
// and the text the ingestion pipeline gets out of each format.
#include <gtest/gtest.h>

#include <chrono>

#include "core/config.h"
#include "files/office.h"
#include "harness.h"
#include "ingest/chunks.h"
#include "ingest/extract.h"
#include "ingest/limits.h"

namespace vesk {
namespace {

// Returns a copy of the archive with the data of the entry called name swapped, so a test can feed
// hand-written XML to the readers inside an otherwise complete package. A name that matches
// nothing leaves the contents as they were, and the test would then read the writer's own
// document. The result of zip_read is dereferenced unchecked, so zip must be a readable archive.
std::string replace_entry(const std::string& zip, const std::string& name, const std::string& data) {
  auto entries = *zip_read(zip);
  for (auto& e : entries)
    if (e.name == name) e.data = data;
  return zip_write(entries);
}

// Wraps row markup in the smallest worksheet around it. The rows go in verbatim, so callers must
// pass well-formed XML with its text already escaped.
std::string sheet_xml(const std::string& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

TEST(OfficeReaders, LongParagraphsAndWideRowsAreRead) {
  // Both used to overflow the stack of a regular-expression reader.
  std::string para(30000, 'q');
  EXPECT_EQ(docx_to_html(docx_write({{"", para}})), "<p>" + para + "</p>");
  std::vector<std::string> row;
  for (int i = 0; i < 3000; ++i) row.push_back("v" + std::to_string(i));
  auto sheets = xlsx_read(xlsx_write({{"Wide", {row}}}));
  ASSERT_TRUE(sheets);
  // Comparing the whole row checks order and count as well as text: v0 to v2999, with nothing
  // dropped or merged.
  EXPECT_EQ((*sheets)[0].rows[0], row);
  // Deep nesting is parsed and walked without recursion.
  std::string open, close;
  // Both strings get the same number of tags, so open + text + close is well-formed at 200000
  // levels. The last check of this test uses open alone.
  for (int i = 0; i < 200000; ++i) {
    open += "<w:r>";
    close += "</w:r>";
  }
  std::string doc = "<w:document xmlns:w=\"w\"><w:body><w:p>" + open + "<w:t>end</w:t>" + close + "</w:p></w:body></w:document>";
  EXPECT_EQ(docx_to_html(replace_entry(docx_write({{"", "x"}}), "word/document.xml", doc)), "<p>end</p>");
  // Without the closing tags the XML is broken, and the reader must return no value instead of the
  // part it managed to parse.
  EXPECT_FALSE(docx_to_html(replace_entry(docx_write({{"", "x"}}), "word/document.xml", "<w:document><w:p>" + open)));
}

TEST(OfficeReaders, ColumnsPastTheFormatsLastAreDropped) {
  std::string rows;
  // Column letters count in base 26 with A as 1, so ZZZZ is column 475254. Padding these ten rows
  // out to that column would take about 4.75 million cells.
  for (int r = 1; r <= 10; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"ZZZZ" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>far</t></is></c></row>";
  // XFD is column 24*676 + 6*26 + 4 = 16384, the last one the format has, and XFE is 16385. The
  // pair tests both sides of the limit: 7 must stay and 8 must go.
  rows += "<row r=\"11\"><c r=\"XFD11\"><v>7</v></c><c r=\"XFE11\"><v>8</v></c></row>";
  std::string book = replace_entry(xlsx_write({{"S", {{"x"}}}}), "xl/worksheets/sheet1.xml", sheet_xml(rows));
  auto started = std::chrono::steady_clock::now();
  auto sheets = xlsx_read(book);
  ASSERT_TRUE(sheets);
  const auto& got = (*sheets)[0].rows;
  // A row whose only cell was dropped still counts as an empty row, so row 11 stays at index 10.
  // This has to be an ASSERT because the checks below index up to got[10].
  ASSERT_EQ(got.size(), 11u);
  for (int r = 0; r < 10; ++r) EXPECT_TRUE(got[r].empty()) << r;
  // The row is padded with empty cells up to its one kept cell, so 7 ends up last and XFE11 adds
  // nothing after it.
  ASSERT_EQ(got[10].size(), kXlsxMaxColumns);
  EXPECT_EQ(got[10].back(), "7");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  // Padding cells count against the workbook's budget: past it the sheet is cut, not the server's memory.
  std::string many;
  // Each row stores a single cell but widens to 16384, so 200 short rows ask for 3,276,800 cells.
  for (int r = 1; r <= 200; ++r) many += "<row><c r=\"XFD" + std::to_string(r) + "\"><v>1</v></c></row>";
  auto cut = xlsx_read(replace_entry(xlsx_write({{"S", {{"x"}}}}), "xl/worksheets/sheet1.xml", sheet_xml(many)));
  ASSERT_TRUE(cut);
  EXPECT_TRUE((*cut)[0].truncated);
  // The extra kXlsxMaxColumns allows for one full row beyond the budget, so a reader that notices
  // the overrun only after finishing a row still passes.
  EXPECT_LE((*cut)[0].rows.size() * kXlsxMaxColumns, kXlsxCellBudget + kXlsxMaxColumns);
}

TEST(OfficeReaders, InflationIsBoundedPerDocumentAndLimitedToNeededEntries) {
  // 80 MiB of zero bytes, used first as an entry that is not needed and then as the document
  // itself.
  std::string zeros(80u << 20, '\0');
  // An entry nobody reads may be huge: it is never inflated.
  auto entries = *zip_read(docx_write({{"", "small text"}}));
  entries.push_back({"word/media/padding.bin", zeros});
  EXPECT_EQ(docx_to_html(zip_write(entries)), "<p>small text</p>");
  // The document itself past the budget is refused with a reason.
  std::string bomb = replace_entry(docx_write({{"", "x"}}), "word/document.xml", zeros);
  zeros.clear();
  // clear() keeps the capacity, so shrink_to_fit() is what asks for the 80 MiB back before the
  // reads below.
  zeros.shrink_to_fit();
  EXPECT_FALSE(docx_to_html(bomb));
  // docx_to_html reports the refusal as a missing value, while docx_blocks throws, and only the
  // exception carries the reason. ADD_FAILURE catches the case where nothing is thrown.
  try {
    docx_blocks(bomb);
    ADD_FAILURE() << "no error";
  } catch (const DocumentError& e) {
    EXPECT_NE(std::string(e.what()).find("expands to more than"), std::string::npos);
  }
  // An entry that inflates to more than its header declares is refused, so the budget cannot be talked down.
  std::string zip = zip_write({{"word/document.xml", std::string(100000, 'a')}});
  // This signature starts a central directory header in a ZIP file. The archive has one entry, so
  // the first match is taken as that entry's header.
  size_t central = zip.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // The uncompressed size is a four-byte little-endian field at offset 24 of that header. All four
  // bytes must be written: 100000 is A0 86 01 00, and changing only the first to 10 would still
  // declare 99850.
  zip[central + 24] = 10;
  zip[central + 25] = zip[central + 26] = zip[central + 27] = 0;
  EXPECT_FALSE(docx_to_html(zip));
}

TEST(OfficeReaders, TablesKeepTheirCellsAndOnlyLeadingRowsHeadThem) {
  auto cell = [](const std::string& inner) { return "<w:tc>" + inner + "</w:tc>"; };
  // The text is placed in the XML unescaped, which is why the caller below writes &lt; and &gt;
  // itself.
  auto para = [](const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; };
  std::string header_mark = "<w:trPr><w:tblHeader/></w:trPr>";
  // A second row marked as heading is no heading; a table inside a cell reads as text of that cell.
  std::string doc = "<w:document xmlns:w=\"w\"><w:body>" + para("before") + "<w:tbl><w:tr>" + cell(para("a") + para("b")) +
                    cell("<w:tbl><w:tr>" + cell(para("inner")) + "</w:tr></w:tbl>" + para("after inner")) + "</w:tr><w:tr>" +
                    header_mark + cell(para("x &lt;y&gt;")) + cell("") + "</w:tr></w:tbl>" + para("after") + "</w:body></w:document>";
  std::string docx = replace_entry(docx_write({{"", "x"}}), "word/document.xml", doc);
  auto blocks = docx_blocks(docx);
  // Paragraph, table, paragraph: the table nested in a cell must not show up as a block of its
  // own.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].rows, (std::vector<std::vector<std::string>>{{"a\nb", "inner\nafter inner"}, {"x <y>", ""}}));
  // Heading rows are counted from the top. The first row has no mark, so the count stays 0
  // although the second row has one.
  EXPECT_EQ(blocks[1].header_rows, 0u);
  EXPECT_EQ(blocks[2].text, "after");
  EXPECT_EQ(docx_to_html(docx), "<p>before</p><table><tbody><tr><td>a<br>b</td><td>inner<br>after inner</td></tr>"
                                "<tr><td>x &lt;y&gt;</td><td></td></tr></tbody></table><p>after</p>");
  Extraction e = extract_text("t.docx", docx);
  // In plain text a table row must stay on one line, so the line break inside a cell becomes a
  // space and cells are joined with " | ". The empty last cell leaves no trailing separator after
  // "x <y>".
  EXPECT_EQ(e.pages[0].text, "before\na b | inner after inner\nx <y>\n\nafter\n");
}

TEST(OfficeReaders, PresentationSlidesInOrder) {
  auto slides = pptx_slides(pptx_write({"First slide", "Second\nwith two lines", ""}));
  // The empty slide still counts; dropping it would shift the numbers of any slides after it.
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(slides[0], "First slide\n");
  EXPECT_EQ(slides[1], "Second\nwith two lines\n");
  // The input is a valid archive of the wrong kind. It must raise an error, not pass for a
  // presentation with no slides.
  EXPECT_THROW(pptx_slides(docx_write({{"", "not slides"}})), DocumentError);
}

// Documents saved by LibreOffice (tests/fixtures/office), with English, Russian and Armenian text.
TEST(OfficeSuiteFiles, TablesStayTablesAndSlidesKeepTheirOrder) {
  std::string docx = test::fixture("office/report.docx");
  auto blocks = docx_blocks(docx);
  auto table = std::find_if(blocks.begin(), blocks.end(), [](const DocBlock& b) { return b.table; });
  ASSERT_NE(table, blocks.end());
  EXPECT_EQ(table->rows, (std::vector<std::vector<std::string>>{{"Segment", "Лимит", "Սահմանաչափ"},
                                                                 {"Retail", "12 000 000", "Gyumri"},
                                                                 {"Агробизнес", "45 000 000", "Արարատ"}}));
  EXPECT_EQ(table->header_rows, 1u);
  // Cell text belongs to the table block only. A separate block reading "Retail" would mean the
  // cell was also read as a body paragraph.
  EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const DocBlock& b) { return b.text == "Retail"; }), 0);
  std::string html = *docx_to_html(docx);
  EXPECT_NE(html.find("<h1>Credit policy 2026</h1>"), std::string::npos) << html;
  EXPECT_NE(html.find("<h2>Գրավի քաղաքականություն</h2>"), std::string::npos) << html;
  EXPECT_NE(html.find("<table><thead><tr><th>Segment</th><th>Лимит</th><th>Սահմանաչափ</th></tr></thead><tbody>"
                      "<tr><td>Retail</td><td>12 000 000</td><td>Gyumri</td></tr>"), std::string::npos) << html;

  auto slides = pptx_read(test::fixture("office/deck.pptx"));
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(slides[0].title, "Quarterly credit review");
  EXPECT_EQ(slides[0].paragraphs, (std::vector<std::string>{"Retail loans grew in every region.", "Apricot growers asked for longer terms."}));
  EXPECT_EQ(slides[1].title, "Итоги квартала");
  EXPECT_EQ(slides[2].title, "Եռամսյակի արդյունքները");
  std::string deck = *pptx_to_html(test::fixture("office/deck.pptx"));
  size_t first = deck.find("<h2>1. Quarterly credit review</h2>"), second = deck.find("<h2>2. Итоги квартала</h2>"),
         third = deck.find("<h2>3. Եռամսյակի արդյունքները</h2>");
  // Checking third alone is enough: npos is the largest size_t, so a missing first or second
  // heading fails the comparisons below.
  ASSERT_NE(third, std::string::npos) << deck;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_NE(deck.find("<p>Фермеры просят отсрочку платежей.</p>"), std::string::npos);
}

TEST(OfficeSuiteFiles, TextOfEveryFormatAndLanguage) {
  struct Case {
    const char* file;
    std::optional<int> page;  // the page (or slide) the phrase is on
    const char* phrase;
  } cases[] = {
      {"report.docx", std::nullopt, "Collateral for every retail loan is valued each quarter"},
      {"report.docx", std::nullopt, "Retail | 12 000 000 | Gyumri"},  // a table row reads as one line
      {"report.docx", std::nullopt, "абрикосовые сады принимаются в залог"},
      {"report.docx", std::nullopt, "Ծիրանի այգիները ընդունվում են որպես գրավ"},
      {"rates.xlsx", std::nullopt, "USD | 387.5 | Դոլար"},
      {"rates.xlsx", std::nullopt, "Филиалы\nBranch | Город | Staff"},  // the second sheet
      {"rates.xlsx", std::nullopt, "Southern | Կապան | 9"},
      {"deck.pptx", 1, "Quarterly credit review\nRetail loans grew"},
      {"deck.pptx", 2, "Просрочка снизилась во всех филиалах."},
      {"deck.pptx", 3, "Ֆերմերները խնդրում են"},
      {"handbook.pdf", 1, "vault opens at nine"},
      {"handbook.pdf", 2, "хранилище открывается"},
      {"handbook.pdf", 3, "պահոցը բացվում է"},
  };
  for (const auto& c : cases) {
    Extraction e = extract_text(c.file, test::fixture(std::string("office/") + c.file));
    ASSERT_EQ(e.outcome, Extraction::Outcome::Text) << c.file << " " << e.reason;
    // Both sides are optionals and two empty ones compare equal, so this also finds the unnumbered
    // page of a .docx or .xlsx file.
    auto page = std::find_if(e.pages.begin(), e.pages.end(), [&](const ExtractedPage& p) { return p.page == c.page; });
    ASSERT_NE(page, e.pages.end()) << c.file << " " << c.page.value_or(0);
    EXPECT_NE(page->text.find(c.phrase), std::string::npos) << c.file << ": " << c.phrase << "\n" << page->text;
  }
  // The loop above only looks for phrases, so the exact counts are what would reveal an extra or
  // split page.
  EXPECT_EQ(extract_text("deck.pptx", test::fixture("office/deck.pptx")).pages.size(), 3u);
  EXPECT_EQ(extract_text("handbook.pdf", test::fixture("office/handbook.pdf")).pages.size(), 3u);

  // The OpenDocument formats are not read; the reason names the format to save each as.
  for (auto [file, advice] : {std::pair{"report.odt", "save as .docx"}, {"rates.ods", "save as .xlsx"}, {"deck.odp", "save as .pptx"}}) {
    Extraction e = extract_text(file, test::fixture(std::string("office/") + file));
    EXPECT_EQ(e.outcome, Extraction::Outcome::Skipped) << file;
    EXPECT_NE(e.reason.find(advice), std::string::npos) << file << ": " << e.reason;
  }
}

TEST(IngestText, HtmlAndEncodings) {
  struct Case {
    const char* in;
    const char* out;
  } html[] = {
      {"<p>a</p><p>b</p>", "\na\n\nb\n"},
      {"<SCRIPT>x()</script>y<style>p{}</STYLE>z", "yz"},
      {"5 &lt; 6 &amp;&#x41;&#66;&#999999999;&bogus;", "5 < 6 &AB&#999999999;&bogus;"},
      {"<!-- hidden -->shown<", "shown"},
      {"<td>a</td><td>b</td>", "\ta\tb"},
  };
  // The entity case decodes &#x41; (65) to A and &#66; to B. 999999999 lies beyond the last
  // Unicode code point, 1114111, so it stays as written, as does the unknown name. The mixed-case
  // SCRIPT and STYLE tags show that tag names match in any case and that their contents are
  // dropped.
  for (const auto& c : html) EXPECT_EQ(html_to_text(c.in), c.out) << c.in;
  EXPECT_EQ(to_utf8("\xEF\xBB\xBFok"), "ok");
  // A lone E9 byte is not valid UTF-8, so the text is read as a single-byte encoding in which E9
  // is é.
  EXPECT_EQ(to_utf8("caf\xE9"), "café");
  EXPECT_EQ(to_utf8("Ереван"), "Ереван");
  // E2 announces three bytes but only two are there, so each is converted separately: E2 becomes
  // C3 A2 and 82 becomes C2 82.
  EXPECT_EQ(to_utf8(std::string("\xE2\x82", 2)), "\xC3\xA2\xC2\x82");  // a cut sequence is not kept as is
}

TEST(IngestText, ChunksStayOnTheirPageAndWithinSize) {
  std::string long_line;
  // The words and their spaces come to 3090 bytes, more than two chunks of 1500 can hold.
  for (int i = 0; i < 400; ++i) long_line += "word" + std::to_string(i) + " ";
  std::string cyrillic;
  // Each letter takes two bytes, giving 2000 bytes without a space, so this page has to be cut in
  // the middle of a run of letters.
  for (int i = 0; i < 1000; ++i) cyrillic += "ж";
  auto chunks = make_chunks({{1, "short first page"}, {2, long_line + "\n\n\n  tail   line  "}, {3, cyrillic}});
  ASSERT_GE(chunks.size(), 5u);
  EXPECT_EQ(chunks[0].page, 1);
  EXPECT_EQ(chunks[0].text, "short first page");
  for (const auto& c : chunks) {
    EXPECT_LE(c.text.size(), 1500u);
    // UTF-8 continuation bytes have the form 10xxxxxx. The letter used here is D0 B6: D0 masks to
    // C0 and passes, while a chunk starting at B6 would mask to 80 and fail.
    EXPECT_NE(static_cast<unsigned char>(c.text[0]) & 0xC0, 0x80);  // never starts inside a character
  }
  std::string page2;
  for (const auto& c : chunks)
    if (c.page == 2) page2 += c.text + " ";
  EXPECT_NE(page2.find("word399"), std::string::npos);
  // The source has several spaces between these words, so finding them with one shows that runs of
  // spaces are collapsed.
  EXPECT_NE(page2.find("tail line"), std::string::npos);
  EXPECT_EQ(chunks.back().page, 3);
}

TEST(IngestText, ServerRefusalsFollowTheClientRules) {
  IngestLimits l;
  l.skip_dirs = {"node_modules"};
  l.skip_globs = {"*.lock", "tmp?"};
  // Upper case on purpose: setup.exe below must still match, just as Node_Modules matches
  // node_modules.
  l.binary_extensions = {".EXE"};
  l.max_file_bytes = 100;
  l.max_depth = 3;
  struct Case {
    const char* path;
    int64_t size;
    const char* reason;  // "" = accepted
  } cases[] = {
      {"a/b/c.txt", 1, ""},
      {"a/b/c/d.txt", 1, "nested deeper than 3 folders"},
      {"src/Node_Modules/x.js", 1, "inside Node_Modules/, never indexed"},
      {"tmp1/x.txt", 1, "inside tmp1/, never indexed"},  // globs also test folder names
      {"dir/x.lock", 1, "generated or lock file (*.lock)"},
      {"setup.exe", 1, "binary file (.exe)"},
      {".exe", 1, ""},  // a leading dot is not an extension
      {"big.txt", 101, "larger than 100 B"},
      {"zero.txt", 0, "empty file"},
  };
  for (const auto& c : cases) {
    auto reason = refusal_reason(l, *split_upload_path(c.path), c.size);
    // An accepted file gives no reason, which value_or turns into the "" used in the table. The
    // comparison is exact, so rewording a refusal means changing this table too.
    EXPECT_EQ(reason.value_or(""), c.reason) << c.path;
  }
  // Backslashes separate folders like slashes do, and empty or "." parts vanish.
  EXPECT_EQ(*split_upload_path("a\\b//./c.txt"), (std::vector<std::string>{"a", "b", "c.txt"}));
  for (const char* bad : {"../x", "a/../../x", "a/\x01/x"}) EXPECT_FALSE(split_upload_path(bad)) << bad;

  Config cfg;
  bool help = false;
  // parse_command_line returns something only when it fails, hence ASSERT_FALSE for a good command
  // line and EXPECT_TRUE for the bad one at the end.
  ASSERT_FALSE(parse_command_line({"--ingest-skip-dirs", "vendor, out", "--ingest-binary-extensions", "BIN,.dat",
                                   "--ingest-skip-globs", "", "--ingest-max-depth", "4"}, cfg, help));
  EXPECT_EQ(cfg.ingest.skip_dirs, (std::vector<std::string>{"vendor", "out"}));
  // Extensions are normalised to lower case with a leading dot: BIN becomes .bin.
  EXPECT_EQ(cfg.ingest.binary_extensions, (std::vector<std::string>{".bin", ".dat"}));
  // An empty argument clears the list; it must not leave one blank pattern behind.
  EXPECT_TRUE(cfg.ingest.skip_globs.empty());
  EXPECT_EQ(cfg.ingest.max_depth, 4);
  EXPECT_TRUE(parse_command_line({"--ingest-max-file-bytes", "0"}, cfg, help));
}

}  // namespace
}  // namespace vesk
