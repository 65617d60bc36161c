#include "entities/ibptax_refresh.h"

#include <memory>

#include "base/file_routines.h"
#include "database/sql_helpers.h"
#include "entities/ibptax.h"
#include "fiscal/toolkit/text_number.h"
#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/net/connectivity.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/text.h"

namespace {

constexpr const char* kGrupo = "infoGeral";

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
  const std::string servidor = GetConfig(kGrupo, "ServidorDownload", Variant(""), conn).AsString();
  const std::string padrao = servidor + "/index.php?sdmon=files/TabelaIBPTax" + uf + ".csv";
  return GetConfig(kGrupo, "IBPTaxURL", Variant(padrao), conn).AsString();
}

std::string URLAPIIBPTax(db::TConnection& conn) {
  return GetConfig(kGrupo, "IBPTaxAPI", Variant(TDAZoIBPTax::kURLAPIPadrao), conn).AsString();
}

bool AtualizarTabelaIBPTax(db::TConnection& conn, const std::string& uf, const TAtualizacaoIBPTax& opcoes) {
  if (Trim(uf).empty() || uf == "EX") return false;
  const net::IConnectivity& conectividade = opcoes.Conectividade ? *opcoes.Conectividade : net::DefaultConnectivity();
  if (!conectividade.Connected()) return false;
  const int periodo = PeriodoIBPTax(opcoes.Relogio ? opcoes.Relogio() : Now());
  if (GetConfig(kGrupo, "IBPTaxSemestre", Variant("-1"), conn).AsString() == std::to_string(periodo)) return false;
  if (ServidorSecundario(conn)) return false;

  auto status = [&opcoes](const std::string& texto) {
    if (opcoes.Status)
      opcoes.Status(texto);
    else
      AtualizarStatus(texto);
  };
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
    tabela->URLDownload = URLTabelaIBPTax(conn, uf);
    tabela->AbrirTabela("");
    if (tabela->Itens().Count() > 0) {
      ncm.Open();
      status("Atualizando Registros NCMs");
      CopiarParaNcm(*tabela, ncm);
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
