// SPDX-License-Identifier: Apache-2.0
#include "soap/xml_pairs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "soap/soap_text.h"

namespace vexorec {

namespace {

constexpr const char* kDumpFile = "valores.txt";

// The name upper-cased (ASCII) and without spaces at either end, built in
// one allocation: one is made per node of every answer.
std::string UpperTrimmed(std::string_view name) { return Upper(Trim(name)); }

// A one-pass walk of the text with the parser rules the answers were read
// with so far (pugixml's defaults and processing instructions): no tree is
// built, so an answer of many small elements costs no more than its pairs.
class Scanner {
 public:
  Scanner(const std::string& text, ResponsePairs* pairs, PairNameFilter keep)
      : text_(text), pairs_(pairs), keep_(keep) {}

  // With no list, the walk only counts the pairs it would list.
  size_t count() const { return count_; }

  // Walks the whole text; false when it is not well-formed XML.
  bool Walk() {
    bool ok = Run();
    while (!open_.empty()) Close();  // an answer cut off keeps what it had
    return ok && seen_element_;
  }

 private:
  struct Open {
    std::string_view name;
    size_t pair = std::string::npos;  // index of its pair, npos when not kept
    int texts = 0;
    std::string_view text;  // its first text as written
    bool pcdata = false;    // the text is character data, not CDATA
  };

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool EndsName(char c) { return IsSpace(c) || c == '/' || c == '>' || c == '?'; }

  bool Run() {
    const size_t n = text_.size();
    while (at_ < n) {
      size_t lt = text_.find('<', at_);
      if (lt == std::string::npos) lt = n;
      if (!open_.empty() && lt > at_) Text(std::string_view(text_).substr(at_, lt - at_), true);
      at_ = lt;
      if (at_ >= n) break;
      if (!Markup()) return false;
    }
    return open_.empty();
  }

  // One markup construct at at_ ('<'); false on an error.
  bool Markup() {
    std::string_view rest = std::string_view(text_).substr(at_);
    if (rest.substr(0, 4) == "<!--") return Skip("-->", 4);
    if (rest.substr(0, 9) == "<![CDATA[") {
      // A section cut off still gives the text it had.
      size_t end = text_.find("]]>", at_ + 9);
      const size_t stop = end == std::string::npos ? text_.size() : end;
      if (!open_.empty()) Text(std::string_view(text_).substr(at_ + 9, stop - at_ - 9), false);
      if (end == std::string::npos) return false;
      at_ = end + 3;
      return true;
    }
    if (rest.substr(0, 2) == "<!") return SkipDeclaration();
    if (rest.substr(0, 2) == "<?") return Instruction();
    if (rest.substr(0, 2) == "</") return EndTag();
    return StartTag();
  }

  bool Skip(const char* closing, size_t from) {
    size_t end = text_.find(closing, at_ + from);
    if (end == std::string::npos) return false;
    at_ = end + std::strlen(closing);
    return true;
  }

  // <!DOCTYPE ...> and the like, with bracketed sections.
  bool SkipDeclaration() {
    int depth = 0;
    for (size_t i = at_ + 2; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '"' || c == '\'') {
        i = text_.find(c, i + 1);
        if (i == std::string::npos) return false;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == '>' && depth <= 0) {
        at_ = i + 1;
        return true;
      }
    }
    return false;
  }

  // <?target ...?>: a pair named after the target; the XML declaration
  // ("xml", any case) gives none here.
  bool Instruction() {
    size_t i = at_ + 2;
    while (i < text_.size() && !EndsName(text_[i])) ++i;
    const std::string_view target = std::string_view(text_).substr(at_ + 2, i - at_ - 2);
    if (target.empty()) return false;
    size_t end = text_.find("?>", i);
    if (end == std::string::npos) return false;
    const bool declaration = target.size() == 3 && (target[0] | 0x20) == 'x' &&
                             (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l';
    if (!declaration) Add(target);
    at_ = end + 2;
    return true;
  }

  bool StartTag() {
    size_t i = at_ + 1;
    while (i < text_.size() && !EndsName(text_[i])) ++i;
    const std::string_view name = std::string_view(text_).substr(at_ + 1, i - at_ - 1);
    if (name.empty()) return false;
    seen_element_ = true;
    const size_t pair = Add(name);
    Open element;
    element.name = name;
    element.pair = pair;
    open_.push_back(element);
    // Attributes, then "/>" or ">".
    for (;;) {
      while (i < text_.size() && IsSpace(text_[i])) ++i;
      if (i >= text_.size()) return false;
      if (text_[i] == '>') {
        at_ = i + 1;
        return true;
      }
      if (text_[i] == '/') {
        if (i + 1 >= text_.size() || text_[i + 1] != '>') return false;
        Close();
        at_ = i + 2;
        return true;
      }
      const size_t name_start = i;
      while (i < text_.size() && !IsSpace(text_[i]) && text_[i] != '=' && text_[i] != '>' &&
             text_[i] != '/')
        ++i;
      if (i == name_start) return false;
      while (i < text_.size() && IsSpace(text_[i])) ++i;
      if (i >= text_.size() || text_[i] != '=') return false;
      ++i;
      while (i < text_.size() && IsSpace(text_[i])) ++i;
      if (i >= text_.size() || (text_[i] != '"' && text_[i] != '\'')) return false;
      size_t quote = text_.find(text_[i], i + 1);
      if (quote == std::string::npos) return false;
      i = quote + 1;
    }
  }

  bool EndTag() {
    size_t i = at_ + 2;
    while (i < text_.size() && !IsSpace(text_[i]) && text_[i] != '>') ++i;
    const std::string_view name = std::string_view(text_).substr(at_ + 2, i - at_ - 2);
    if (open_.empty() || open_.back().name != name) return false;
    while (i < text_.size() && IsSpace(text_[i])) ++i;
    if (i >= text_.size() || text_[i] != '>') return false;
    Close();
    at_ = i + 1;
    return true;
  }

  // A run of character data inside the innermost open element; pcdata made
  // only of blanks, tabs, CR and LF is no text.
  void Text(std::string_view raw, bool pcdata) {
    if (pcdata && std::all_of(raw.begin(), raw.end(), IsSpace)) return;
    Open& element = open_.back();
    if (++element.texts != 1) return;
    element.text = raw;
    element.pcdata = pcdata;
  }

  // Line ends to LF and, in pcdata, the predefined entities and character
  // references decoded (to UTF-8), as the parser did.
  static std::string Decode(std::string_view raw, bool pcdata) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '\r') {
        out += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else if (c == '&' && pcdata) {
        i += Entity(raw.substr(i), &out) - 1;
      } else {
        out += c;
      }
    }
    return out;
  }

  // Decodes the entity that starts `raw` ('&') into out; returns the bytes
  // it took (1 when it is none: the '&' is kept).
  static size_t Entity(std::string_view raw, std::string* out) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& [name, c] : kNamed) {
      if (raw.substr(0, name.size()) == name) {
        *out += c;
        return name.size();
      }
    }
    size_t length = 0;
    long code_point = 0;
    if (ReadCharacterReference(raw, &length, &code_point) && code_point >= 0) {
      AppendUtf8(code_point, out);
      return length;
    }
    *out += '&';
    return 1;
  }

  // A pair for `name` when kept; its index, or npos.
  size_t Add(std::string_view name) {
    std::string upper = UpperTrimmed(name);
    if (keep_ && !keep_(upper)) return std::string::npos;
    ++count_;
    if (!pairs_) return std::string::npos;
    pairs_->emplace_back(std::move(upper), std::string());
    return pairs_->size() - 1;
  }

  // Ends the innermost open element: its value is its text when it had
  // exactly one.
  void Close() {
    Open& element = open_.back();
    if (element.pair != std::string::npos && element.texts == 1) {
      // Most texts need no decoding: the value is then made straight from
      // the answer, without a copy in between.
      const std::string_view raw = element.text;
      const bool plain = raw.find_first_of(element.pcdata ? "\r&" : "\r") == std::string::npos;
      (*pairs_)[element.pair].second =
          plain ? ValueRule(raw) : ValueRule(Decode(raw, element.pcdata));
    }
    open_.pop_back();
  }

  const std::string& text_;
  ResponsePairs* pairs_;
  PairNameFilter keep_;
  size_t at_ = 0;
  size_t count_ = 0;
  bool seen_element_ = false;
  std::vector<Open> open_;
};

}  // namespace

std::string ValueRule(std::string_view text) {
  const std::string_view value = TrimBlanksThenSpaces(text);
  if (value.size() < 8 || value[4] != '-' || value[7] != '-') return std::string(value);
  std::string rewritten;
  if (value.size() == 10) {
    rewritten.append(value.substr(8, 2)).append("/").append(value.substr(5, 2)).append("/");
    rewritten.append(value.substr(0, 4));
  } else {
    rewritten.append(value.substr(0, 10)).append(" ");
    if (value.size() > 11) rewritten.append(value.substr(11, 12));
  }
  return std::string(TrimBlanksThenSpaces(rewritten));
}

ResponsePairs WalkXml(const std::string& text, bool* well_formed, PairNameFilter keep) {
  ResponsePairs pairs;
  // A first walk counts the pairs, so that the list is made once at its
  // size: a large answer is never held twice while its list grows.
  Scanner counter(text, nullptr, keep);
  counter.Walk();
  pairs.reserve(counter.count() + 1);
  Scanner scanner(text, &pairs, keep);
  // The leading declaration names a node of its own.
  size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && text.compare(start, 5, "<?xml") == 0 &&
      (!keep || keep("XML"))) {
    pairs.emplace_back("XML", "");
  }
  const bool whole = scanner.Walk();
  if (well_formed) *well_formed = whole;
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

size_t FindExact(const ResponsePairs& pairs, std::string_view name) {
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].first == name) return i;
  }
  return std::string::npos;
}

size_t FindByName(const ResponsePairs& pairs, std::string_view name) {
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].first.compare(0, name.size(), name) == 0) return i;
  }
  return std::string::npos;
}

namespace {

// The value of the pair at `index` (npos: "").
std::string ValueAt(const ResponsePairs& pairs, size_t index, bool* found) {
  if (found) *found = index != std::string::npos;
  return index == std::string::npos ? std::string() : pairs[index].second;
}

}  // namespace

std::string LookupExact(const ResponsePairs& pairs, std::string_view name, bool* found) {
  return ValueAt(pairs, FindExact(pairs, name), found);
}

std::string LookupByName(const ResponsePairs& pairs, std::string_view name, bool* found) {
  return ValueAt(pairs, FindByName(pairs, name), found);
}

}  // namespace vexorec
