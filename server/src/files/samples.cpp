/*
 * Builds demo files in memory: a small PDF writer, a PNG writer, and a list of samples that uses
 * both along with the Office writers. Both writers assemble a binary format by hand, so lengths,
 * offsets and checksums are computed from the very bytes that are appended. The generated rows
 * depend on loop counters and not on the clock or random numbers, so they are the same on each
 * call.
 */
#include "files/samples.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>

#include "files/office.h"

namespace vesk {
namespace {

// Parentheses delimit a PDF string and the backslash escapes, so all three get a backslash: "Low
// (1.8)" becomes "Low \(1.8\)". Unescaped, a lone ")" would end the string early.
std::string pdf_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Appends the highest byte first, as PNG requires on any machine: 480 is 0x1E0 and gives 00 00 01
// E0.
void be32(std::string& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Writes length, type, data and checksum. The length counts the data alone, while the CRC covers
// type and data, which is why they are joined in body first. The type must have four characters.
void png_chunk(std::string& out, const char* type, const std::string& data) {
  be32(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string make_pdf(const std::string& title, const std::vector<std::vector<std::string>>& pages) {
  // The position fixes the number: objects[i] is written as object i + 1. The references below are
  // computed from this, so the order of the push_back calls must not change.
  std::vector<std::string> objects;  // bodies of objects 1..n
  const size_t n_pages = pages.size();
  // 1 catalog, 2 pages, 3 font, then per page: page object and content stream.
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Two objects per page after the three fixed ones: page 0 is object 4 with content 5, page 1 is
  // object 6 with content 7.
  for (size_t i = 0; i < n_pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n_pages) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < n_pages; ++i) {
    std::string stream = "BT /F1 20 Tf 72 740 Td (" + pdf_escape(title) + ") Tj ET\n";
    // PDF measures y from the bottom of the page, so lines move down by subtracting.
    int y = 700;
    for (const auto& line : pages[i]) {
      stream += "BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + pdf_escape(line) + ") Tj ET\n";
      y -= 18;
    }
    stream += "BT /F1 9 Tf 280 40 Td (Page " + std::to_string(i + 1) + " of " + std::to_string(n_pages) + ") Tj ET\n";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    // The length is taken from the finished stream, including its last newline; a reader uses it
    // to find the end of the content.
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
  }
  // The bytes above 127 in the second line mark the file as binary, so that transfer tools do not
  // treat it as text.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the table must point to the first byte of "N 0
    // obj".
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The count is one higher than the number of objects because entry 0, the head of the free list,
  // is always present.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char line[24];
    // Each entry must be exactly 20 bytes, as readers jump to entry N by multiplication: 10
    // digits, a space, 5 digits, a space, "n", a space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Draws a colour gradient with a bright disc as 8-bit RGB. Both sizes must be positive, since PNG
// has no empty images.
std::string make_png(int width, int height) {
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    // Every PNG row begins with a filter byte; 0 means the pixels follow unchanged. A row
    // therefore takes width * 3 + 1 bytes, 1441 for a width of 480.
    raw += '\0';
    for (int x = 0; x < width; ++x) {
      double dx = x - width * 0.62, dy = y - height * 0.45;
      bool disc = std::sqrt(dx * dx + dy * dy) < height * 0.22;
      // Integer arithmetic keeps the channels within a byte: at x = 479 of 480 red is 20 + 89 =
      // 109 and blue is 90 + 119 = 209.
      raw += static_cast<char>(disc ? 240 : 20 + 90 * x / width);
      raw += static_cast<char>(disc ? 190 : 30 + 60 * y / height);
      raw += static_cast<char>(disc ? 60 : 90 + 120 * x / width);
    }
  }
  // Goes in as the room available and comes back as the size used, so the buffer is cut to it
  // afterwards.
  uLongf packed_len = compressBound(raw.size());
  std::string packed(packed_len, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_len, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
  packed.resize(packed_len);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  be32(ihdr, static_cast<uint32_t>(width));
  be32(ihdr, static_cast<uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB), then default compression, filter and no interlacing. The
  // explicit length is needed because the zero bytes would otherwise end the string.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  png_chunk(out, "IHDR", ihdr);
  png_chunk(out, "IDAT", packed);
  png_chunk(out, "IEND", "");
  return out;
}

// The keys must stay distinct and stable, since seeded ids are made from them.
std::vector<SampleFile> sample_files() {
  std::vector<SampleFile> files;
  // Covers emphasis, a task list, an aligned table, a fenced SQL block and a quote in one
  // document.
  files.push_back({"markdown", "quarterly-notes.md",
                   "# Quarterly notes\n\nThe **Q3 close** went smoothly; three items remain open.\n\n"
                   "## Open items\n\n- [x] Reconcile the nostro accounts\n- [ ] Update the liquidity buffer model\n"
                   "- [ ] Review the credit limits of *Araks LLC*\n\n| Desk | Exposure | Change |\n|---|---:|---:|\n"
                   "| Treasury | 12.4 M | +3% |\n| Retail | 8.1 M | −1% |\n\n```sql\nSELECT desk, SUM(exposure) FROM "
                   "positions GROUP BY desk;\n```\n\n> Figures are provisional until the audit signs off.\n"});
  // The script appends a sentence to the "stamp" paragraph, so one can see whether a viewer ran
  // it.
  files.push_back({"html", "branch-report.html",
                   "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Branch report</title>"
                   "<style>body{font-family:sans-serif;background:#fff;color:#222;margin:2rem}td,th{border:1px solid "
                   "#ccc;padding:4px 8px}</style></head><body><h1>Branch report — Yerevan Centre</h1>"
                   "<p id=\"stamp\">Generated for the quarterly review.</p><table><tr><th>Month</th><th>Accounts "
                   "opened</th></tr><tr><td>July</td><td>412</td></tr><tr><td>August</td><td>389</td></tr>"
                   "<tr><td>September</td><td>455</td></tr></table><script>document.getElementById('stamp')"
                   ".textContent += ' Interactive view.';</script></body></html>\n"});
  files.push_back({"fragment", "credit-memo.docx",
                   docx_write({{"Heading1", "Credit memo: Araks LLC"},
                               {"", "Araks LLC asks for a revolving credit line of AMD 450 million."},
                               {"Heading2", "Strengths"},
                               {"ListParagraph", "Stable cash flow over five years"},
                               {"ListParagraph", "Low leverage (debt to EBITDA 1.8)"},
                               {"Heading2", "Recommendation"},
                               {"", "Approve with a covenant on the current ratio."}})});
  files.push_back({"text", "meeting-notes.txt",
                   "Risk committee — 14 November\n\nAttendees: A. Petrosyan, M. Hakobyan, L. Sargsyan\n\n"
                   "1. Liquidity coverage ratio at 148%, above the 120% internal floor.\n"
                   "2. New limit framework for FX exposure goes live on 1 December.\n"
                   "3. Action: Treasury to send the stress scenarios by Friday.\n"});
  files.push_back({"code", "risk_model.py",
                   "\"\"\"Expected loss of a loan book.\"\"\"\nfrom dataclasses import dataclass\n\n\n@dataclass\n"
                   "class Exposure:\n    pd: float   # probability of default\n    lgd: float  # loss given default\n"
                   "    ead: float  # exposure at default\n\n\ndef expected_loss(book: list[Exposure]) -> float:\n"
                   "    return sum(e.pd * e.lgd * e.ead for e in book)\n\n\nif __name__ == \"__main__\":\n"
                   "    print(expected_loss([Exposure(0.02, 0.45, 1_000_000), Exposure(0.05, 0.6, 250_000)]))\n"});
  std::string csv = "date,branch,customer,amount,currency\n";
  // The customer holds a comma and is quoted, so a parser that merely splits at commas shows a
  // column too many. Row 3 is Gyumri with 1000 + 411 = 1411 and 21 cents.
  for (int i = 1; i <= 24; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "2026-10-%02d,%s,\"Customer %d, Ltd\",%d.%02d,AMD\n", i, i % 3 ? "Centre" : "Gyumri",
                  i, 1000 + i * 137, i * 7 % 100);
    csv += line;
  }
  files.push_back({"csv", "transactions.csv", csv});
  std::vector<std::vector<std::string>> loans = {{"Loan", "Borrower", "Amount", "Rate", "Stage"}};
  // Gives 800 rows below the header, the same total as the Summary sheet's 620 + 150 + 30, so
  // change them together. Row 11 is L-10011 with 58041, rate 13.5 and "Stage 2".
  for (int i = 1; i <= 800; ++i)
    loans.push_back({"L-" + std::to_string(10000 + i), "Borrower " + std::to_string(i), std::to_string(50000 + i * 731),
                     std::to_string(9 + i % 7) + ".5", i % 11 == 0 ? "Stage 2" : "Stage 1"});
  files.push_back({"xlsx", "portfolio.xlsx",
                   xlsx_write({{"Summary", {{"Segment", "Loans", "Exposure"}, {"Retail", "620", "41200000"},
                                            {"SME", "150", "58300000"}, {"Corporate", "30", "97100000"}}},
                               {"Loans", loans}})});
  // Kept on one line, so any indentation seen in a preview was added by the preview.
  files.push_back({"json", "limits.json",
                   "{\"currency\":\"AMD\",\"limits\":[{\"desk\":\"Treasury\",\"max\":25000000},{\"desk\":\"Retail\","
                   "\"max\":12000000}],\"approved_by\":\"Risk committee\",\"valid_until\":\"2027-01-01\"}"});
  files.push_back({"image", "branch-map.png", make_png(480, 300)});
  files.push_back({"pdf", "basel-iii-summary.pdf",
                   make_pdf("Basel III summary",
                            {{"Capital requirements", "Common equity tier 1: at least 4.5% of risk-weighted assets.",
                              "Tier 1 capital: at least 6%.", "Total capital: at least 8%."},
                             {"Buffers", "Capital conservation buffer: 2.5%.", "Countercyclical buffer: 0 to 2.5%."},
                             {"Liquidity", "Liquidity coverage ratio: at least 100%.",
                              "Net stable funding ratio: at least 100%."}})});
  std::string binary;
  // As 151 is odd, each run of 256 steps yields every byte value once, zero and control bytes
  // included. The data starts 7, 158, 53.
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 151 + 7) & 0xff);
  files.push_back({"unsupported", "ledger-export.bin", binary});
  std::string large;
  // Adds whole lines until the limit is reached, so the last line is complete and the size may end
  // slightly above it.
  for (int i = 0; large.size() < kLargeSampleBytes; ++i)
    large += "2026-11-" + std::to_string(1 + i % 28) + " 09:" + std::to_string(10 + i % 50) +
             " INFO audit: user analyst opened document doc-" + std::to_string(i % 97) + " (entry " +
             std::to_string(i) + ")\n";
  files.push_back({"large", "audit-trail.log", large});
  return files;
}

}  // namespace vesk
