/*
 * Reads rows of aidfs into records and saves the one record the object holds, all over the
 * connection given to the constructor. The selects share one column list and one row reader, and
 * Gravar writes the same columns back. A new column therefore has to be added to the list, to
 * LerAidf and to both the SQL and the parameters of Gravar.
 */
#include "entities/aidfs_blo.h"

#include <functional>

#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// Ends with a line break so that a WHERE clause can be appended directly.
const char* const kColunas =
    "SELECT\n"
    "  aidf,\n"
    "  dtFim,\n"
    "  dtInicio,\n"
    "  especie,\n"
    "  idAidf,\n"
    "  numFinal,\n"
    "  numInicial,\n"
    "  serie,\n"
    "  ultimoNumero\n"
    "FROM aidfs\n";

// Needs an open query standing on a row. The time part of both dates is cut off, so the validity
// is held in whole days.
std::unique_ptr<TAidfDto> LerAidf(const db::TQuery& q) {
  auto r = std::make_unique<TAidfDto>();
  r->Aidf = q.FieldByName("aidf").AsString();
  r->DtFim = DateOf(q.FieldByName("dtFim").AsDateTime());
  r->DtInicio = DateOf(q.FieldByName("dtInicio").AsDateTime());
  r->Especie = q.FieldByName("especie").AsString();
  r->IdAidf = q.FieldByName("idAidf").AsInteger();
  r->NumFinal = q.FieldByName("numFinal").AsInteger();
  r->NumInicial = q.FieldByName("numInicial").AsInteger();
  r->Serie = q.FieldByName("serie").AsString();
  r->UltimoNumero = q.FieldByName("ultimoNumero").AsInteger();
  return r;
}

}  // namespace

// The record starts blank with IdAidf 0, so a Gravar on it inserts until a stored key is put in.
TAidfsBlo::TAidfsBlo(db::TConnection& conector) : fConector(conector), fRegistro(std::make_shared<TAidfDto>()) {}

TAidfsBlo::~TAidfsBlo() = default;

// Validity is judged by the database server's date, with both limits included. When nothing is
// valid the result is an empty list, not null.
std::unique_ptr<TListaAidfs> TAidfsBlo::GetAidfsNfvc() {
  auto lista = std::make_unique<TListaAidfs>();
  db::TQuery q(fConector, std::string(kColunas) +
                              "WHERE\n"
                              "  especie = \"NFVC\"\n"
                              "  AND dtInicio <= CURDATE()\n"
                              "  AND dtFim >= CURDATE()\n"
                              "ORDER BY aidf");
  q.Open();
  for (; !q.Eof(); q.Next()) lista->Add(LerAidf(q));
  return lista;
}

std::unique_ptr<TAidfsTexto> TAidfsBlo::GetAidfsNfvcToStrings() {
  auto texto = std::make_unique<TAidfsTexto>();
  std::unique_ptr<TListaAidfs> lista = GetAidfsNfvc();
  // Each pass takes the first record out of the list and hands it to Registros, which ends the
  // loop and keeps the order. A line and its record share the same index; key 7 with AIDF "123"
  // reads "[7] 123".
  while (!lista->IsEmpty()) {
    TAidfDto* aidf = lista->Extract(0);
    texto->Registros.Add(aidf);
    texto->Linhas.push_back(Concat("[", std::to_string(aidf->IdAidf), "] ", aidf->Aidf));
  }
  return texto;
}

// Null means that no row has this number. If several had it, the first one the server returns
// would be taken, as the query sets no order.
std::unique_ptr<TAidfDto> TAidfsBlo::SelectByAidf(const std::string& aidf) {
  db::TQuery q(fConector, std::string(kColunas) +
                              "WHERE\n"
                              "  aidf = :aidf");
  q.ParamByName("aidf") = Variant(aidf);
  q.Open();
  if (q.Eof()) return nullptr;
  return LerAidf(q);
}

// Asks the database on each call instead of using the held record. An unknown key gives 0, the
// same as an AIDF whose last number is 0.
int64_t TAidfsBlo::UltimoNumero(int32_t idAidf) {
  db::TQuery q(fConector, "SELECT ultimoNumero FROM aidfs WHERE idAidf = :idAidf");
  q.ParamByName("idAidf") = Variant(idAidf);
  q.Open();
  return q.Eof() ? 0 : q.Field(0).AsInt64();
}

// A key of 0 or less means insert, anything else update. After a successful insert the record
// keeps its new key, so a second call updates that same row.
void TAidfsBlo::Gravar() {
  TAidfDto& r = *fRegistro;
  const bool inserir = r.IdAidf <= 0;
  try {
    // Taken inside the try, so a failure to get the key is reported with the same prefix as a
    // failure to save.
    if (inserir) r.IdAidf = static_cast<int>(blo_sql::ProximaChave(fConector, "aidfs"));
    // MySQL accepts SET in an INSERT too, so one column list serves both statements. In an update
    // :idAidf stands in SET and in WHERE with the same value, which leaves the key unchanged.
    db::TQuery q(fConector, std::string(inserir ? "INSERT INTO aidfs\n" : "UPDATE aidfs\n") +
                                "SET\n"
                                "  aidf         = :aidf,\n"
                                "  dtFim        = :dtFim,\n"
                                "  dtInicio     = :dtInicio,\n"
                                "  especie      = :especie,\n"
                                "  idAidf       = :idAidf,\n"
                                "  numFinal     = :numFinal,\n"
                                "  numInicial   = :numInicial,\n"
                                "  serie        = :serie,\n"
                                "  ultimoNumero = :ultimoNumero" +
                                (inserir ? "" : "\nWHERE idAidf = :idAidf"));
    q.ParamByName("aidf") = Variant(r.Aidf);
    q.ParamByName("dtFim") = Variant::Date(r.DtFim);
    q.ParamByName("dtInicio") = Variant::Date(r.DtInicio);
    q.ParamByName("especie") = Variant(r.Especie);
    q.ParamByName("idAidf") = Variant(static_cast<int32_t>(r.IdAidf));
    q.ParamByName("numFinal") = Variant(static_cast<int32_t>(r.NumFinal));
    q.ParamByName("numInicial") = Variant(static_cast<int32_t>(r.NumInicial));
    q.ParamByName("serie") = Variant(r.Serie);
    q.ParamByName("ultimoNumero") = Variant(static_cast<int32_t>(r.UltimoNumero));
    q.ExecSQL();
  } catch (const Exception& e) {
    // Only an insert hands its key back: the key of an update still names the stored row.
    if (inserir) r.IdAidf = 0;
    throw Exception("TAidfsBlo.Gravar: Erro ao Gravar AIDF.\r" + e.Message());
  }
}
