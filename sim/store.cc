// SPDX-License-Identifier: Apache-2.0
#include "store.h"

#include <sqlite3.h>

#include <sstream>
#include <utility>

namespace afipsim {

namespace {

// Keeps certificates, tickets and waybills in SQLite. A waybill is stored as a whole in the text
// column data, and some of its fields are repeated in columns of their own for searching and
// numbering. Writers build the text with SerializeWaybill; readers select by the columns but
// rebuild the waybill from the text, taking only cod from its column. The queries run under the
// store's recursive lock, so a caller can hold lock() over several calls, such as NextNumber and
// then InsertWaybill.
const char kSchema[] = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS certs(fingerprint TEXT PRIMARY KEY, dn TEXT, cuit TEXT, alias TEXT,
                                 relations TEXT, services TEXT);
CREATE TABLE IF NOT EXISTS tickets(unique_id INTEGER, dn TEXT, service TEXT, gen_ms INTEGER,
                                   exp_ms INTEGER);
CREATE INDEX IF NOT EXISTS tickets_by_dn ON tickets(dn, service);
CREATE TABLE IF NOT EXISTS waybills(cod INTEGER PRIMARY KEY AUTOINCREMENT, cuit_emisor TEXT,
    punto TEXT, id_req TEXT, tipo TEXT, nro INTEGER, estado TEXT, cuit_titular TEXT,
    cuit_depositario TEXT, cuit_receptor TEXT, fecha_oper TEXT, tit_auth TEXT, dep_auth TEXT,
    data TEXT);
CREATE INDEX IF NOT EXISTS waybills_by_idreq ON waybills(cuit_emisor, punto, id_req);
CREATE INDEX IF NOT EXISTS waybills_by_number ON waybills(cuit_emisor, tipo, punto, nro);
)sql";

// A prepared statement that finalizes itself.
class Stmt {
 public:
  // When the SQL cannot be prepared stmt_ stays null, and Step and Run then return false.
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Stmt() { sqlite3_finalize(stmt_); }
  bool ok() const { return stmt_ != nullptr; }
  Stmt& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text. InsertWaybill needs this: the string from
    // SerializeWaybill is gone before Run executes the statement.
    sqlite3_bind_text(stmt_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // Empty becomes NULL, which MAX and "IS NOT NULL" pass over, so waybills without a number do not
  // disturb the numbering. Other values must begin with a decimal number that fits 64 bits,
  // because std::stoll throws otherwise.
  Stmt& BindNullable(int i, const std::string& v) {
    if (v.empty()) {
      sqlite3_bind_null(stmt_, i);
      return *this;
    }
    return Bind(i, static_cast<int64_t>(std::stoll(v)));
  }
  // False means either no more rows or an error; callers cannot tell them apart.
  bool Step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
  // A single step carries out a whole write, so there is no loop.
  bool Run() {
    if (!stmt_) return false;
    int rc = sqlite3_step(stmt_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }
  std::string Text(int col) {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    // NULL reads as "". The text is copied because SQLite's pointer does not survive the next
    // step.
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  int64_t Int(int col) { return sqlite3_column_int64(stmt_, col); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// There is no escaping, so a value must not contain a comma. IsRegisteredCuit also relies on this
// comma form when it searches relations.
std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) {
    if (!out.empty()) out += ",";
    out += s;
  }
  return out;
}

// Drops empty pieces, so "" gives an empty list and "a,,b" gives a and b.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, ',')) {
    if (!cur.empty()) out.push_back(cur);
  }
  return out;
}

// Tabs separate fields and newlines separate records in the data column, so neither may appear raw
// inside a value. The backslash is doubled so that a backslash followed by n in the input is not
// read back as a newline.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// Reverses Escape in one pass from left to right. After a backslash, n and t become control
// characters and another character stands for itself, which covers the doubled backslash; a single
// one at the very end is kept.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at raw tabs first and unescapes each piece afterwards, so an escaped tab cannot split a
// value. The result has at least one field, even for an empty line, which lets ParseWaybill read
// f[0] without a check.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    // On the last field tab is npos and the length is far too large; substr then stops at the end
    // of the line.
    out.push_back(Unescape(line.substr(start, tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

using Field = std::pair<const char*, std::string Waybill::*>;
// The names are part of the stored format. ParseWaybill skips names it does not find here, so
// renaming one silently loses that value from rows already written. A new text field of Waybill
// needs an entry to be kept.
const Field kFields[] = {
    {"operation", &Waybill::operation},
    {"cuit_emisor", &Waybill::cuit_emisor},
    {"id_req", &Waybill::id_req},
    {"tipo_comprobante", &Waybill::tipo_comprobante},
    {"tipo_movimiento", &Waybill::tipo_movimiento},
    {"categoria_emisor", &Waybill::categoria_emisor},
    {"punto_emision", &Waybill::punto_emision},
    {"cuit_titular", &Waybill::cuit_titular},
    {"cuit_depositario", &Waybill::cuit_depositario},
    {"tipo_receptor", &Waybill::tipo_receptor},
    {"categoria_receptor", &Waybill::categoria_receptor},
    {"cuit_receptor", &Waybill::cuit_receptor},
    {"cod_dom_origen", &Waybill::cod_dom_origen},
    {"cod_dom_destino", &Waybill::cod_dom_destino},
    {"cod_rem_redestinado", &Waybill::cod_rem_redestinado},
    {"importe_cot", &Waybill::importe_cot},
    {"documento_receptor", &Waybill::documento_receptor},
    {"denom_receptor", &Waybill::denom_receptor},
    {"dom_destino_calle", &Waybill::dom_destino_calle},
    {"dom_destino_numero", &Waybill::dom_destino_numero},
    {"dom_destino_cp", &Waybill::dom_destino_cp},
    {"dom_destino_loc", &Waybill::dom_destino_loc},
    {"dom_destino_id_pcia", &Waybill::dom_destino_id_pcia},
    {"cuit_transportista", &Waybill::cuit_transportista},
    {"cuit_conductor", &Waybill::cuit_conductor},
    {"fecha_inicio_viaje", &Waybill::fecha_inicio_viaje},
    {"distancia_km", &Waybill::distancia_km},
    {"dominio_vehiculo", &Waybill::dominio_vehiculo},
    {"dominio_acoplado", &Waybill::dominio_acoplado},
    {"estado", &Waybill::estado},
    {"nro_remito", &Waybill::nro_remito},
    {"cod_autorizacion", &Waybill::cod_autorizacion},
    {"fecha_emision", &Waybill::fecha_emision},
    {"fecha_vencimiento", &Waybill::fecha_vencimiento},
    {"fecha_oper", &Waybill::fecha_oper},
    {"tit_auth", &Waybill::tit_auth},
    {"dep_auth", &Waybill::dep_auth},
    {"categoria_recepcion", &Waybill::categoria_recepcion},
};

// FromRow reads these by position: cod is column 0 and data is column 1.
const char kWaybillColumns[] = "cod, data";

// cod comes from the row because the text does not contain it: the database assigns it after the
// text has been built.
Waybill FromRow(Stmt& s) {
  Waybill w;
  ParseWaybill(s.Text(1), &w);
  w.cod = s.Int(0);
  return w;
}

}  // namespace

// Writes one line per record: a tag, then tab-separated escaped values. Empty fields are left out,
// as a field missing from the text stays empty on reading.
std::string SerializeWaybill(const Waybill& w) {
  std::string out;
  for (const auto& [name, member] : kFields) {
    const std::string& v = w.*member;
    if (!v.empty()) out += std::string(name) + "\t" + Escape(v) + "\n";
  }
  for (const auto& i : w.items) {
    // These values are told apart by position alone, so empty ones are written too. The tag and
    // seven values make the 8 fields that ParseWaybill checks for.
    out += "item\t" + Escape(i.orden) + "\t" + Escape(i.cod_tipo_prod) + "\t" + Escape(i.tropa) +
           "\t" + Escape(i.kilos) + "\t" + Escape(i.unidades) + "\t" + Escape(i.kilos_rec) + "\t" +
           Escape(i.unidades_rec) + "\n";
  }
  for (const auto& c : w.contingencias) {
    out += "contingencia\t" + Escape(c.tipo) + "\t" + Escape(c.observacion) + "\n";
  }
  for (const auto& e : w.events) {
    out += "event\t" + Escape(e.estado) + "\t" + Escape(e.fecha) + "\t" + Escape(e.cuit) + "\t" +
           Escape(e.descripcion) + "\n";
  }
  return out;
}

// Expects a fresh *w: list entries are appended, and fields missing from the text keep their old
// values. Stops with false at the first line of unexpected shape, leaving what was read so far in
// *w.
bool ParseWaybill(const std::string& text, Waybill* w) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "item" && f.size() == 8) {
      w->items.push_back({f[1], f[2], f[3], f[4], f[5], f[6], f[7]});
    } else if (f[0] == "contingencia" && f.size() == 3) {
      w->contingencias.push_back({f[1], f[2]});
    } else if (f[0] == "event" && f.size() == 5) {
      w->events.push_back({f[1], f[2], f[3], f[4]});
    } else if (f.size() == 2) {
      for (const auto& [name, member] : kFields) {
        if (f[0] == name) w->*member = f[1];
      }
    } else {
      return false;
    }
  }
  return true;
}

std::unique_ptr<Store> Store::Open(const std::string& path, std::string* error) {
  sqlite3* db = nullptr;
  int rc =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "?");
    // SQLite usually returns a handle even when opening fails, and it has to be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  // Runs at each opening; IF NOT EXISTS leaves tables and rows already there alone. It also means
  // that a column added to the schema text does not reach an existing file.
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
    if (error) *error = std::string("cannot prepare ") + path + ": " + (msg ? msg : "?");
    sqlite3_free(msg);
    sqlite3_close(db);
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not call.
  return std::unique_ptr<Store>(new Store(db));
}

// sqlite3_close refuses while statements are open. The Stmt objects are locals of the methods, so
// they are finalized by then.
Store::~Store() { sqlite3_close(db_); }

bool Store::PutCert(const CertRecord& c) {
  auto l = lock();
  // Storing a fingerprint again replaces its record. The values go in by position and must follow
  // the column order of the table.
  Stmt s(db_, "INSERT OR REPLACE INTO certs VALUES(?,?,?,?,?,?)");
  return s.Bind(1, c.fingerprint)
      .Bind(2, c.dn)
      .Bind(3, c.cuit)
      .Bind(4, c.alias)
      .Bind(5, Join(c.relations))
      .Bind(6, Join(c.services))
      .Run();
}

std::optional<CertRecord> Store::FindCert(const std::string& fingerprint) {
  auto l = lock();
  Stmt s(db_,
         "SELECT fingerprint, dn, cuit, alias, relations, services FROM certs "
         "WHERE fingerprint = ?");
  s.Bind(1, fingerprint);
  if (!s.Step()) return std::nullopt;
  // Relations and services return from their comma form to lists, in the order they were stored.
  return CertRecord{s.Text(0), s.Text(1), s.Text(2), s.Text(3), Split(s.Text(4)), Split(s.Text(5))};
}

bool Store::PutTicket(const TicketRecord& t) {
  auto l = lock();
  // The table has no unique key, so each call adds a row, even for a repeated unique_id.
  Stmt s(db_, "INSERT INTO tickets VALUES(?,?,?,?,?)");
  return s.Bind(1, t.unique_id)
      .Bind(2, t.dn)
      .Bind(3, t.service)
      .Bind(4, t.generation_ms)
      .Bind(5, t.expiration_ms)
      .Run();
}

// Both ends of the generation window count, but the expiry must lie strictly after now_ms. With
// since_ms 400 and now_ms 1000, a ticket generated at 400 and expiring at 1001 counts; one
// expiring at 1000 does not.
bool Store::HasLiveTicketSince(const std::string& dn, const std::string& service, int64_t since_ms,
                               int64_t now_ms) {
  auto l = lock();
  Stmt s(db_,
         "SELECT 1 FROM tickets WHERE dn = ? AND service = ? AND gen_ms >= ? "
         "AND gen_ms <= ? AND exp_ms > ? LIMIT 1");
  s.Bind(1, dn).Bind(2, service).Bind(3, since_ms).Bind(4, now_ms).Bind(5, now_ms);
  return s.Step();
}

bool Store::InsertWaybill(Waybill* w) {
  auto l = lock();
  Stmt s(db_,
         "INSERT INTO waybills(cuit_emisor, punto, id_req, tipo, nro, estado, cuit_titular, "
         "cuit_depositario, cuit_receptor, fecha_oper, tit_auth, dep_auth, data) "
         "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
  s.Bind(1, w->cuit_emisor)
      .Bind(2, w->punto_emision)
      .Bind(3, w->id_req)
      .Bind(4, w->tipo_comprobante)
      .BindNullable(5, w->nro_remito)
      .Bind(6, w->estado)
      .Bind(7, w->cuit_titular)
      .Bind(8, w->cuit_depositario)
      .Bind(9, w->cuit_receptor)
      .Bind(10, w->fecha_oper)
      .Bind(11, w->tit_auth)
      .Bind(12, w->dep_auth)
      .Bind(13, SerializeWaybill(*w));
  if (!s.Run()) return false;
  // The row id is that of the connection's latest insert, so it is read while the lock is still
  // held; another thread's insert could otherwise change it. It equals cod, the table's integer
  // primary key.
  w->cod = sqlite3_last_insert_rowid(db_);
  return true;
}

// Besides data, only these four columns change. A change to another searched field, such as
// punto_emision, would show in the loaded waybill while searches still used the old column. A cod
// that matches no row also returns true.
bool Store::UpdateWaybill(const Waybill& w) {
  auto l = lock();
  Stmt s(db_,
         "UPDATE waybills SET nro = ?, estado = ?, tit_auth = ?, dep_auth = ?, data = ? "
         "WHERE cod = ?");
  return s.BindNullable(1, w.nro_remito)
      .Bind(2, w.estado)
      .Bind(3, w.tit_auth)
      .Bind(4, w.dep_auth)
      .Bind(5, SerializeWaybill(w))
      .Bind(6, w.cod)
      .Run();
}

// where becomes part of the SQL, so it must be fixed text from the code, with values passed in
// args. They are bound in order, one for each question mark, and only the first row is used.
std::optional<Waybill> Store::FindOne(const std::string& where,
                                      const std::vector<std::string>& args) {
  auto l = lock();
  std::string sql = std::string("SELECT ") + kWaybillColumns + " FROM waybills WHERE " + where;
  Stmt s(db_, sql.c_str());
  for (size_t i = 0; i < args.size(); ++i) s.Bind(static_cast<int>(i + 1), args[i]);
  if (!s.Step()) return std::nullopt;
  return FromRow(s);
}

std::optional<Waybill> Store::FindWaybill(int64_t cod) {
  // The code is bound as text; SQLite converts it to a number for the comparison because the
  // column is an integer.
  return FindOne("cod = ?", {std::to_string(cod)});
}

std::optional<Waybill> Store::FindByIdReq(const std::string& cuit_emisor, const std::string& punto,
                                          const std::string& id_req) {
  // punto is passed twice: once to test for empty, which switches the condition off, and once to
  // compare. If several waybills match, the lowest cod wins.
  return FindOne("cuit_emisor = ? AND (? = '' OR punto = ?) AND id_req = ? ORDER BY cod LIMIT 1",
                 {cuit_emisor, punto, punto, id_req});
}

std::optional<Waybill> Store::FindByNumber(const std::string& cuit_emisor, const std::string& tipo,
                                           const std::string& punto, const std::string& nro) {
  // The cast compares by number, so "00012" finds 12. A waybill without a number has NULL here and
  // does not match.
  return FindOne("cuit_emisor = ? AND tipo = ? AND punto = ? AND nro = CAST(? AS INTEGER)",
                 {cuit_emisor, tipo, punto, nro});
}

std::optional<Waybill> Store::LastEmitted(const std::string& cuit_emisor, const std::string& tipo,
                                          const std::string& punto) {
  return FindOne(
      "cuit_emisor = ? AND tipo = ? AND punto = ? AND nro IS NOT NULL ORDER BY nro DESC LIMIT 1",
      {cuit_emisor, tipo, punto});
}

// Without numbered waybills MAX is NULL and the result is 0 + 1 = 1; after 7 it is 8. Nothing is
// reserved, so the caller must hold lock() until the waybill with this number is stored, or two
// callers could get the same one.
int64_t Store::NextNumber(const std::string& cuit_emisor, const std::string& tipo,
                          const std::string& punto) {
  auto l = lock();
  Stmt s(db_,
         "SELECT COALESCE(MAX(nro), 0) + 1 FROM waybills WHERE cuit_emisor = ? AND tipo = ? "
         "AND punto = ?");
  s.Bind(1, cuit_emisor).Bind(2, tipo).Bind(3, punto);
  return s.Step() ? s.Int(0) : 1;
}

std::vector<Waybill> Store::List(const WaybillFilter& f, int64_t offset, int64_t limit) {
  // An always true start, so that each condition can be appended with a leading AND.
  std::string where = "1";
  std::vector<std::string> args;
  // Adds the condition and its value together. The binding loop below relies on args having the
  // same order as the question marks in where.
  auto add = [&](const char* column, const std::string& value) {
    if (value.empty()) return;
    where += std::string(" AND ") + column + " = ?";
    args.push_back(value);
  };
  add("cuit_emisor", f.cuit_emisor);
  add("punto", f.punto_emision);
  add("tipo", f.tipo_comprobante);
  add("cuit_titular", f.cuit_titular);
  add("cuit_depositario", f.cuit_depositario);
  add("cuit_receptor", f.cuit_receptor);
  if (!f.estados.empty()) {
    where += " AND estado IN (";
    // Adds one question mark per state, so two states give "IN (?,?)".
    for (size_t i = 0; i < f.estados.size(); ++i) {
      where += i ? ",?" : "?";
      args.push_back(f.estados[i]);
    }
    where += ")";
  }
  // The dates are YYYY-MM-DD, whose text order is also their date order: "2024-09-30" sorts before
  // "2024-10-01".
  if (!f.fecha_desde.empty()) {
    where += " AND fecha_oper >= ?";
    args.push_back(f.fecha_desde);
  }
  if (!f.fecha_hasta.empty()) {
    where += " AND fecha_oper <= ?";
    args.push_back(f.fecha_hasta);
  }
  for (auto [column, value] : {std::pair<const char*, std::string>{"tit_auth", f.tit_auth},
                               std::pair<const char*, std::string>{"dep_auth", f.dep_auth}}) {
    // The empty column stands for undecided, but an empty filter already means no filtering, hence
    // the separate "-" mark. It takes no argument.
    if (value == "-") {
      where += std::string(" AND ") + column + " = ''";
    } else {
      add(column, value);
    }
  }
  auto l = lock();
  std::string sql = std::string("SELECT ") + kWaybillColumns + " FROM waybills WHERE " + where +
                    " ORDER BY cod LIMIT ? OFFSET ?";
  Stmt s(db_, sql.c_str());
  int i = 1;
  for (const auto& a : args) s.Bind(i++, a);
  // The loop leaves i at the next free position: with three filter values, limit is 4 and offset
  // is 5.
  s.Bind(i, limit);
  s.Bind(i + 1, offset);
  std::vector<Waybill> out;
  while (s.Step()) out.push_back(FromRow(s));
  return out;
}

bool Store::IsRegisteredCuit(const std::string& cuit) {
  auto l = lock();
  // Commas around both the list and the CUIT make only whole entries match: in ",20,30," the
  // pattern "%,30,%" is found but "%,3,%" is not.
  Stmt s(db_, "SELECT 1 FROM certs WHERE cuit = ? OR ',' || relations || ',' LIKE ? LIMIT 1");
  s.Bind(1, cuit).Bind(2, "%," + cuit + ",%");
  return s.Step();
}

std::string Store::UserName(const std::string& cuit) {
  auto l = lock();
  Stmt s(db_, "SELECT alias FROM certs WHERE cuit = ? AND alias <> '' ORDER BY rowid LIMIT 1");
  s.Bind(1, cuit);
  if (s.Step()) return s.Text(0);
  return "CUIT " + cuit;
}

std::vector<std::string> Store::PointsUsed(const std::string& cuit_emisor) {
  auto l = lock();
  // The cast sorts by number, with 2 before 10, while DISTINCT works on the text, so "1" and
  // "0001" are separate entries.
  Stmt s(db_,
         "SELECT DISTINCT punto FROM waybills WHERE cuit_emisor = ? "
         "ORDER BY CAST(punto AS INTEGER)");
  s.Bind(1, cuit_emisor);
  std::vector<std::string> out;
  while (s.Step()) out.push_back(s.Text(0));
  return out;
}

}  // namespace afipsim
