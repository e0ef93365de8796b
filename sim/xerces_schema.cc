// SPDX-License-Identifier: Apache-2.0
#include "xerces_schema.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <map>
#include <optional>

namespace afipsim {

namespace {

// Reads an XML Schema into a small model and validates elements against it, reporting errors with
// the codes and texts of Xerces-J. FromText lets Model::Read parse the schema and turn its global
// elements and named types into particles and flattened types; a construct the reader rejects
// makes the whole load fail. Validate then looks up the global element and hands it to a
// Validation, which walks the tree, moves a SequenceState through each sequence and checks simple
// values facet by facet. Errors are collected in document order as the walk meets them, and the
// model is not changed by it.
const char kXsd[] = "http://www.w3.org/2001/XMLSchema";
const char kXsi[] = "http://www.w3.org/2001/XMLSchema-instance";

// The integer types long, int and short share kInteger and differ only in the inclusive bounds
// that AddBuiltins gives them.
enum class Builtin { kString, kInteger, kDecimal, kDate, kBase64 };

// A type with its restrictions flattened: it starts as a copy of its base, so validating a value
// needs this one object and no walk up the derivation.
struct SimpleType {
  std::string name;  // as Xerces-J writes it in its texts
  Builtin kind = Builtin::kString;
  // An unset facet sets no limit, whereas 0 is a real one: fraction_digits of 0 refuses any
  // fraction that is not all zeros.
  std::optional<int> length, min_length, max_length, fraction_digits, total_digits;
  // Empty means the type has no enumeration, not that it refuses every value.
  std::vector<std::string> enumeration;
  // Bounds as decimal texts, "" when the facet is absent.
  std::string min_inclusive, min_exclusive, max_inclusive, max_exclusive;
};

struct ComplexType;

// One element declaration with its occurrence limits. Once ReadElement succeeds, simple or complex
// is set; both are borrowed from the deques of Model and must not outlive it.
struct Particle {
  std::string name;
  int min = 1;
  int max = 1;  // -1: unbounded
  const SimpleType* simple = nullptr;
  const ComplexType* complex = nullptr;
};

struct ComplexType {
  std::vector<Particle> sequence;  // empty: the content type is empty
};

// The name of an element or attribute as written, prefix included.
std::string RawName(const xmlNode* node) {
  std::string name(LocalName(node));
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":" + name;
  }
  return name;
}

// An absent attribute and an empty one both give "", so callers that must tell them apart use
// HasAttr. xmlGetProp returns an allocated copy, which has to be freed here.
std::string Attr(const xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (v == nullptr) return {};
  std::string out = TrimWhitespace(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return out;
}

bool HasAttr(const xmlNode* node, const char* name) {
  return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// Compares the namespace and not the prefix, so a schema may write xs:, xsd: or no prefix at all.
// The node type is tested first because only elements qualify.
bool IsXsd(const xmlNode* node, std::string_view local) {
  return node->type == XML_ELEMENT_NODE && NamespaceUri(node) == kXsd && LocalName(node) == local;
}

// Java's String.length() of UTF-8 text: characters outside the basic
// multilingual plane count twice.
int JavaLength(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) {
    // Continuation bytes (10xxxxxx) add nothing, so each character counts at its lead byte. The
    // two bytes of "ñ" give 1; a four-byte character, whose lead is 0xF0 or above, gives 2 as
    // Java's surrogate pair does.
    if ((c & 0xC0) != 0x80) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// XML Schema's collapse: blanks at both ends dropped, inner runs made one.
std::string Collapse(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      // A blank is only remembered here and written when another character follows, which drops
      // trailing blanks; while out is empty it is not remembered, which drops leading ones. " a  b
      // " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// A decimal number split for comparison; digits without leading zeros
// (integer part) or trailing zeros (fraction).
struct Decimal {
  bool negative = false;
  std::string whole, fraction;
};

// Parses the lexical forms of xsd:decimal (integer_only: of xsd:integer).
std::optional<Decimal> ParseDecimal(std::string_view s, bool integer_only) {
  // For example, "-007.50" becomes negative with whole "7" and fraction "5". This normal form is
  // what lets Compare work on the digit strings and Check count digits, with no loss of precision
  // for long numbers.
  Decimal d;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') d.whole += s[i++], ++digits;
  if (i < s.size() && s[i] == '.' && !integer_only) {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') d.fraction += s[i++], ++digits;
  }
  // At least one digit is needed on either side of the point, so "5." and ".5" pass while "", "+"
  // and "." do not. Leftover characters, such as the point in an integer, refuse the text.
  if (digits == 0 || i != s.size()) return std::nullopt;
  size_t significant = d.whole.find_first_not_of('0');
  d.whole.erase(0, significant == std::string::npos ? d.whole.size() : significant);
  while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.pop_back();
  // Zero has no sign, otherwise "-0" would compare as less than "0".
  if (d.whole.empty() && d.fraction.empty()) d.negative = false;
  return d;
}

// -1, 0 or 1 as a is less than, equal to or greater than b.
int Compare(const Decimal& a, const Decimal& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  // Magnitudes are compared below, and this sign turns the result around for two negative numbers:
  // -12 is less than -7 although 12 is greater than 7.
  int sign = a.negative ? -1 : 1;
  // Without leading zeros the longer integer part is the larger, so "10" beats "9" before any
  // digit is looked at. The text comparison that follows is numeric only because the lengths are
  // then equal.
  if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -sign : sign;
  if (int c = a.whole.compare(b.whole); c != 0) return c < 0 ? -sign : sign;
  // Fractions align at the point, so plain text order is numeric order whatever their lengths: "5"
  // is above "45", as 0.5 is above 0.45.
  if (int c = a.fraction.compare(b.fraction); c != 0) return c < 0 ? -sign : sign;
  return 0;
}

bool IsLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// xsd:base64Binary: groups of four letters of the base64 alphabet, blanks
// allowed between them, "=" padding only at the end.
bool IsBase64(std::string_view s) {
  std::string letters;
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') letters += c;
  }
  if (letters.size() % 4 != 0) return false;
  // Counts the "=" signs at the end: "QQ==" gives 2. When the text is nothing but "=",
  // find_last_not_of returns npos, adding 1 wraps it to 0 and the whole length counts as padding,
  // so "====" is refused below.
  size_t pad = letters.size() - std::min(letters.size(), letters.find_last_not_of('=') + 1);
  if (pad > 2) return false;
  for (size_t i = 0; i + pad < letters.size(); ++i) {
    char c = letters[i];
    // The padding is left out of this loop, so an "=" found here stands before the end and is
    // refused.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/') return false;
  }
  return true;
}

// xsd:date: [-]CCYY-MM-DD with an optional time zone (Z or +hh:mm).
bool IsDate(std::string_view s) {
  size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  size_t year_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  size_t year_digits = i - year_start;
  // Years need four digits or more, and longer ones may not start with a zero: "12024" passes,
  // "02024" does not.
  if (year_digits < 4 || (year_digits > 4 && s[year_start] == '0')) return false;
  // Reads exactly two digits at a position. It checks the length itself, so callers may pass a
  // position beyond the end and get false.
  auto two = [&](size_t at, int* out) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9')
      return false;
    *out = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
  };
  int month = 0, day = 0;
  // Here i stands just after the year, the month at i + 1, the second hyphen at i + 3 and the day
  // at i + 4. The length test must precede s[i + 3], since a text may end right after the month.
  if (i >= s.size() || s[i] != '-' || !two(i + 1, &month) || i + 3 >= s.size() || s[i + 3] != '-' ||
      !two(i + 4, &day)) {
    return false;
  }
  // Only whether the year is 0 or a leap year matters here; a year too
  // long to read is taken as a leap year, which no text can prove wrong.
  long year = year_digits > 9 ? 400 : std::stol(std::string(s.substr(year_start, year_digits)));
  if (year == 0) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // February gets a 29th day in leap years only: 2024-02-29 passes, 2023-02-29 does not.
  if (day > kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0)) return false;
  // Skips "-MM-DD"; what is left, if anything, must be the time zone.
  i += 6;
  if (i == s.size()) return true;
  if (s[i] == 'Z') return i + 1 == s.size();
  int hh = 0, mm = 0;
  if ((s[i] != '+' && s[i] != '-') || !two(i + 1, &hh) || i + 3 >= s.size() || s[i + 3] != ':' ||
      !two(i + 4, &mm) || i + 6 != s.size()) {
    return false;
  }
  // Offsets go up to 14:00 inclusive, so "+13:59" and "-14:00" pass and "+14:01" does not.
  return hh < 14 ? mm <= 59 : hh == 14 && mm == 0;
}

// Replaces {0} to {9} by the arguments in a single pass over the pattern. Inserted text is not
// scanned again, so a document value that itself contains "{1}" appears as written. A placeholder
// without an argument yields nothing.
std::string Format(const char* pattern, const std::vector<std::string>& args) {
  std::string out;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p == '{' && p[1] >= '0' && p[1] <= '9' && p[2] == '}') {
      size_t index = static_cast<size_t>(p[1] - '0');
      if (index < args.size()) out += args[index];
      p += 2;
    } else {
      out += *p;
    }
  }
  return out;
}

// Xerces-J's texts, by code.
const char* MessageOf(std::string_view code) {
  // The keys and texts are string literals, so the views in the map and the pointers returned stay
  // valid for the whole run.
  static const std::map<std::string_view, const char*> kTexts = {
      {"cvc-complex-type.2.1",
       "Element '{0}' must have no character or element information item [children], because "
       "the type's content type is empty."},
      {"cvc-complex-type.2.3",
       "Element '{0}' cannot have character [children], because the type's content type is "
       "element-only."},
      {"cvc-complex-type.2.4.a",
       "Invalid content was found starting with element '{0}'. One of '{1}' is expected."},
      {"cvc-complex-type.2.4.b",
       "The content of element '{0}' is not complete. One of '{1}' is expected."},
      {"cvc-complex-type.2.4.d",
       "Invalid content was found starting with element '{0}'. No child element is expected at "
       "this point."},
      {"cvc-complex-type.3.2.2", "Attribute '{1}' is not allowed to appear in element '{0}'."},
      {"cvc-datatype-valid.1.2.1", "'{0}' is not a valid value for '{1}'."},
      {"cvc-elt.1.a", "Cannot find the declaration of element '{0}'."},
      {"cvc-enumeration-valid",
       "Value '{0}' is not facet-valid with respect to enumeration '{1}'. It must be a value "
       "from the enumeration."},
      {"cvc-fractionDigits-valid",
       "Value '{0}' has {1} fraction digits, but the number of fraction digits has been limited "
       "to {2}."},
      {"cvc-length-valid",
       "Value '{0}' with length = '{1}' is not facet-valid with respect to length '{2}' for type "
       "'{3}'."},
      {"cvc-maxExclusive-valid",
       "Value '{0}' is not facet-valid with respect to maxExclusive '{1}' for type '{2}'."},
      {"cvc-maxInclusive-valid",
       "Value '{0}' is not facet-valid with respect to maxInclusive '{1}' for type '{2}'."},
      {"cvc-maxLength-valid",
       "Value '{0}' with length = '{1}' is not facet-valid with respect to maxLength '{2}' for "
       "type '{3}'."},
      {"cvc-minExclusive-valid",
       "Value '{0}' is not facet-valid with respect to minExclusive '{1}' for type '{2}'."},
      {"cvc-minInclusive-valid",
       "Value '{0}' is not facet-valid with respect to minInclusive '{1}' for type '{2}'."},
      {"cvc-minLength-valid",
       "Value '{0}' with length = '{1}' is not facet-valid with respect to minLength '{2}' for "
       "type '{3}'."},
      {"cvc-totalDigits-valid",
       "Value '{0}' has {1} total digits, but the number of total digits has been limited to "
       "{2}."},
      {"cvc-type.3.1.1",
       "Element '{0}' is a simple type, so it cannot have attributes, excepting those whose "
       "namespace name is identical to 'http://www.w3.org/2001/XMLSchema-instance' and whose "
       "[local name] is one of 'type', 'nil', 'schemaLocation' or 'noNamespaceSchemaLocation'. "
       "However, the attribute, '{1}' was found."},
      {"cvc-type.3.1.2",
       "Element '{0}' is a simple type, so it must have no element information item [children]."},
      {"cvc-type.3.1.3", "The value '{1}' of element '{0}' is not valid."},
  };
  auto it = kTexts.find(code);
  return it == kTexts.end() ? "" : it->second;
}

// The text starts with a blank, separate from the code, so a caller that joins the two must not
// assume the text begins at its first word.
SchemaError Entry(const char* code, const std::vector<std::string>& args) {
  return {code, " " + Format(MessageOf(code), args)};
}

}  // namespace

// The schema as read, plus the working tables needed to read it. Read fills it once; afterwards
// validation uses only target, globals and the types that globals point to.
struct XercesSchema::Model {
  std::string target;
  // Deques, because particles and the maps below keep pointers to the elements and push_back on a
  // deque leaves those valid. A vector would move its elements as it grows.
  std::deque<SimpleType> simple_types;
  std::deque<ComplexType> complex_types;
  std::map<std::string, const SimpleType*> builtins;
  // Declarations by local name, pointing into doc, which must live as long as they are used.
  std::map<std::string, const xmlNode*> simple_nodes, complex_nodes;
  // Named types already read, so that several uses of a name share one object and each definition
  // is read once.
  std::map<std::string, const SimpleType*> simple_done;
  std::map<std::string, ComplexType*> complex_done;
  std::map<std::string, Particle> globals;
  XmlDocPtr doc;
  std::string error;

  void AddBuiltins() {
    auto add = [&](const char* name, Builtin kind, const char* min, const char* max) {
      SimpleType t;
      t.name = name;
      t.kind = kind;
      // A type derived from a built-in one inherits these bounds with the copy in ReadSimple, so a
      // restriction of short still refuses 40000 if it sets no maximum of its own.
      t.min_inclusive = min;
      t.max_inclusive = max;
      simple_types.push_back(t);
      builtins[name] = &simple_types.back();
    };
    add("string", Builtin::kString, "", "");
    add("decimal", Builtin::kDecimal, "", "");
    add("date", Builtin::kDate, "", "");
    add("base64Binary", Builtin::kBase64, "", "");
    add("long", Builtin::kInteger, "-9223372036854775808", "9223372036854775807");
    add("int", Builtin::kInteger, "-2147483648", "2147483647");
    add("short", Builtin::kInteger, "-32768", "32767");
  }

  // Keeps the first message only. Failures are reported again by the callers on the way up, and
  // the innermost one names the real cause. The constant false lets a caller fail and return in
  // one statement.
  bool Fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }

  // Splits a QName into the namespace its prefix stands for and a local name.
  std::pair<std::string, std::string> Resolve(const xmlNode* node, const std::string& qname) {
    size_t colon = qname.find(':');
    std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    // A name without a prefix is looked up with a null prefix, which in libxml2 means the default
    // namespace in scope at the node. An undeclared prefix ends up as an empty URI.
    xmlNs* ns = xmlSearchNs(node->doc, const_cast<xmlNode*>(node),
                            prefix.empty() ? nullptr : BAD_CAST prefix.c_str());
    std::string uri = ns && ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    return {uri, colon == std::string::npos ? qname : qname.substr(colon + 1)};
  }

  // The name Xerces-J gives an anonymous type: "#AnonType_" and the names
  // of the enclosing declarations up to the schema.
  static std::string AnonName(const xmlNode* type_node) {
    std::string name = "#AnonType_";
    // The loop stops before the schema element, whose parent is the document. Nodes without a
    // name, such as the sequence, add nothing: an anonymous type in element "b" of complex type
    // "T" is called "#AnonType_bT".
    for (const xmlNode* n = type_node->parent;
         n != nullptr && n->parent != nullptr && n->parent->type == XML_ELEMENT_NODE;
         n = n->parent) {
      name += Attr(n, "name");
    }
    return name;
  }

  // Null without an error means that no simple type has this name, which lets ReadElement try the
  // complex types next. An unknown name in the XSD namespace is recorded as an error at once,
  // since no complex type could match it.
  const SimpleType* SimpleByName(const xmlNode* at, const std::string& qname) {
    auto [uri, local] = Resolve(at, qname);
    if (uri == kXsd) {
      auto it = builtins.find(local);
      if (it == builtins.end()) Fail("built-in type " + local + " is not supported");
      return it == builtins.end() ? nullptr : it->second;
    }
    if (auto done = simple_done.find(local); done != simple_done.end()) return done->second;
    auto node = simple_nodes.find(local);
    if (uri != target || node == simple_nodes.end()) return nullptr;
    // Types are read on demand, so a base may be declared after the type that restricts it.
    return ReadSimple(node->second, local);
  }

  // Builds a type from its base and the facets of its restriction. An empty name marks an
  // anonymous type, which gets a derived name for the messages and is not entered in simple_done.
  const SimpleType* ReadSimple(const xmlNode* node, const std::string& name) {
    const xmlNode* restriction = nullptr;
    for (const xmlNode* c : ChildElements(node)) {
      if (IsXsd(c, "restriction")) {
        restriction = c;
      } else if (!IsXsd(c, "annotation")) {
        Fail("simple type " + name + ": only restrictions are supported");
        return nullptr;
      }
    }
    if (restriction == nullptr) {
      Fail("simple type " + name + " has no restriction");
      return nullptr;
    }
    const SimpleType* base = SimpleByName(restriction, Attr(restriction, "base"));
    if (base == nullptr) {
      Fail("simple type " + name + ": unknown base " + Attr(restriction, "base"));
      return nullptr;
    }
    SimpleType t = *base;
    t.name = name.empty() ? AnonName(node) : name;
    t.enumeration.clear();
    bool own_min = false, own_max = false;
    for (const xmlNode* f : ChildElements(restriction)) {
      std::string facet(LocalName(f));
      std::string value = Attr(f, "value");
      if (facet == "annotation") continue;
      if (facet == "enumeration") {
        t.enumeration.push_back(value);
      } else if (facet == "length" || facet == "minLength" || facet == "maxLength" ||
                 facet == "fractionDigits" || facet == "totalDigits") {
        int n = std::atoi(value.c_str());
        (facet == "length"           ? t.length
         : facet == "minLength"      ? t.min_length
         : facet == "maxLength"      ? t.max_length
         : facet == "fractionDigits" ? t.fraction_digits
                                     : t.total_digits) = n;
      } else if (facet == "minInclusive" || facet == "minExclusive") {
        // The first lower bound of this restriction replaces whatever the base had, inclusive or
        // exclusive. With base short and minExclusive 0, the inherited -32768 goes and only the
        // exclusive 0 stays. The flag keeps a later bound from erasing one set in the same
        // restriction.
        if (!own_min) t.min_inclusive.clear(), t.min_exclusive.clear();
        own_min = true;
        (facet == "minInclusive" ? t.min_inclusive : t.min_exclusive) = value;
      } else if (facet == "maxInclusive" || facet == "maxExclusive") {
        if (!own_max) t.max_inclusive.clear(), t.max_exclusive.clear();
        own_max = true;
        (facet == "maxInclusive" ? t.max_inclusive : t.max_exclusive) = value;
      } else {
        // Other facets, such as pattern, make the load fail; skipping them would let validation
        // accept values the schema forbids.
        Fail("simple type " + t.name + ": facet " + facet + " is not supported");
        return nullptr;
      }
    }
    simple_types.push_back(t);
    if (!name.empty()) simple_done[name] = &simple_types.back();
    return &simple_types.back();
  }

  const ComplexType* ComplexByName(const xmlNode* at, const std::string& qname) {
    auto [uri, local] = Resolve(at, qname);
    // May return a type whose sequence is still being filled, when the type refers to itself. The
    // pointer is enough for the particle, because the sequence is looked at only during
    // validation.
    if (auto done = complex_done.find(local); uri == target && done != complex_done.end()) {
      return done->second;
    }
    auto node = complex_nodes.find(local);
    if (uri != target || node == complex_nodes.end()) return nullptr;
    return ReadComplex(node->second, local);
  }

  const ComplexType* ReadComplex(const xmlNode* node, const std::string& name) {
    // The type is created in the deque and filled in place, as its address is handed out before it
    // is complete. Without a sequence child it stays empty, which validation takes as empty
    // content.
    complex_types.emplace_back();
    ComplexType* t = &complex_types.back();
    if (!name.empty()) complex_done[name] = t;  // before the particles: types may recurse
    if (HasAttr(node, "mixed") || HasAttr(node, "abstract")) {
      Fail("complex type " + name + ": mixed and abstract types are not supported");
      return nullptr;
    }
    for (const xmlNode* c : ChildElements(node)) {
      if (IsXsd(c, "annotation")) continue;
      // Attributes, choices and repeated sequences are refused here. Validation relies on this: it
      // reports each attribute outside the xsi namespace as not allowed and walks a single
      // sequence once.
      if (!IsXsd(c, "sequence") || HasAttr(c, "minOccurs") || HasAttr(c, "maxOccurs")) {
        Fail("complex type " + name + ": only one plain sequence of elements is supported");
        return nullptr;
      }
      for (const xmlNode* e : ChildElements(c)) {
        if (IsXsd(e, "annotation")) continue;
        Particle p;
        if (!IsXsd(e, "element") || !ReadElement(e, &p)) {
          Fail("complex type " + name + ": unsupported content " + std::string(LocalName(e)));
          return nullptr;
        }
        t->sequence.push_back(p);
      }
    }
    return t;
  }

  bool ReadElement(const xmlNode* e, Particle* p) {
    // These attributes change what a valid document looks like and have no place in Particle, so
    // their presence alone fails the load, whatever their value.
    for (const char* unsupported :
         {"ref", "default", "fixed", "nillable", "form", "substitutionGroup", "abstract"}) {
      if (HasAttr(e, unsupported)) {
        return Fail("element " + Attr(e, "name") + ": attribute " + unsupported +
                    " is not supported");
      }
    }
    p->name = Attr(e, "name");
    p->min = HasAttr(e, "minOccurs") ? std::atoi(Attr(e, "minOccurs").c_str()) : 1;
    std::string max = Attr(e, "maxOccurs");
    p->max = max.empty() ? 1 : max == "unbounded" ? -1 : std::atoi(max.c_str());
    std::string type = Attr(e, "type");
    if (!type.empty()) {
      p->simple = SimpleByName(e, type);
      // Simple types are tried first. The complex lookup is skipped once an error stands, so that
      // a failed built-in or base is not followed by a search for a complex type of the same name.
      if (p->simple == nullptr && error.empty()) p->complex = ComplexByName(e, type);
    } else {
      for (const xmlNode* c : ChildElements(e)) {
        if (IsXsd(c, "simpleType")) p->simple = ReadSimple(c, "");
        if (IsXsd(c, "complexType")) p->complex = ReadComplex(c, "");
      }
    }
    if (p->simple == nullptr && p->complex == nullptr) {
      return Fail("element " + p->name + ": no type it can be read with");
    }
    return true;
  }

  bool Read(std::string_view text) {
    // Has to come before any type is read, since chains of restrictions end at the built-in types.
    AddBuiltins();
    std::string parse_error;
    doc = ParseXml(text, &parse_error);
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr || !IsXsd(root, "schema")) return Fail("not a schema: " + parse_error);
    // The rule that local elements carry no namespace is fixed in Step, so a schema that asks for
    // qualified ones cannot be represented.
    if (!Attr(root, "elementFormDefault").empty() &&
        Attr(root, "elementFormDefault") != "unqualified")
      return Fail("only unqualified local elements are supported");
    target = Attr(root, "targetNamespace");
    // Elements wait until all top-level nodes have been seen, because they may refer to types
    // declared further down.
    std::vector<const xmlNode*> elements;
    for (const xmlNode* c : ChildElements(root)) {
      if (IsXsd(c, "simpleType")) {
        simple_nodes[Attr(c, "name")] = c;
      } else if (IsXsd(c, "complexType")) {
        complex_nodes[Attr(c, "name")] = c;
      } else if (IsXsd(c, "element")) {
        elements.push_back(c);
      } else if (!IsXsd(c, "annotation")) {
        return Fail("schema: " + std::string(LocalName(c)) + " is not supported");
      }
    }
    for (const xmlNode* e : elements) {
      Particle p;
      if (!ReadElement(e, &p)) return false;
      globals[p.name] = p;
    }
    // Types no element uses are read too: the whole schema must fit the model.
    for (const auto& [name, node] : simple_nodes) {
      if (!simple_done.count(name) && !ReadSimple(node, name)) return false;
    }
    for (const auto& [name, node] : complex_nodes) {
      if (!complex_done.count(name) && !ReadComplex(node, name)) return false;
    }
    // An error recorded along the way counts even if each call above returned normally.
    return error.empty();
  }
};

namespace {

using Model = XercesSchema::Model;

// Where a sequence stands: the particle being filled and how often it has
// occurred so far.
struct SequenceState {
  size_t index = 0;
  int count = 0;
};

// The names that may come next, in the order of the sequence.
std::string Expected(const ComplexType& t, const SequenceState& s) {
  std::vector<std::string> names;
  for (size_t i = s.index; i < t.sequence.size(); ++i) {
    const Particle& p = t.sequence[i];
    int count = i == s.index ? s.count : 0;
    if (p.max < 0 || count < p.max) names.push_back(p.name);
    if (count < p.min) break;
  }
  std::string out = "{";
  for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return names.empty() ? "" : out + "}";
}

// Moves the state over one child element; its particle, or null when the
// sequence does not allow it here.
const Particle* Step(const ComplexType& t, SequenceState* s, const xmlNode* child) {
  if (!NamespaceUri(child).empty()) return nullptr;  // local elements are unqualified
  std::string_view name = LocalName(child);
  for (size_t i = s->index; i < t.sequence.size(); ++i) {
    const Particle& p = t.sequence[i];
    int count = i == s->index ? s->count : 0;
    // A name match whose maximum is used up does not end the search, because a later particle may
    // have the same name.
    if (p.name == name && (p.max < 0 || count < p.max)) {
      s->index = i;
      s->count = count + 1;
      return &p;
    }
    // A particle short of its minimum cannot be passed over. On failure the state is left as it
    // was, so Expected can still tell what was allowed at this point.
    if (count < p.min) return nullptr;
  }
  return nullptr;
}

// True when the present particle has reached its minimum and the ones after it are all optional.
bool CanEnd(const ComplexType& t, const SequenceState& s) {
  for (size_t i = s.index; i < t.sequence.size(); ++i) {
    if ((i == s.index ? s.count : 0) < t.sequence[i].min) return false;
  }
  return true;
}

// One run over a document. Element picks the simple or the complex check, and Complex calls
// Element again for each child it accepts, so the nesting of the document drives the recursion.
class Validation {
 public:
  std::vector<SchemaError> errors;

  void Element(const xmlNode* e, const Particle& decl) {
    // The model declares no attributes, so only those of the xsi namespace are let through.
    // Namespace declarations do not show up here, as libxml2 keeps them apart from the properties.
    for (const xmlAttr* a = e->properties; a != nullptr; a = a->next) {
      if (a->ns != nullptr && a->ns->href != nullptr &&
          std::string_view(reinterpret_cast<const char*>(a->ns->href)) == kXsi) {
        continue;
      }
      std::string name = reinterpret_cast<const char*>(a->name);
      if (a->ns != nullptr && a->ns->prefix != nullptr) {
        name = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + name;
      }
      errors.push_back(decl.simple ? Entry("cvc-type.3.1.1", {RawName(e), name})
                                   : Entry("cvc-complex-type.3.2.2", {RawName(e), name}));
    }
    // Relies on ReadElement having set one of the two pointers; complex is dereferenced without a
    // test.
    if (decl.simple != nullptr) return Simple(e, *decl.simple);
    Complex(e, *decl.complex);
  }

 private:
  void Complex(const xmlNode* e, const ComplexType& t) {
    SequenceState state;
    // Blank text matters only for an empty content type, hence two flags: saw_text is set by any
    // text, saw_characters only by text that is not all blanks. Indentation between children thus
    // passes in a sequence but not in an empty type.
    bool failed = false, saw_text = false, saw_characters = false, saw_element = false;
    for (const xmlNode* c = e->children; c != nullptr; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        std::string text = c->content ? reinterpret_cast<const char*>(c->content) : "";
        saw_text = saw_text || !text.empty();
        saw_characters = saw_characters || !TrimWhitespace(text).empty();
        continue;
      }
      if (c->type != XML_ELEMENT_NODE) continue;
      saw_element = true;
      // After the first misplaced child the position in the sequence is unknown, so further
      // children are not judged and one mistake gives one entry. The loop still goes on, to notice
      // text among them.
      if (failed || t.sequence.empty()) continue;  // not assessed, as Xerces-J does
      const Particle* p = Step(t, &state, c);
      if (p != nullptr) {
        Element(c, *p);
        continue;
      }
      std::string expected = Expected(t, state);
      errors.push_back(expected.empty() ? Entry("cvc-complex-type.2.4.d", {RawName(c)})
                                        : Entry("cvc-complex-type.2.4.a", {RawName(c), expected}));
      failed = true;
    }
    if (t.sequence.empty()) {
      if (saw_text || saw_element) errors.push_back(Entry("cvc-complex-type.2.1", {RawName(e)}));
      return;
    }
    if (saw_characters) errors.push_back(Entry("cvc-complex-type.2.3", {RawName(e)}));
    // Skipped after a misplaced child, which has been reported already; the missing rest would be
    // the same mistake again.
    if (!failed && !CanEnd(t, state)) {
      errors.push_back(Entry("cvc-complex-type.2.4.b", {RawName(e), Expected(t, state)}));
    }
  }

  // Joins the direct text and CDATA pieces, so a value split by a comment is read whole. A bad
  // value gives two entries, first the broken facet and then cvc-type.3.1.3 with the element's
  // name.
  void Simple(const xmlNode* e, const SimpleType& t) {
    std::string text;
    bool saw_element = false;
    for (const xmlNode* c = e->children; c != nullptr; c = c->next) {
      if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
        if (c->content) text += reinterpret_cast<const char*>(c->content);
      }
      saw_element = saw_element || c->type == XML_ELEMENT_NODE;
    }
    if (saw_element) errors.push_back(Entry("cvc-type.3.1.2", {RawName(e)}));
    // Strings keep their blanks; the other types are read collapsed, and
    // Xerces-J quotes the collapsed value in both entries.
    std::string value = t.kind == Builtin::kString ? text : Collapse(text);
    std::optional<SchemaError> facet = Check(t, value);
    if (!facet) return;
    errors.push_back(*facet);
    errors.push_back(Entry("cvc-type.3.1.3", {RawName(e), value}));
  }

  // The first facet the value breaks, in the order Xerces-J checks them.
  static std::optional<SchemaError> Check(const SimpleType& t, const std::string& v) {
    std::optional<Decimal> number;
    if (t.kind == Builtin::kInteger || t.kind == Builtin::kDecimal) {
      // The bounds are not looked at yet: "99999999999" in an int is a valid integer here and
      // fails later as cvc-maxInclusive-valid against 2147483647. The text "abc" fails at once,
      // and the message says "integer" for all the integer types.
      number = ParseDecimal(v, t.kind == Builtin::kInteger);
      if (!number) {
        return Entry("cvc-datatype-valid.1.2.1",
                     {v, t.kind == Builtin::kInteger ? "integer" : "decimal"});
      }
    } else if (t.kind == Builtin::kDate && !IsDate(v)) {
      return Entry("cvc-datatype-valid.1.2.1", {v, "date"});
    } else if (t.kind == Builtin::kBase64 && !IsBase64(v)) {
      return Entry("cvc-datatype-valid.1.2.1", {v, "base64Binary"});
    }
    if (t.kind == Builtin::kString) {
      std::string length = std::to_string(JavaLength(v));
      if (t.max_length && JavaLength(v) > *t.max_length) {
        return Entry("cvc-maxLength-valid", {v, length, std::to_string(*t.max_length), t.name});
      }
      if (t.min_length && JavaLength(v) < *t.min_length) {
        return Entry("cvc-minLength-valid", {v, length, std::to_string(*t.min_length), t.name});
      }
      if (t.length && JavaLength(v) != *t.length) {
        return Entry("cvc-length-valid", {v, length, std::to_string(*t.length), t.name});
      }
    }
    if (!t.enumeration.empty()) {
      bool found = false;
      std::string list = "[";
      for (size_t i = 0; i < t.enumeration.size(); ++i) {
        const std::string& allowed = t.enumeration[i];
        list += (i ? ", " : "") + allowed;
        if (number) {
          // Numbers match an enumeration by value, so "01" is accepted where "1" is listed; the
          // other types need the same text.
          auto a = ParseDecimal(allowed, false);
          found = found || (a && Compare(*a, *number) == 0);
        } else {
          found = found || allowed == v;
        }
      }
      if (!found) return Entry("cvc-enumeration-valid", {v, list + "]"});
    }
    // The digit and bound checks below read number, so values without one have to leave here.
    if (!number) return std::nullopt;
    // Trailing zeros were removed by ParseDecimal, so "1.50" has one fraction digit and satisfies
    // a limit of 1.
    if (t.fraction_digits && static_cast<int>(number->fraction.size()) > *t.fraction_digits) {
      return Entry("cvc-fractionDigits-valid", {v, std::to_string(number->fraction.size()),
                                                std::to_string(*t.fraction_digits)});
    }
    // Leading zeros do not count either: "0012.50" is held as "12" and "5" and has 3 digits in
    // total.
    int total = static_cast<int>(number->whole.size() + number->fraction.size());
    if (t.total_digits && total > *t.total_digits) {
      return Entry("cvc-totalDigits-valid",
                   {v, std::to_string(total), std::to_string(*t.total_digits)});
    }
    // A bound, its code and a test on the result of Compare(value, bound). For minExclusive 0 and
    // the value "0" the comparison gives 0, the test c > 0 fails and the value is refused.
    struct Bound {
      const std::string& limit;
      const char* code;
      bool (*ok)(int);
    };
    const Bound bounds[] = {
        {t.max_inclusive, "cvc-maxInclusive-valid", [](int c) { return c <= 0; }},
        {t.max_exclusive, "cvc-maxExclusive-valid", [](int c) { return c < 0; }},
        {t.min_inclusive, "cvc-minInclusive-valid", [](int c) { return c >= 0; }},
        {t.min_exclusive, "cvc-minExclusive-valid", [](int c) { return c > 0; }},
    };
    for (const Bound& b : bounds) {
      if (b.limit.empty()) continue;
      auto limit = ParseDecimal(b.limit, false);
      if (limit && !b.ok(Compare(*number, *limit))) return Entry(b.code, {v, b.limit, t.name});
    }
    return std::nullopt;
  }
};

}  // namespace

XercesSchema::XercesSchema(std::unique_ptr<Model> model) : model_(std::move(model)) {}
// Defined here because destroying the unique_ptr needs the complete Model, which only this source
// file defines.
XercesSchema::~XercesSchema() = default;

// Returns null if the schema does not parse or uses something the model cannot hold; the reason
// goes to error, which may be null.
std::unique_ptr<XercesSchema> XercesSchema::FromText(std::string_view xsd, std::string* error) {
  auto model = std::make_unique<Model>();
  if (!model->Read(xsd)) {
    if (error) *error = "cannot read the schema: " + model->error;
    return nullptr;
  }
  return std::unique_ptr<XercesSchema>(new XercesSchema(std::move(model)));
}

// The element must match a global declaration by local name and target namespace. Otherwise the
// single cvc-elt.1.a entry is the whole result, as there is no type to judge the content by. An
// empty result means the element is valid.
std::vector<SchemaError> XercesSchema::Validate(const xmlNode* element) const {
  Validation v;
  auto global = model_->globals.find(std::string(LocalName(element)));
  if (global == model_->globals.end() || NamespaceUri(element) != model_->target) {
    v.errors.push_back(Entry("cvc-elt.1.a", {RawName(element)}));
    return v.errors;
  }
  v.Element(element, global->second);
  return v.errors;
}

}  // namespace afipsim
