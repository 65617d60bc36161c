/*
 * Refreshes the `ncm` table from the IBPT table at most once per stored period. A run first passes
 * a chain of checks, then loads the table through a TDAZoIBPTax, upserts its records by code and
 * only then stores the period number, which is what stops the next run. The background class wraps
 * the same routine in a thread with its own connection and hands the outcome back to the main
 * thread.
 */
#include "entities/ibptax_refresh.h"

#include <memory>

#include "base/file_routines.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "entities/ibptax.h"
#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/net/connectivity.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/main_thread.h"
#include "platform/rtl/text.h"

namespace {

constexpr const char* kGrupo = "infoGeral";

// Upserts by code alone: a record whose codNcm is already in the dataset edits that row, otherwise
// a row is appended. Excecao plays no part in the key. Only NBS records are skipped, so LST ones
// are copied too.
void CopiarParaNcm(const TDAZoIBPTax& tabela, db::TQueryDataSet& ncm) {
  for (int i = 0; i < tabela.Itens().Count(); ++i) {
    const TDAZoIBPTaxRegistro& item = *tabela.Itens()[i];
    if (item.Tabela == TDAZoIBPTaxTabela::tabNBS) continue;
    if (ncm.Locate("codNcm", {Variant(item.NCM)}))
      ncm.Edit();
    else
      ncm.Append();
    ncm.FieldByName("codNcm") = Variant(item.NCM);
    ncm.FieldByName("descricao") = Variant(EsquerdaTexto(item.Descricao, 100));
    ncm.FieldByName("pInternacional") = Variant(Currency::FromDouble(item.FederalImportado));
    ncm.FieldByName("pNacional") = Variant(Currency::FromDouble(item.FederalNacional));
    ncm.FieldByName("pEstadual") = Variant(Currency::FromDouble(item.Estadual));
    ncm.FieldByName("pMunicipal") = Variant(Currency::FromDouble(item.Municipal));
    ncm.Post();
  }
}

}  // namespace

int PeriodoIBPTax(TDateTime data) { return DecodeDate(data).month / 6; }

std::string URLTabelaIBPTax(db::TConnection& conn, const std::string& uf) {
  const std::string servidor = Trim(GetConfig(kGrupo, "ServidorDownload", Variant(""), conn).AsString());
  // Without the vendor's server there is no default: a bare path is no address.
  const std::string padrao = servidor.empty() ? "" : servidor + "/index.php?sdmon=files/TabelaIBPTax" + uf + ".csv";
  // The setting overrides the default. Trimming makes a setting of blanks count as empty, which
  // the caller takes as "no address".
  return Trim(GetConfig(kGrupo, "IBPTaxURL", Variant(padrao), conn).AsString());
}

std::string URLAPIIBPTax(db::TConnection& conn) {
  return GetConfig(kGrupo, "IBPTaxAPI", Variant(TDAZoIBPTax::kURLAPIPadrao), conn).AsString();
}

bool AtualizarTabelaIBPTax(db::TConnection& conn, const std::string& uf, const TAtualizacaoIBPTax& opcoes) {
  if (Trim(uf).empty() || uf == "EX") return false;
  const std::string url = URLTabelaIBPTax(conn, uf);
  if (url.empty()) return false;
  const net::IConnectivity& conectividade = opcoes.Conectividade ? *opcoes.Conectividade : net::DefaultConnectivity();
  if (!conectividade.Connected()) return false;
  const int periodo = PeriodoIBPTax(opcoes.Relogio ? opcoes.Relogio() : Now());
  // The default "-1" can never equal a period from 0 to 2, so a database without the setting is
  // always due.
  if (GetConfig(kGrupo, "IBPTaxSemestre", Variant("-1"), conn).AsString() == std::to_string(periodo)) return false;
  if (ServidorSecundario(conn)) return false;

  auto status = [&opcoes](const std::string& texto) {
    if (opcoes.Status)
      opcoes.Status(texto);
    else
      AtualizarStatus(texto);
  };
  // Owns the component only when the caller gave none; `tabela` merely points to whichever is in
  // use.
  std::unique_ptr<TDAZoIBPTax> proprio;
  TDAZoIBPTax* tabela = opcoes.Componente;
  if (!tabela) {
    proprio = std::make_unique<TDAZoIBPTax>();
    proprio->SetProxyPort("8080");
    tabela = proprio.get();
  }

  db::TQueryDataSet ncm(conn, "zqNcm");
  ncm.SQL() = {"SELECT *", "", "FROM ncm", "", "", "", "ORDER BY codNcm", ""};
  bool atualizada = false;
  try {
    status("Baixando tabela IBPTax");
    tabela->URLDownload = url;
    // With a blank name the download happens only if Arquivo is empty, so a supplied Componente
    // that already holds lines is read without one.
    tabela->AbrirTabela("");
    if (tabela->Itens().Count() > 0) {
      ncm.Open();
      status("Atualizando Registros NCMs");
      CopiarParaNcm(*tabela, ncm);
      // Stored after the copy, so an exception halfway leaves the period due. An empty table also
      // skips this.
      SetConfig(kGrupo, "IBPTaxSemestre", Variant(std::to_string(periodo)), conn, false);
      atualizada = true;
    }
  } catch (...) {
    conn.Commit();
    ncm.Close();
    throw;
  }
  conn.Commit();
  ncm.Close();
  return atualizada;
}

TAtualizacaoIBPTaxEmSegundoPlano::TAtualizacaoIBPTaxEmSegundoPlano(const db::TConnectionParams& params, std::string uf,
                                                                   TAtualizacaoIBPTax opcoes,
                                                                   std::function<void(const std::string&)> fim) {
  // Without this, the refresh would fall back to AtualizarStatus on the worker thread. A Status
  // the caller supplies is kept and runs on that thread.
  if (!opcoes.Status) opcoes.Status = [](const std::string&) {};
  fThread = std::thread([this, params, uf = std::move(uf), opcoes = std::move(opcoes), fim = std::move(fim)] {
    std::string erro;
    try {
      db::TConnection conn(params);
      conn.Open();
      AtualizarTabelaIBPTax(conn, uf, opcoes);
    } catch (const std::exception& e) {
      erro = e.what();
      // An empty text means success to Fim, so an exception without a message needs a substitute.
      if (erro.empty()) erro = "Erro desconhecido";
    } catch (...) {
      erro = "Erro desconhecido";
    }
    try {
      if (fim) Synchronize([&fim, &erro] { fim(erro); });
    } catch (...) {
      // The report of a background job must not end the program.
    }
    // Set after Fim, then the main thread is woken so that a destructor waiting on this flag can
    // see it.
    fTerminada = true;
    NotifyMainThread();
  });
}

TAtualizacaoIBPTaxEmSegundoPlano::~TAtualizacaoIBPTaxEmSegundoPlano() {
  if (!fThread.joinable()) return;
  // A bare join could deadlock: the worker may be inside Synchronize, waiting for the main thread
  // to run Fim.
  ServeMainThreadUntil([this] { return fTerminada.load(); });
  fThread.join();
}
