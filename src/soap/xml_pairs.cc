#include "soap/xml_pairs.h"

#include <pugixml.hpp>

#include <algorithm>

namespace vexorec {

namespace {

constexpr const char* kDumpFile = "valores.txt";

// Leading blanks, tabs, CR and LF and trailing blanks removed.
std::string_view TrimView(std::string_view text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The name upper-cased (ASCII) and without blanks at either end, built in
// one allocation at most: one is made per node of every answer.
std::string UpperTrimmed(std::string_view name) {
  size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  name = name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The text of an element when it holds exactly one run of character data.
const char* SingleText(const pugi::xml_node& node) {
  const char* text = nullptr;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      if (text) return nullptr;
      text = child.value();
    }
  }
  return text;
}

class Walker : public pugi::xml_tree_walker {
 public:
  explicit Walker(ResponsePairs* pairs) : pairs_(pairs) {}

  bool for_each(pugi::xml_node& node) override {
    switch (node.type()) {
      case pugi::node_element: {
        const char* text = SingleText(node);
        pairs_->emplace_back(UpperTrimmed(node.name()), text ? ValueRule(text) : std::string());
        break;
      }
      case pugi::node_pi:
      case pugi::node_declaration:
        pairs_->emplace_back(UpperTrimmed(node.name()), std::string());
        break;
      default:
        break;
    }
    return true;
  }

 private:
  ResponsePairs* pairs_;
};

}  // namespace

std::string ValueRule(std::string_view text) {
  const std::string_view value = TrimView(text);
  if (value.size() < 8 || value[4] != '-' || value[7] != '-') return std::string(value);
  std::string rewritten;
  if (value.size() == 10) {
    rewritten.append(value.substr(8, 2)).append("/").append(value.substr(5, 2)).append("/");
    rewritten.append(value.substr(0, 4));
  } else {
    rewritten.append(value.substr(0, 10)).append(" ");
    if (value.size() > 11) rewritten.append(value.substr(11, 12));
  }
  return std::string(TrimView(rewritten));
}

ResponsePairs WalkXml(const std::string& text) {
  ResponsePairs pairs;
  // About one named node per 40 bytes of a typical answer: most pushes then
  // need no reallocation of the whole list.
  pairs.reserve(std::min<size_t>(text.size() / 40 + 8, 1 << 16));
  pugi::xml_document doc;
  // Without parse_declaration: an XML declaration in the middle of a
  // decoded ticket would otherwise end the parse before token and sign.
  // Bytes are the run's code page and pass through unchanged.
  doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_pi,
                  pugi::encoding_utf8);
  // The parser does not keep the leading declaration; it still names a node.
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && text.compare(start, 5, "<?xml") == 0) {
    pairs.emplace_back("XML", "");
  }
  Walker walker(&pairs);
  doc.traverse(walker);
  return pairs;
}

void DumpPairs(RunContext& run, const ResponsePairs& pairs) {
  run.env->DeleteFile(kDumpFile);
  if (!run.s.debug || pairs.empty()) return;
  std::string dump;
  for (const auto& [name, value] : pairs) {
    std::string padded = name;
    if (padded.size() < 40) padded.resize(40, ' ');
    dump += padded + "  ----->   " + value + "\r\n";
  }
  // A ticket's pairs hold its token and sign: for the user only.
  run.env->WriteFile(kDumpFile, dump, 0600);
}

std::string LookupExact(const ResponsePairs& pairs, std::string_view name, bool* found) {
  for (const auto& [n, v] : pairs) {
    if (n == name) {
      if (found) *found = true;
      return v;
    }
  }
  if (found) *found = false;
  return "";
}

std::string LookupByName(const ResponsePairs& pairs, std::string_view name, bool* found) {
  for (const auto& [n, v] : pairs) {
    if (n.compare(0, name.size(), name) == 0) {
      if (found) *found = true;
      return v;
    }
  }
  if (found) *found = false;
  return "";
}

}  // namespace vexorec
