// Element order inside w:pPr, w:rPr, w:tblPr and w:tcPr follows the ECMA-376 schema
// sequences, which Word enforces: a part out of order makes it refuse the whole file.
#include "olvix/report/docx.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "olvix/core/text.hpp"
#include "line_breaks.hpp"
#include "writer_texts.hpp"
#include "zip.hpp"

namespace olvix::report::docx {

namespace {

constexpr std::string_view declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
constexpr std::string_view main_namespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"";
constexpr std::string_view muted_colour = "5C7378";
constexpr int text_width = 9354;         // twips: the page less its margins, one twip less
constexpr double emu_per_mm = 36000;
constexpr double full_width_mm = 165;
constexpr double picture_cap_mm = 150;   // tallest single picture; the PDF allows 0.99 x 165 mm
constexpr double pair_width_mm = 78.5;
constexpr double pair_cap_mm = 0.54 * 165;  // the PDF's height cap of a picture pair
// The largest extent DrawingML accepts (ST_PositiveCoordinate).
constexpr double max_emu = 27273042316900.0;
constexpr double max_twips = 1000000;

template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold any 64-bit integer
  out.append(buf, end);
}

std::string int_text(std::int64_t v) {
  std::string s;
  append_int(s, v);
  return s;
}

std::string_view justification(Align align) {
  switch (align) {
    case Align::left: return "left";
    case Align::center: return "center";
    case Align::right: return "right";
    case Align::justify: return "both";
  }
  return "left";
}

bool xml_allowed(char32_t c) {
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

// A non-negative whole number of a double, truncated; what is not finite or below 0 is 0.
std::int64_t truncated(double v, double max) {
  if (!(v > 0)) return 0;
  return static_cast<std::int64_t>(std::min(v, max));
}

std::string cell(std::int64_t width, std::string_view content, bool header) {
  std::string out = "<w:tc><w:tcPr><w:tcW w:w=\"";
  append_int(out, width);
  out += "\" w:type=\"dxa\"/>";
  if (header) out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"E9F0F2\"/>";
  out += "</w:tcPr>";
  out += content;
  out += "</w:tc>";
  return out;
}

std::string row(std::string_view properties, std::string_view cells) {
  std::string out = "<w:tr>";
  out += properties;
  out += cells;
  out += "</w:tr>";
  return out;
}

std::uint32_t pixels_wide(const Image& image) { return std::max<std::uint32_t>(image.width, 1); }

struct Body {
  Media& media;
  std::string out;

  void approval(const model::Approval& block) {
    for (const auto& line : block.lines) {
      out += "<w:p><w:pPr><w:spacing w:after=\"0\"/><w:ind w:left=\"5144\"/></w:pPr>";
      out += run(line, false, false, 12);
      out += "</w:p>";
    }
    out += para("", Align::left, false, false, 12, 0, 0);
  }

  void title(const model::Title& block) {
    out += para(block.text, Align::center, true, false, 14, 240, 60);
    if (block.subtitle) out += para(*block.subtitle, Align::center, false, false, 12, 0, 240);
  }

  void place_date(const model::PlaceDate& block) {
    out += "<w:p><w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"9354\"/></w:tabs><w:spacing w:after=\"240\"/></w:pPr>";
    out += run(block.place.empty() ? texts::place_blank : std::string_view(block.place), false, false, 12);
    out += "<w:r><w:tab/></w:r>";
    out += run(block.date, false, false, 12);
    out += "</w:p>";
  }

  void heading(const model::Heading& block) {
    out += "<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/></w:pPr>";
    out += run(block.text, true, false, 12);
    out += "</w:p>";
  }

  // Word refuses a w:tbl without a w:tr: a block without rows is left out.
  void fields(const model::Fields& block) {
    if (block.rows.empty()) return;
    const std::int64_t widths[] = {3367, 5987};
    std::vector<std::string> rows;
    for (const auto& [key, value] : block.rows)
      rows.push_back(row("", cell(3367, para(key, Align::left, false, true, 12, 0, 40), false) +
                                 cell(5987, para(value, Align::left, false, false, 12, 0, 40), false)));
    out += table(widths, rows, false);
  }

  void data_table(const model::Table& block) {
    std::vector<std::int64_t> widths;
    for (float fraction : block.widths) widths.push_back(truncated(static_cast<double>(text_width) * fraction, max_twips));
    std::vector<std::string> rows;
    // Word refuses a w:tr without a w:tc: rows (the header row included) with no cell paired
    // with a width are left out, and so is a table without data rows.
    const std::size_t header_cells = std::min(block.headers.size(), widths.size());
    if (header_cells > 0) {
      std::string cells;
      for (std::size_t col = 0; col < header_cells; ++col)
        cells += cell(widths[col], para(block.headers[col], Align::left, true, false, 10, 0, 0), true);
      rows.push_back(row("<w:trPr><w:tblHeader/></w:trPr>", cells));
    }
    std::size_t data_rows = 0;
    for (const auto& cells_of_row : block.rows) {
      const std::size_t n = std::min(cells_of_row.size(), widths.size());
      if (n == 0) continue;
      std::string cells;
      for (std::size_t col = 0; col < n; ++col)
        cells += cell(widths[col], para(cells_of_row[col], Align::left, false, false, 10, 0, 0), false);
      rows.push_back(row("<w:trPr><w:cantSplit/></w:trPr>", cells));
      ++data_rows;
    }
    if (data_rows == 0) return;
    out += table(widths, rows, true);
  }

  void picture(const model::Picture& block) {
    double width = static_cast<double>(block.width_frac) * full_width_mm;
    // A width that is no positive finite number gives no picture, only the caption.
    if (std::isfinite(width) && width > 0) {
      const double height = static_cast<double>(block.image.height) * width / pixels_wide(block.image);
      if (height > picture_cap_mm) width = picture_cap_mm / height * width;
      out += "<w:p><w:pPr><w:keepNext/><w:spacing w:before=\"120\" w:after=\"60\"/><w:jc w:val=\"center\"/></w:pPr>";
      out += media.drawing(block.image, width);
      out += "</w:p>";
    }
    out += para(block.caption, Align::center, false, true, 10, 0, 200);
  }

  // Pairs are 78.5 mm wide but never taller than the PDF lets them be (0.54 x 165 mm).
  std::string pair_cell(const model::CaptionedImage& picture) {
    double width = pair_width_mm;
    const double height = static_cast<double>(picture.first.height) * width / pixels_wide(picture.first);
    if (height > pair_cap_mm) width = pair_cap_mm / height * width;
    std::string content = "<w:p><w:pPr><w:spacing w:after=\"40\"/><w:jc w:val=\"center\"/></w:pPr>";
    content += media.drawing(picture.first, width);
    content += "</w:p>";
    content += para(picture.second, Align::center, false, true, 9, 0, 0);
    return cell(4677, content, false);
  }

  void picture_pair(const model::PicturePair& block) {
    const std::int64_t widths[] = {4677, 4677};
    std::string cells = pair_cell(block.left);
    if (block.right)
      cells += pair_cell(*block.right);
    else
      cells += cell(4677, para("", Align::left, false, false, 10, 0, 0), false);
    const std::string rows[] = {row("", cells)};
    out += table(widths, rows, false);
  }

  void signatures(const model::Signatures& block) {
    if (block.rows.empty()) return;
    const std::int64_t widths[] = {4209, 2525, 2620};
    std::vector<std::string> rows;
    for (const auto& [role, name] : block.rows) {
      std::string cells = cell(4209, para(role, Align::left, false, false, 12, 360, 0), false);
      cells += cell(2525,
                    para("________________", Align::center, false, false, 12, 360, 0) +
                        para(texts::signature_word, Align::center, false, true, 8, 0, 0),
                    false);
      cells += cell(2620, para(name.empty() ? std::string_view("____________________") : std::string_view(name),
                               Align::left, false, false, 12, 360, 0),
                    false);
      rows.push_back(row("", cells));
    }
    out += table(widths, rows, false);
  }

  void block(const model::Block& b) {
    std::visit(Overloaded{
                   [&](const model::Approval& x) { approval(x); },
                   [&](const model::Title& x) { title(x); },
                   [&](const model::PlaceDate& x) { place_date(x); },
                   [&](const model::Heading& x) { heading(x); },
                   [&](const model::Paragraph& x) { out += para(x.text, x.align, x.bold, false, 12, 0, 120); },
                   [&](const model::Note& x) { out += para(x.text, Align::justify, false, true, 10, 0, 120); },
                   [&](const model::Fields& x) { fields(x); },
                   [&](const model::Table& x) { data_table(x); },
                   [&](const model::Picture& x) { picture(x); },
                   [&](const model::PicturePair& x) { picture_pair(x); },
                   [&](const model::Signatures& x) { signatures(x); },
                   [&](const model::PageBreak&) { out += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"; },
               },
               b);
  }
};

std::string document_xml(std::string_view body_xml) {
  std::string out(declaration);
  out += "<w:document";
  out += main_namespaces;
  out += "><w:body>";
  out += body_xml;
  out +=
      "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"709\" w:footer=\"567\" "
      "w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  return out;
}

std::string footer_xml() {
  constexpr std::string_view number_run = "<w:r><w:rPr><w:sz w:val=\"16\"/></w:rPr><w:t>1</w:t></w:r>";
  std::string out(declaration);
  out += "<w:ftr";
  out += main_namespaces;
  out += "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>";
  out += run("Страница ", false, true, 8);
  out += "<w:fldSimple w:instr=\" PAGE \">";
  out += number_run;
  out += "</w:fldSimple>";
  out += run(" из ", false, true, 8);
  out += "<w:fldSimple w:instr=\" NUMPAGES \">";
  out += number_run;
  out += "</w:fldSimple></w:p></w:ftr>";
  return out;
}

constexpr std::string_view relationships_open =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view office_relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string document_rels(const Media& media) {
  std::string out(declaration);
  out += relationships_open;
  out += "<Relationship Id=\"rIdStyles\" Type=\"";
  out += office_relationships;
  out += "styles\" Target=\"styles.xml\"/><Relationship Id=\"rIdFooter\" Type=\"";
  out += office_relationships;
  out += "footer\" Target=\"footer1.xml\"/>";
  for (std::size_t i = 0; i < media.files.size(); ++i) {
    out += "<Relationship Id=\"rIdImg";
    append_int(out, static_cast<std::int64_t>(i + 1));
    out += "\" Type=\"";
    out += office_relationships;
    out += "image\" Target=\"media/";
    out += media.files[i].first;
    out += "\"/>";
  }
  out += "</Relationships>";
  return out;
}

std::string core_xml(std::string_view title) {
  std::string out(declaration);
  out +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>";
  out += esc(xml_text(title));
  out += "</dc:title><dc:creator>";
  out += texts::creator;
  out += "</dc:creator></cp:coreProperties>";
  return out;
}

std::string content_types_xml() {
  std::string out(declaration);
  out +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/footer1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" "
      "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>";
  return out;
}

std::string package_rels_xml() {
  std::string out(declaration);
  out += relationships_open;
  out += "<Relationship Id=\"rId1\" Type=\"";
  out += office_relationships;
  out +=
      "officeDocument\" Target=\"word/document.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
      "Target=\"docProps/core.xml\"/></Relationships>";
  return out;
}

std::string styles_xml() {
  std::string out(declaration);
  out +=
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:docDefaults>"
      "<w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
      "w:eastAsia=\"Times New Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/>"
      "<w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
      "<w:spacing w:after=\"0\" w:line=\"264\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
      "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"a1\"><w:name w:val=\"Normal Table\"/><w:tblPr>"
      "<w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
      "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
      "</w:style></w:styles>";
  return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string xml_text(std::string_view text) {
  const bool valid = text::is_valid_utf8(text);
  bool clean = valid;
  for (std::size_t pos = 0; clean && pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if (b < 0x80) {
      clean = xml_allowed(b);
      ++pos;
    } else {
      clean = xml_allowed(text::next_code_point(text, pos));
    }
  }
  if (clean) return std::string(text);
  const std::string repaired = valid ? std::string(text) : text::lossy_utf8(text);
  std::string out;
  out.reserve(repaired.size());
  for (std::size_t pos = 0; pos < repaired.size();) {
    const std::size_t start = pos;
    if (xml_allowed(text::next_code_point(repaired, pos))) out.append(repaired, start, pos - start);
  }
  return out;
}

std::string run(std::string_view text, bool bold, bool muted, float size) {
  std::string out = "<w:r><w:rPr>";
  if (bold) out += "<w:b/>";
  if (muted) {
    out += "<w:color w:val=\"";
    out += muted_colour;
    out += "\"/>";
  }
  const std::string half_points = int_text(std::lround(static_cast<double>(size) * 2));
  out += "<w:sz w:val=\"" + half_points + "\"/><w:szCs w:val=\"" + half_points + "\"/></w:rPr>";
  const std::string clean = xml_text(text);
  bool first = true;
  line_breaks::for_each(clean, [&](std::string_view line) {
    if (!first) out += "<w:br/>";
    first = false;
    out += "<w:t xml:space=\"preserve\">";
    out += esc(line);
    out += "</w:t>";
  });
  out += "</w:r>";
  return out;
}

std::string para(std::string_view text, Align align, bool bold, bool muted, float size, int before, int after) {
  std::string out = "<w:p><w:pPr><w:spacing w:before=\"";
  append_int(out, before);
  out += "\" w:after=\"";
  append_int(out, after);
  out += "\"/><w:jc w:val=\"";
  out += justification(align);
  out += "\"/></w:pPr>";
  out += run(text, bold, muted, size);
  out += "</w:p>";
  return out;
}

std::string table(std::span<const std::int64_t> widths, std::span<const std::string> rows, bool bordered) {
  std::int64_t total = 0;
  for (std::int64_t w : widths) total += w;
  std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"";
  append_int(out, total);
  out += "\" w:type=\"dxa\"/><w:tblBorders>";
  for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += "<w:";
    out += side;
    out += bordered ? " w:val=\"single\" w:sz=\"4\" w:color=\"8C9EA3\"/>" : " w:val=\"nil\"/>";
  }
  out +=
      "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"57\" w:type=\"dxa\"/>"
      "<w:right w:w=\"57\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid>";
  for (std::int64_t w : widths) {
    out += "<w:gridCol w:w=\"";
    append_int(out, w);
    out += "\"/>";
  }
  out += "</w:tblGrid>";
  for (const auto& r : rows) out += r;
  out += "</w:tbl>";
  out += para("", Align::left, false, false, 6, 0, 0);
  return out;
}

std::string Media::drawing(const Image& image, double width_mm) {
  files.emplace_back("image" + int_text(static_cast<std::int64_t>(files.size() + 1)) + ".jpeg", image.bytes);
  const std::string n = int_text(static_cast<std::int64_t>(files.size()));
  const std::int64_t cx = truncated(width_mm * emu_per_mm, max_emu);
  const std::int64_t cy =
      truncated(static_cast<double>(image.height) * static_cast<double>(cx) / pixels_wide(image), max_emu);
  const std::string extent = "cx=\"" + int_text(cx) + "\" cy=\"" + int_text(cy) + "\"";
  std::string out = "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent ";
  out += extent;
  out += "/><wp:docPr id=\"" + n + "\" name=\"Рисунок " + n + "\"/>";
  out +=
      "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
      "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
      "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr id=\"";
  out += n + "\" name=\"image" + n + ".jpeg\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg";
  out += n;
  out += "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext ";
  out += extent;
  out += "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
         "</a:graphic></wp:inline></w:drawing></w:r>";
  return out;
}

std::string body(const Document& document, Media& media) {
  Body b{media, {}};
  for (const auto& block : document.blocks) b.block(block);
  return std::move(b.out);
}

std::expected<std::string, RenderError> render(const Document& document) {
  Media media;
  const std::string document_part = document_xml(body(document, media));
  const std::string footer = footer_xml();
  const std::string rels = document_rels(media);
  const std::string core = core_xml(document.title);
  const std::string content_types = content_types_xml();
  const std::string package_rels = package_rels_xml();
  const std::string styles = styles_xml();

  std::vector<std::string> media_names;
  media_names.reserve(media.files.size());
  for (const auto& [name, bytes] : media.files) media_names.push_back("word/media/" + name);
  std::vector<zip::Entry> entries = {
      {"[Content_Types].xml", bytes_of(content_types)},
      {"_rels/.rels", bytes_of(package_rels)},
      {"word/document.xml", bytes_of(document_part)},
      {"word/styles.xml", bytes_of(styles)},
      {"word/footer1.xml", bytes_of(footer)},
      {"word/_rels/document.xml.rels", bytes_of(rels)},
      {"docProps/core.xml", bytes_of(core)},
  };
  for (std::size_t i = 0; i < media.files.size(); ++i) {
    const auto& bytes = media.files[i].second;
    std::span<const std::uint8_t> data;
    if (bytes) data = {bytes->data(), bytes->size()};
    entries.push_back({media_names[i], data, zip::Method::stored});
  }
  auto package = zip::write(entries);
  if (!package) return std::unexpected(RenderError{std::string(texts::memory_defect)});
  return std::move(*package);
}

}  // namespace olvix::report::docx
