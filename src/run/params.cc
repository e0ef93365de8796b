/*
 * Turns the command line into settings. JoinArguments makes one comma-separated string,
 * SplitParameters cuts it into numbered positions and fills in defaults, and ApplyParameters reads
 * them from APARAM through Position.
 */
#include "run/params.h"

namespace vexorec {

namespace {

constexpr int kPositions = 14;

}  // namespace

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string JoinArguments(const std::vector<std::string>& args) {
  std::string joined;
  // Arguments are joined with nothing between them, so "0,,cert.pfx," and "S" become
  // "0,,cert.pfx,S". Spaces are then removed everywhere, even inside a value.
  for (size_t i = 0; i < args.size() && i < kPositions; ++i) joined += args[i];
  std::erase(joined, ' ');
  return joined;
}

std::vector<std::optional<std::string>> SplitParameters(const std::string& joined) {
  std::vector<std::optional<std::string>> list;
  if (joined.empty()) {
    list.resize(kPositions);
    // No arguments at all act as a request for usage, which AsksUsage recognises; the other
    // positions stay unset.
    list[0] = "/H";
    return list;
  }
  size_t start = 0;
  for (;;) {
    size_t comma = joined.find(',', start);
    // After the last comma the length is npos minus start, which substr cuts to the end of the
    // text. "a,,b" gives "a", "" and "b".
    list.emplace_back(joined.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (list.size() < kPositions) list.resize(kPositions);
  if (!list[0]) list[0] = "0";
  // Entry pos - 3 belongs to position pos, so a blank position 8 becomes "G".
  static const char* const kDefaults[] = {"certif.pfx", "S", "", "", "", "G", "", "", "", ""};
  for (int pos = 3; pos <= 12; ++pos) {
    auto& value = list[pos - 1];
    if (!value || value->empty()) value = kDefaults[pos - 3];
  }
  return list;
}

// The value is looked for inside the pattern, so "G" matches "Gg". The empty test is needed
// because find locates an empty string in any pattern.
bool IsPartOf(const std::string& value, const std::string& pattern) {
  return !value.empty() && pattern.find(value) != std::string::npos;
}

// Counts from 1; a position out of range or unset reads as empty.
std::string Position(const Settings& s, int n) {
  if (n < 1 || static_cast<size_t>(n) > s.APARAM.size() || !s.APARAM[n - 1]) return "";
  return *s.APARAM[n - 1];
}

bool AsksUsage(const Settings& s) { return IsPartOf(Upper(Position(s, 1)), "/H|/?|AYUDA"); }

bool AsksVersion(const Settings& s) { return IsPartOf(Upper(Position(s, 1)), "/V|/VERSION"); }

std::string SourceType(const std::string& position12) {
  if (IsPartOf(position12, "Qq")) return "MYSQL";
  if (IsPartOf(position12, "Mm")) return "MSSQL";
  if (IsPartOf(position12, "Aa")) return "ACCESS";
  return "CSV";
}

void ApplyParameters(Settings& s) {
  s.NMODO = Position(s, 1) == "1" ? 1 : 0;
  s.CTIPOSERVIDOR = s.NMODO == 1 ? "P" : "H";
  s.CCERTIFICADO = Trim(Position(s, 3));
  s.LSILENCIOSO = IsPartOf(Trim(Position(s, 4)), "Ss");
  s.CPATHIN = Trim(Position(s, 5));
  s.CPATHOUT = Trim(Position(s, 6));
  s.CCERTIFICADOPASSWORD = Trim(Position(s, 7));
  // The flags below are tested independently, so a command matching none of the patterns leaves
  // them all false.
  std::string command = Trim(Position(s, 8));
  s.LGENERAR = IsPartOf(command, "Gg");
  s.LAUTORIZAR = IsPartOf(command, "Aa");
  s.LDENEGAR = IsPartOf(command, "Dd");
  s.LACEPTAR = IsPartOf(command, "Rr");
  s.LANULAR = IsPartOf(command, "Xx");
  s.LEMITIR = IsPartOf(command, "Ee");
  s.LMODIFICARVIAJE = IsPartOf(command, "Mm");
  s.LINFORMARCONTINGEN = IsPartOf(command, "Ii");
  s.LCONSULTARULTIMO = IsPartOf(command, "Uu");
  s.LCONSULTARREMITO = IsPartOf(command, "Cc");
  s.LCONSULTARTABLAS = IsPartOf(command, "Tt");
  s.LCONSULTARCARNE = IsPartOf(command, "Nn");
  s.LCONSULTARDOMICILIO = IsPartOf(command, "Oo");
  s.LCONSULTARRECEPTORES = IsPartOf(command, "Hh");
  s.LLISTADO1 = IsPartOf(command, "L1|l1");
  s.LLISTADO2 = IsPartOf(command, "L2|l2");
  s.LLISTADO3 = IsPartOf(command, "L3|l3");
  s.LXMLDIFERENCIADO = true;
  s.CTIPOCONEX = SourceType(Trim(Position(s, 12)));
}

}  // namespace vexorec
