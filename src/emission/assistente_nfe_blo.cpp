/*
 * Drives the entry window of a fiscal movement: it fills the movement row and its item rows, and
 * hands lists and control states back to the window. Taking a recipient copies a person into the
 * movement and, when the state changes, picks a CFOP for the nature of operation and recalculates
 * the taxes of each item. Adding an item saves the header first; removing one sums the items table
 * again into the movement's totals and volumes. The methods share the two data sets fMov and
 * fItens. Changes to fMov stay in the open edit until somebody posts it, which here only
 * AdicionarItem does.
 */
#include "emission/assistente_nfe_blo.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "entities/calcular_impostos.h"
#include "entities/calculo.h"
#include "entities/impostos_blo.h"
#include "entities/instante_saida.h"
#include "persistence/pessoas_blo.h"
#include "platform/db/query.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

// Placeholder that SubstituirVariaveis swaps for the current date inside the observations of a
// nature of operation.
const char* const kVariavelData = "@dataAtual";

void Aviso(const std::string& texto, int flags) { Mensagem(texto, kTituloAssistenteNFe, flags); }

// A row being inserted counts as editable too: calling Edit is needed only when neither state
// holds, and AdicionarItem posts only when one of them does.
bool EmEdicao(const db::TQueryDataSet& ds) {
  return ds.State() == db::TDataSetState::dsEdit || ds.State() == db::TDataSetState::dsInsert;
}

// Fields the shared movement query joins from other tables (nature, carrier): kept in the row for the window,
// never written back; a movement query without them simply has nothing to show.
void DefinirSeExiste(db::TQueryDataSet& ds, const std::string& campo, const Variant& valor) {
  if (db::TDataField* f = ds.FindField(campo)) f->SetValue(valor);
}

// A text of digits only as a non-negative whole number; empty for anything else.
std::optional<int64_t> InteiroNaoNegativo(const std::string& texto) {
  // At most 18 digits are taken because every such number fits in int64_t, whose largest value has
  // 19, so strtoll cannot overflow. " 007 " gives 7; "12a" and blank text give nothing.
  const std::string t = Trim(texto);
  if (t.empty() || t.size() > 18 || !TextoNumerico(t)) return std::nullopt;
  return std::strtoll(t.c_str(), nullptr, 10);
}

// A combo's code for a numeric column: null when the item carries none.
Variant CodigoNumerico(const std::string& item) {
  const std::optional<int64_t> codigo = InteiroNaoNegativo(ExtrairCodigo(item));
  return codigo ? Variant(*codigo) : Variant();
}

// Unlike CodigoNumerico, this never yields null: the extracted text is stored as it comes.
Variant CodigoTexto(const std::string& item) { return Variant(ExtrairCodigo(item)); }

// Brings a sum to two decimals by way of its text, without passing through double.
Currency ParaCentavos(Currency valor) { return Currency::Parse(valor.ToFixed(2)); }

// Goes through double to use the rounding routine of TCalculo, which CalcularVolumes also uses for
// the quantity.
Currency Arredondado(Currency valor) { return Currency::FromDouble(TCalculo::Arredondamento(valor.ToDouble(), -2)); }

// The CFOP group of a destination: the two first digits a CFOP may begin with.
std::pair<std::string, std::string> GrupoCfop(const std::string& uf) {
  // "EX" is tested first, so a foreign destination takes 3/7 whatever the company's own state. For
  // a company in SP, a recipient in SP gives 1/5 and one in RJ gives 2/6. The first digit of each
  // pair is for entries, the second for exits.
  if (uf == "EX") return {"3", "7"};
  if (uf == DadosEmpresa.UF) return {"1", "5"};
  return {"2", "6"};
}

// What the person lists and the direct look-ups read: the person with its city, columns as the lists show them.
const char* const kColunasPessoa =
    "SELECT\n"
    "  p.idPessoa AS `ID`,\n"
    "  p.tipo AS `Tipo`,\n"
    "  p.razaoSocial AS `Razão Social`,\n"
    "  p.nomeFantasia AS `Nome Fantasia`,\n"
    "  p.cpfCnpj AS `CPF / CNPJ`,\n"
    "  p.rgIe AS `RG / IE`,\n"
    "  c.uf AS `UF`,\n"
    "  c.cidade AS `Cidade`,\n"
    "  p.codCidade AS `Cod. Cidade`,\n"
    "  p.bairro AS `Bairro`,\n"
    "  p.logradouro AS `Logradouro`,\n"
    "  p.numero AS `Número`,\n"
    "  p.complemento AS `Complemento`,\n"
    "  p.cep AS `cep`,\n"
    "  p.tel AS `Telefone`,\n"
    "  p.email AS `e-mail`,\n"
    "  p.codPais AS `codPais`\n"
    "FROM pessoas p\n"
    "LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
    "WHERE p.tpCliente = :papel\n";

// The aliases are a contract with TomarTransportador, which reads the columns by these names. The
// text ends inside an open WHERE, so callers append "AND ..." and must bind :papel.
const char* const kColunasTransportador =
    "SELECT\n"
    "  p.idPessoa AS `ID`,\n"
    "  p.razaoSocial AS `Razão Social`,\n"
    "  p.cpfCnpj AS `CPF / CNPJ`,\n"
    "  p.rgIe AS `RG / IE`,\n"
    "  c.uf AS `UF`,\n"
    "  c.cidade AS `Cidade`,\n"
    "  p.bairro AS `Bairro`,\n"
    "  p.logradouro AS `Logradouro`,\n"
    "  p.numero AS `Número`,\n"
    "  p.placaVeiculo AS `Placa`,\n"
    "  p.ufVeiculo AS `UF Veic.`,\n"
    "  p.rntc AS `RNTC`\n"
    "FROM pessoas p\n"
    "LEFT JOIN cidades c ON c.codCidade = p.codCidade\n"
    "WHERE p.tpTransportador = :papel\n";

// One row of a direct look-up, open on the connection; empty when none.
std::unique_ptr<db::TQueryDataSet> Ler(db::TConnection& conexao, const std::string& sql,
                                       const std::vector<std::pair<std::string, Variant>>& parametros) {
  // The caller owns the data set, and the row can be read only while that pointer lives; callers
  // keep it in a local until the Tomar... method has copied the columns.
  auto q = std::make_unique<db::TQueryDataSet>(conexao);
  q->SetSQLText(sql);
  for (const auto& [nome, valor] : parametros) q->ParamByName(nome) = valor;
  q->Open();
  if (q->IsEmpty()) return nullptr;
  q->First();
  return q;
}

}  // namespace

// Safe to repeat: an edit or insert already open goes on, with the values set so far. Methods that
// write to fMov call it before the first assignment.
void TAssistenteNFeBlo::Editar() {
  if (!EmEdicao(fMov)) fMov.Edit();
}

// Habilitar is worked out only for the "E" list; elsewhere it keeps its default. In that list a
// tpNota of "NFe" or "NFCe" turns it off and any other turns it on.
TControlesAidf TAssistenteNFeBlo::ControlesAidf() {
  TControlesAidf c;
  c.VoltarSituacao = true;
  if (TipoListaMovimentacao == "E") {
    const std::string tpNota = fMov.FieldByName("tpNota").AsString();
    c.Habilitar = tpNota != "NFe" && tpNota != "NFCe";
  }
  return c;
}

// Writes the nature into the movement and remembers whether it is a transfer. If the id has no
// row, both texts are empty, so NaturezaTransferencia becomes false, yet the id is still written.
void TAssistenteNFeBlo::CarregarNaturezaOperacao(std::optional<int64_t> idNatOp) {
  if (!idNatOp) return;
  db::TQuery q(fMov.Connection(), "SELECT transferencia, alteraProduto FROM nat_op WHERE idNatOp = :idNatOp");
  q.ParamByName("idNatOp") = Variant(*idNatOp);
  q.Open();
  const std::string transferencia = q.Eof() ? "" : q.FieldByName("transferencia").AsString();
  const std::string alteraProduto = q.Eof() ? "" : q.FieldByName("alteraProduto").AsString();
  Editar();
  fMov.FieldByName("idNatOp") = Variant(*idNatOp);
  DefinirSeExiste(fMov, "alteraProduto", Variant(alteraProduto));
  NaturezaTransferencia = transferencia == "S";
}

// Rebuilds the complementary information, then tries to give an unnumbered movement an AIDF. It
// acts only when the selection changed or the movement is being inserted; otherwise merely leaving
// the field would overwrite infCpl on a stored movement.
TControlesAidf TAssistenteNFeBlo::SairNaturezaOperacao(std::optional<int64_t> idNatOp, bool selecaoAlterada) {
  if (!selecaoAlterada && fMov.State() != db::TDataSetState::dsInsert) return {};
  db::TConnection& conexao = fMov.Connection();
  // The Simples Nacional text is offered to GetConfig only when the company's CRT is 1; for other
  // regimes the value passed is empty.
  std::string texto =
      GetConfig("InfoGeral", "infCplNFe", Variant(DadosEmpresa.CRT == 1 ? kTextoSimplesNacional : ""), conexao)
          .AsString();
  if (idNatOp) {
    db::TQuery q(conexao, "SELECT obs FROM nat_op WHERE idNatOp = :idNatOp");
    q.ParamByName("idNatOp") = Variant(*idNatOp);
    q.Open();
    const std::string obs = q.Eof() ? "" : q.FieldByName("obs").AsString();
    if (!obs.empty()) {
      // The break goes in only when there is text before it, so the observation never starts with
      // an empty line.
      if (!Trim(texto).empty()) texto += "\r";
      texto += SubstituirVariaveis(obs);
    }
  }
  Editar();
  // Replaces the whole field, including anything typed there before.
  fMov.FieldByName("infCpl") = Variant(texto);

  // A movement that already has a number keeps the AIDF it was numbered under.
  if (fMov.FieldByName("numNF").AsLargeInt() != 0) return {};
  TControlesAidf controles = ControlesAidf();
  // Takes the first series that still has numbers left. A null ultimoNumero counts as 0, so an
  // unused AIDF qualifies; with numFinal 50, a last number of 49 still passes and 50 does not.
  // When none is left the movement's AIDF fields stay untouched.
  db::TQuery aidf(conexao,
                  "SELECT idAidf, especie, serie, aidf\n"
                  "FROM aidfs\n"
                  "WHERE especie = :especie\n"
                  "  AND COALESCE(ultimoNumero, 0) < numFinal\n"
                  "ORDER BY serie\n"
                  "LIMIT 1");
  aidf.ParamByName("especie") = Variant("NFe");
  aidf.Open();
  if (!aidf.Eof()) {
    fMov.FieldByName("idAidf") = aidf.FieldByName("idAidf");
    fMov.FieldByName("especie") = aidf.FieldByName("especie");
    fMov.FieldByName("serie") = aidf.FieldByName("serie");
    fMov.FieldByName("aidf") = aidf.FieldByName("aidf");
    controles.AidfTomada = true;
  }
  return controles;
}

// Moves the movement to another nature: finds the CFOP, recalculates and posts item after item,
// and stores the nature last. On false the items before the stopped one are already posted with
// the new CFOP, while idNatOp has not been written. Without an id there is nothing to do and the
// result is true.
bool TAssistenteNFeBlo::AlterarNaturezaOperacao(std::optional<int64_t> idNatOp) {
  if (!idNatOp) return true;
  db::TConnection& conexao = fMov.Connection();
  Editar();
  {
    db::TQuery q(conexao, "SELECT tipo FROM nat_op WHERE idNatOp = :idNatOp");
    q.ParamByName("idNatOp") = Variant(*idNatOp);
    q.Open();
    DefinirSeExiste(fMov, "tipoNatOp", Variant(q.Eof() ? std::string() : q.FieldByName("tipo").AsString()));
  }
  // The state comes from the movement row, so a caller changing the recipient must write uf before
  // calling.
  const auto [primeiro, segundo] = GrupoCfop(fMov.FieldByName("uf").AsString());
  // Both digits of the group are searched and the lowest code wins: if the nature has 2102 and
  // 6102, 2102 is taken. No match leaves the CFOP empty, and the items are still run through
  // RecalcularItem with it.
  db::TQuery q(conexao,
               "SELECT codCfop\n"
               "FROM cfops\n"
               "WHERE idNatOp = :idNatOp\n"
               "  AND (codCfop LIKE :grupo1 OR codCfop LIKE :grupo2)\n"
               "ORDER BY codCfop\n"
               "LIMIT 1");
  q.ParamByName("idNatOp") = Variant(*idNatOp);
  q.ParamByName("grupo1") = Variant(primeiro + "%");
  q.ParamByName("grupo2") = Variant(segundo + "%");
  q.Open();
  const std::string cfop = q.Eof() ? "" : q.FieldByName("codCfop").AsString();

  if (!fItens.Active()) fItens.Open();
  // Each item is posted before Next moves on, so a later failure does not undo it. After a full
  // pass the cursor stands past the last item.
  for (fItens.First(); !fItens.Eof(); fItens.Next()) {
    fItens.Edit();
    try {
      if (!RecalcularItem(cfop)) {
        // A stopped item goes back to what it was: its old CFOP with the taxes that belong to it.
        if (!ManterItemInterrompido) fItens.Cancel();
        return false;
      }
    } catch (...) {
      // An exception treats the open item just as a refusal does, then travels on to the caller.
      if (!ManterItemInterrompido) fItens.Cancel();
      throw;
    }
    fItens.Post();
  }
  // Comes after the loop so that the movement takes the new nature only once all its items have
  // been accepted.
  CarregarNaturezaOperacao(idNatOp);
  return true;
}

// Expects fItens in edit on the item to change, and neither posts nor cancels: true tells the
// caller to post, false to stop. It writes the CFOP, then the rule's codes and rates, then the
// calculated bases and values.
bool TAssistenteNFeBlo::RecalcularItem(const std::string& cfop) {
  fItens.FieldByName("codCfop") = Variant(cfop);
  TImpostosBlo impostos(fMov.Connection());
  TReturnCustom<TImpostosDto*> lido = impostos.SelectByCfop(cfop);
  // The unique_ptr takes the rule before any check, so it is released on every way out.
  const std::unique_ptr<TImpostosDto> regra = lido.Take();
  if (lido.HasError || !regra) {
    // A CFOP without a rule of its own keeps the item's taxes.
    if (lido.Mensage.find("diverge de um") != std::string::npos) return true;
    Mensagem(lido.Mensage, Titulo, MB_ICONINFORMATION);
    return false;
  }
  auto copiar = [this](const char* campo, const Variant& valor) { fItens.FieldByName(campo) = valor; };
  copiar("cstICMS", Variant(regra->CstICMS->Value()));
  copiar("pRedICMS", Variant(regra->PRedICMS->Value()));
  copiar("pICMS", Variant(regra->PICMS->Value()));
  copiar("pAgrICMSST", Variant(regra->PAgrICMSST->Value()));
  copiar("pRedICMSST", Variant(regra->PRedICMSST->Value()));
  copiar("pICMSST", Variant(regra->PICMSST->Value()));
  copiar("cstPIS", Variant(regra->CstPIS->Value()));
  copiar("pPIS", Variant(regra->PPIS->Value()));
  copiar("cstCOFINS", Variant(regra->CstCOFINS->Value()));
  copiar("pCOFINS", Variant(regra->PCOFINS->Value()));
  copiar("cstIPI", Variant(regra->CstIPI->Value()));
  copiar("pIPI", Variant(regra->PIPI->Value()));

  TcalcularImpostos calculo;
  // Must follow the copies above: the calculation is loaded from the item row, and loading it
  // earlier would use the rates of the old CFOP.
  CarregarItem(calculo, fItens, fMov.FieldByName("modFrete").AsInteger());
  calculo.Calcular();

  // Ties the two item columns of a tax to its calculated base and value, with the name shown when
  // the base is refused.
  struct TBase {
    const char* Base;
    const char* Valor;
    Currency BC, V;
    const char* Nome;
  };
  const TBase bases[] = {
      {"bcICMS", "vICMS", calculo.ICMS().BC, calculo.ICMS().Valor, "ICMS"},
      {"bcICMSST", "vICMSST", calculo.ICMSST().BC, calculo.ICMSST().Valor, "ICMS ST"},
      {"bcFCP", "vFCP", calculo.FCP().BC, calculo.FCP().Valor, "FCP"},
      {"bcFCPST", "vFCPST", calculo.FCPST().BC, calculo.FCPST().Valor, "FCP ST"},
      {"bcFCPSTRet", "vFCPSTRet", calculo.FCPSTRet().BC, calculo.FCPSTRet().Valor, "FCP ST Retido"},
      {"bcPIS", "vPIS", calculo.PIS().BC, calculo.PIS().Valor, "PIS"},
      {"bcCOFINS", "vCOFINS", calculo.COMFINS().BC, calculo.COMFINS().Valor, "COFINS"},
      {"bcIPI", "vIPI", calculo.IPI().BC, calculo.IPI().Valor, "IPI"},
  };
  // Checks and writes go tax by tax. With an ICMS base of 100 and an ICMS ST base of -5, the ICMS
  // columns are already filled when the loop stops, so it is the caller's Cancel that restores the
  // row. A base of zero is accepted.
  for (const TBase& b : bases) {
    if (b.BC < Currency()) {
      Mensagem(std::string("A Base de Cálculo do ") + b.Nome + " não pode ser menor que zero.", Titulo, MB_ICONERROR);
      return false;
    }
    fItens.FieldByName(b.Base) = Variant(b.BC);
    fItens.FieldByName(b.Valor) = Variant(b.V);
  }
  return true;
}

std::string TAssistenteNFeBlo::SubstituirVariaveis(const std::string& texto) {
  return SubstituirTexto(texto, kVariavelData, FormatarDataBR(Date()));
}

// Puts the window's choices into the movement row but does not post it; the result is always true.
bool TAssistenteNFeBlo::GravarCabecalho(const TEscolhasCabecalho& escolhas) {
  db::TConnection& conexao = fMov.Connection();
  Editar();
  // The operator is filled in only while empty, so a later save by someone else keeps the first
  // one. An IdOperador that is not a plain number leaves the field as it is.
  if (fMov.FieldByName("idOperador").IsNull() || fMov.FieldByName("idOperador").AsString().empty()) {
    const std::optional<int64_t> operador = InteiroNaoNegativo(IdOperador);
    if (operador) fMov.FieldByName("idOperador") = Variant(*operador);
  }
  // Generated once; later saves keep the same identifier.
  if (fMov.FieldByName("uuId").AsString().empty()) fMov.FieldByName("uuId") = Variant(GetUUID(conexao));
  // A combo item without a numeric code stores null in these numeric columns, while docProprio and
  // stMov receive text.
  fMov.FieldByName("idNatOp") = CodigoNumerico(escolhas.NaturezaOperacao);
  fMov.FieldByName("docProprio") = CodigoTexto(escolhas.DocProprio);
  fMov.FieldByName("finNFe") = CodigoNumerico(escolhas.Finalidade);
  fMov.FieldByName("stMov") = CodigoTexto(escolhas.Situacao);
  fMov.FieldByName("modFrete") = CodigoNumerico(escolhas.ModFrete);
  DefinirSeExiste(fMov, "natOp", Variant(ExtrairDescricao(escolhas.NaturezaOperacao)));
  MarcarHoraEmissao(fMov);
  // Configured defaults fill only blank fields, so typed ones survive. If either ends up filled,
  // the numbering is set to "1"; CalcularVolumes likewise needs one of the two before it writes
  // anything.
  if (TipoListaMovimentacao == "S") {
    if (fMov.FieldByName("especieVolumes").AsString().empty())
      fMov.FieldByName("especieVolumes") = Variant(GetConfig("InfoGeral", "especie", Variant(""), conexao).AsString());
    if (fMov.FieldByName("marcaVolumes").AsString().empty())
      fMov.FieldByName("marcaVolumes") = Variant(GetConfig("InfoGeral", "marca", Variant(""), conexao).AsString());
    if (!fMov.FieldByName("especieVolumes").AsString().empty() || !fMov.FieldByName("marcaVolumes").AsString().empty())
      fMov.FieldByName("numeracaoVolumes") = Variant("1");
  }
  return true;
}

// Uses the highest idItem rather than the row count, so gaps left by removed items cause no
// duplicates: items 1, 2 and 5 give 6. Rows are numbered from 1, and a closed or empty set gives
// 1.
int32_t TAssistenteNFeBlo::ProximoItem() {
  if (!fItens.Active() || fItens.IsEmpty()) return 1;
  const int campo = fItens.FieldIndex("idItem");
  int32_t ultimo = 0;
  for (int recNo = 1; recNo <= fItens.RecordCount(); ++recNo)
    ultimo = std::max(ultimo, fItens.RowValue(recNo, campo).AsInteger());
  return ultimo + 1;
}

// Sums the items in the database, not in fItens, so an item still being edited is not counted:
// post it first. The totals go into the open movement row, which is left unposted.
void TAssistenteNFeBlo::TotalizarMovimento() {
  // Items with code 101 are left out of valICMS, though their base still enters bcICMS. The
  // COALESCE around cstICMS matters: a null compared with <> is not true, so without it items with
  // no code would lose their ICMS from the total. The outer ones give 0 for a movement without
  // items.
  db::TQuery q(
      fMov.Connection(),
      "SELECT\n"
      "  COALESCE(SUM(bcICMS), 0) AS bcICMS,\n"
      "  COALESCE(SUM(CASE WHEN COALESCE(cstICMS, '') <> :csosnSemICMS THEN vICMS ELSE 0 END), 0) AS valICMS,\n"
      "  COALESCE(SUM(vICMSST), 0) AS valICMSST,\n"
      "  COALESCE(SUM(subTotal), 0) AS totalBruto,\n"
      "  COALESCE(SUM(valDesconto), 0) AS valDesconto,\n"
      "  COALESCE(SUM(valOutrasDespesas), 0) AS valOutrasDespesas,\n"
      "  COALESCE(SUM(valFrete), 0) AS valFrete,\n"
      "  COALESCE(SUM(valSeguro), 0) AS valSeguro,\n"
      "  COALESCE(SUM(bcICMSST), 0) AS bcICMSST,\n"
      "  COALESCE(SUM(vPIS), 0) AS valPIS,\n"
      "  COALESCE(SUM(vCOFINS), 0) AS valCOFINS,\n"
      "  COALESCE(SUM(vIPI), 0) AS valIPI,\n"
      "  COALESCE(SUM(vII), 0) AS valII,\n"
      "  COALESCE(SUM(vFCP), 0) AS valFCP,\n"
      "  COALESCE(SUM(vFCPST), 0) AS valFCPST,\n"
      "  COALESCE(SUM(vFCPSTRet), 0) AS valFCPSTRet\n"
      "FROM itens\n"
      "WHERE idMovimentacao = :idMovimentacao");
  q.ParamByName("csosnSemICMS") = Variant("101");
  q.ParamByName("idMovimentacao") = fMov.FieldByName("idMovimentacao").Value();
  q.Open();
  auto soma = [&q](const char* campo) { return q.FieldByName(campo).AsCurrency(); };
  Editar();
  // Each name is at once an alias of the query and a column of the movement, so a new total needs
  // the same name in both and in this list.
  for (const char* campo :
       {"bcICMS", "valICMS", "valICMSST", "totalBruto", "valDesconto", "valOutrasDespesas", "valFrete", "valSeguro",
        "bcICMSST", "valPIS", "valCOFINS", "valIPI", "valII", "valFCP", "valFCPST", "valFCPSTRet"})
    fMov.FieldByName(campo) = Variant(Arredondado(soma(campo)));
  // Works from the unrounded sums and brings only the result to cents. Gross 1000, discount 50,
  // freight 30, insurance 5, other expenses 10, II 0 and IPI 20 give 1015.
  Currency liquido = ParaCentavos(soma("totalBruto") - soma("valDesconto") + soma("valFrete") + soma("valSeguro") +
                                  soma("valOutrasDespesas") + soma("valII") + soma("valIPI"));
  // Only movements marked "S" charge the substitution taxes on top: with ICMS ST 40 and FCP ST 4,
  // the 1015 above becomes 1059.
  if (fMov.FieldByName("somaICMSST").AsString() == "S")
    liquido = ParaCentavos(liquido + soma("valICMSST") + soma("valFCPST"));
  fMov.FieldByName("totalLiquido") = Variant(liquido);
  CalcularVolumes();
}

void TAssistenteNFeBlo::CalcularVolumes() {
  db::TQuery q(fMov.Connection(),
               "SELECT\n"
               "  COALESCE(SUM(qtde), 0) AS qtde,\n"
               "  COALESCE(SUM(qtde * pesoBruto), 0) AS pesoBruto,\n"
               "  COALESCE(SUM(qtde * pesoLiquido), 0) AS pesoLiquido\n"
               "FROM itens\n"
               "WHERE idMovimentacao = :idMovimentacao");
  q.ParamByName("idMovimentacao") = fMov.FieldByName("idMovimentacao").Value();
  q.Open();
  const double bruto = q.FieldByName("pesoBruto").AsFloat();
  const double liquido = q.FieldByName("pesoLiquido").AsFloat();
  // Gives up only when both weights are missing; with just one present, both are written and the
  // other becomes zero.
  if (bruto <= 0 && liquido <= 0) return;
  if (TipoListaMovimentacao != "S") return;
  if (fMov.FieldByName("especieVolumes").AsString().empty() && fMov.FieldByName("marcaVolumes").AsString().empty())
    return;
  Editar();
  fMov.FieldByName("qtdeVolumes") =
      Variant(static_cast<int32_t>(TCalculo::Arredondamento(q.FieldByName("qtde").AsFloat(), 0)));
  fMov.FieldByName("pesoB") = Variant(Currency::FromDouble(bruto));
  fMov.FieldByName("pesoL") = Variant(Currency::FromDouble(liquido));
}

// The header is posted before the item row is appended, so the item joins a movement already
// stored. Its number is taken before Append, while the set holds only existing items. The new row
// is left open for the item form.
void TAssistenteNFeBlo::AdicionarItem(const TEscolhasCabecalho& escolhas) {
  GravarCabecalho(escolhas);
  if (EmEdicao(fMov)) fMov.Post();
  SequenciaItem = ProximoItem();
  if (!fItens.Active()) fItens.Open();
  fItens.Append();
}

// True means the current item is open in edit and the caller has to post or cancel it; each
// refusal shows its own message.
bool TAssistenteNFeBlo::EditarItem(bool botaoDisponivel) {
  if (!botaoDisponivel) {
    Mensagem("Não é possivel editar registros", "Erro", MB_ICONERROR);
    return false;
  }
  if (!fItens.Active() || fItens.IsEmpty()) {
    Mensagem("Não existe registro para exibir.", "Erro", MB_ICONERROR);
    return false;
  }
  fItens.Edit();
  return true;
}

// Asks first, and a refusal changes nothing. The totals come after the deletion because they are
// read from the table, which must no longer hold the item.
void TAssistenteNFeBlo::RemoverItem() {
  if (!fItens.Active() || fItens.IsEmpty()) {
    Mensagem("A tabela não possui registros.", "Aviso", MB_ICONERROR);
    return;
  }
  try {
    if (Mensagem("Deseja apagar o registro atual?", "Apagar registro", MB_YESNO + MB_ICONQUESTION) != IDYES) return;
    fItens.Delete();
    fItens.Refresh();
    TotalizarMovimento();
  } catch (const std::exception& e) {
    // The try spans the question, the deletion, the refresh and the totals, so a failure in any of
    // them reaches the window under this one heading.
    throw Exception("Ocorreu um erro na deleção do produto.\r" + std::string(e.what()));
  }
}

std::string TAssistenteNFeBlo::ErroEdicaoItem(const std::string& erro) {
  return "Erro na abertura da ficha para edição.\r" + erro;
}

// The direction changes only the title; the rows are the same for both. The "S" in papel is the
// value of the tpCliente flag, not the direction. codPais is hidden from view but must stay in the
// query, since TomarDestinatario reads it.
TListaAuxiliarNFe TAssistenteNFeBlo::ListaPessoas(const std::string& direcao) {
  TListaAuxiliarNFe l;
  l.Titulo = direcao == "S" ? "Lista auxiliar de Clientes" : "Lista auxiliar de Fornecedores";
  // The search condition names real columns, not the aliases, because a WHERE cannot refer to an
  // alias of its own SELECT.
  l.SQL = std::string(kColunasPessoa) + "  AND " +
          CondicaoBusca({"p.idPessoa", "p.tipo", "p.razaoSocial", "p.nomeFantasia", "p.cpfCnpj", "p.rgIe", "c.uf", "c.cidade",
                 "p.codCidade", "p.bairro", "p.logradouro", "p.numero", "p.complemento", "p.cep", "p.tel", "p.email"}) +
          "ORDER BY p.razaoSocial";
  l.Parametros = {{"papel", Variant("S")}};
  l.Ocultos = {"codPais"};
  return l;
}

TListaAuxiliarNFe TAssistenteNFeBlo::ListaTransportadores() {
  TListaAuxiliarNFe l;
  l.Titulo = "Lista auxiliar de Transportadores";
  l.SQL = std::string(kColunasTransportador) + "  AND " +
          CondicaoBusca({"p.idPessoa", "p.razaoSocial", "p.cpfCnpj", "p.rgIe", "c.uf", "c.cidade", "p.bairro", "p.logradouro",
                 "p.numero", "p.placaVeiculo", "p.ufVeiculo", "p.rntc"}) +
          "ORDER BY p.razaoSocial";
  l.Parametros = {{"papel", Variant("S")}};
  return l;
}

// Serves recipient and carrier alike; TomarCidadeDestinatario and TomarCidadeTransportador read
// the chosen row by these aliases.
TListaAuxiliarNFe TAssistenteNFeBlo::ListaCidades() {
  TListaAuxiliarNFe l;
  l.Titulo = "Lista auxiliar de Cidades";
  l.SQL =
      "SELECT\n"
      "  uf AS `UF`,\n"
      "  cidade AS `Cidade`,\n"
      "  codCidade AS `Cod. Cidade`\n"
      "FROM cidades\n"
      "WHERE " +
      CondicaoBusca({"uf", "cidade", "codCidade"}) + "ORDER BY uf, cidade";
  return l;
}

// Offers any AIDF whose species matches the pattern, without looking at the numbers left as
// SairNaturezaOperacao does. TomarAidf reads the chosen row.
TListaAuxiliarNFe TAssistenteNFeBlo::ListaAidfs() {
  TListaAuxiliarNFe l;
  l.Titulo = "Lista auxiliar de AIDFs";
  l.SQL =
      "SELECT\n"
      "  idAidf AS `Id. AIDF`,\n"
      "  especie AS `Espécie`,\n"
      "  serie AS `Série`,\n"
      "  aidf AS `AIDF`\n"
      "FROM aidfs\n"
      "WHERE especie LIKE :especie\n"
      "  AND " +
      CondicaoBusca({"idAidf", "especie", "serie", "aidf"}) + "ORDER BY especie, serie, aidf";
  l.Parametros = {{"especie", Variant("%NFE%")}};
  return l;
}

// Only the exact city name "EXTERIOR" gives an empty country; anything else, an empty city
// included, gives "BRASIL".
std::string TAssistenteNFeBlo::PaisDaCidade(const std::string& cidade) {
  return cidade == "EXTERIOR" ? std::string() : std::string("BRASIL");
}

// Copies a person row into the movement. The row must carry the aliases of kColunasPessoa, whether
// it comes from the list or from a direct look-up.
TDestinatarioTomado TAssistenteNFeBlo::TomarDestinatario(db::TQueryDataSet& linha, std::optional<int64_t> idNatOp) {
  // Read before the copy below overwrites uf; the comparison at the end depends on it.
  const std::string ufAnterior = fMov.FieldByName("uf").AsString();
  auto coluna = [&linha](const char* nome) { return linha.FieldByName(nome).Value(); };
  Editar();
  fMov.FieldByName("idPessoa") = coluna("ID");
  fMov.FieldByName("nomePessoa") = coluna("Razão Social");
  fMov.FieldByName("cpfCnpj") = coluna("CPF / CNPJ");
  fMov.FieldByName("codcidade") = coluna("Cod. Cidade");
  fMov.FieldByName("codPais") = coluna("codPais");
  fMov.FieldByName("uf") = coluna("UF");
  fMov.FieldByName("cidade") = coluna("Cidade");
  fMov.FieldByName("bairro") = coluna("Bairro");
  fMov.FieldByName("logradouro") = coluna("Logradouro");
  fMov.FieldByName("numero") = coluna("Número");
  fMov.FieldByName("complemento") = coluna("Complemento");
  fMov.FieldByName("cep") = coluna("cep");
  fMov.FieldByName("telefone") = coluna("Telefone");
  fMov.FieldByName("emial") = coluna("e-mail");
  const std::string uf = linha.FieldByName("UF").AsString();
  const std::string rgIe = linha.FieldByName("RG / IE").AsString();
  // A state registration that does not pass for the person's state is left blank in the movement;
  // the person's own record is not changed.
  fMov.FieldByName("rgIe") = Variant(ValidarIE(rgIe, uf) ? rgIe : std::string());

  TDestinatarioTomado tomado;
  tomado.Pais = PaisDaCidade(linha.FieldByName("Cidade").AsString());
  // The CFOP group depends on the state, so going from SP to RJ calls for a recalculation. The
  // first recipient of a movement, with no state before it, does not trigger one.
  if (!ufAnterior.empty() && ufAnterior != uf) {
    AlterarNaturezaOperacao(idNatOp);
    tomado.ItensRecalculados = true;
  }
  return tomado;
}

std::optional<TDestinatarioTomado> TAssistenteNFeBlo::DestinatarioPorId(const std::string& nome,
                                                                        std::optional<int64_t> idNatOp) {
  // The name box also accepts an id: "12" is looked up, while "12 de Maio Ltda" is not all digits
  // and returns empty without a query.
  const std::optional<int64_t> id = InteiroNaoNegativo(nome);
  if (!id) return std::nullopt;
  const auto linha = Ler(fMov.Connection(), std::string(kColunasPessoa) + "  AND p.idPessoa = :idPessoa",
                         {{"papel", Variant("S")}, {"idPessoa", Variant(*id)}});
  if (!linha) return std::nullopt;
  return TomarDestinatario(*linha, idNatOp);
}

// The document is compared as given, so it must be punctuated as in the registry. If several
// people share it, the first by name is taken.
bool TAssistenteNFeBlo::LocalizarDestinatario(const std::string& cpfCnpj, std::optional<int64_t> idNatOp) {
  const auto linha = Ler(fMov.Connection(),
                         std::string(kColunasPessoa) + "  AND p.cpfCnpj = :cpfCnpj\nORDER BY p.razaoSocial\nLIMIT 1",
                         {{"papel", Variant("S")}, {"cpfCnpj", Variant(cpfCnpj)}});
  if (!linha) return false;
  TomarDestinatario(*linha, idNatOp);
  return true;
}

// Turns the answer of a CNPJ look-up into a customer in the registry. It only stores the person;
// the caller searches again to bring it into the movement.
bool TAssistenteNFeBlo::CadastrarPessoaPeloCnpj(const TReturnCustom<TDadosCnpj>& consulta) {
  if (consulta.HasError) {
    Aviso(consulta.Mensage == kTempoEsgotadoConsultaCnpj ? "Não foi possível realizar a consulta do CNPJ"
                                                         : consulta.Mensage,
          MB_ICONERROR);
    return false;
  }
  const TDadosCnpj& d = consulta.Value;
  TPessoasDto pessoa;
  pessoa.Tipo->SetValue("J");
  pessoa.TpCliente->SetValue("S");
  pessoa.CpfCnpj->SetValue(d.Cnpj);
  // Both names are cut to their first 45 characters.
  pessoa.RazaoSocial->SetValue(Utf8Left(d.RazaoSocial, 45));
  pessoa.NomeFantasia->SetValue(Utf8Left(d.NomeFantasia, 45));
  pessoa.Tel->SetValue(ApenasDigitos(d.Telefone));
  pessoa.Cep->SetValue(ApenasDigitos(d.Cep));
  pessoa.CodPais->SetValue(d.CodPais);
  // A municipality the look-up could not place stays empty rather than naming no city of the registry.
  if (!d.CodCidade.empty()) pessoa.CodCidade->SetValue(d.CodCidade);
  pessoa.Bairro->SetValue(d.Bairro);
  pessoa.Logradouro->SetValue(d.Logradouro);
  pessoa.Numero->SetValue(d.Numero);
  pessoa.Complemento->SetValue(d.Complemento);
  pessoa.Email->SetValue(d.Email);
  db::TConnection& conexao = fMov.Connection();
  TPessoasBlo pessoas(conexao);
  pessoas.SetDto(&pessoa);
  const TReturnBoolean gravado = pessoas.Post();
  // The DTO is a local only lent to the business object, so the pointer is withdrawn as soon as
  // the post is over.
  pessoas.SetDto(nullptr);
  if (gravado.HasError) {
    Aviso(gravado.Mensage, MB_ICONERROR);
    return false;
  }
  // Commits the connection of the movement itself, so whatever else is pending on it becomes
  // permanent along with the new person.
  conexao.Commit();
  return true;
}

// The registry is searched first; only a CNPJ missing there goes to consultar, is registered and
// is then searched again. The result tells the window which step ended the search; a malformed CPF
// also returns CnpjInvalido.
TResultadoCnpj TAssistenteNFeBlo::DestinatarioPorCnpj(
    const std::string& texto, const std::function<TReturnCustom<TDadosCnpj>(const std::string& cnpj)>& consultar,
    std::optional<int64_t> idNatOp) {
  // A person's CPF: there is no public look-up of CPFs, so only the registry is searched.
  if (ApenasDigitos(texto).size() == 11) {
    if (!ValidarCPF(texto)) {
      Aviso("O valor informado não é um CPF válido.", MB_ICONINFORMATION);
      return TResultadoCnpj::CnpjInvalido;
    }
    return LocalizarDestinatario(texto, idNatOp) ? TResultadoCnpj::Localizado : TResultadoCnpj::CpfNaoCadastrado;
  }
  if (!ValidarCNPJ(texto)) {
    Aviso("O valor informado não é um CNPJ válido.", MB_ICONINFORMATION);
    return TResultadoCnpj::CnpjInvalido;
  }
  if (LocalizarDestinatario(texto, idNatOp)) return TResultadoCnpj::Localizado;
  // Checked only here, so a person already registered can be found even with no look-up installed.
  if (!consultar) throw std::logic_error("A consulta de CNPJ não foi instalada.");
  if (!CadastrarPessoaPeloCnpj(consultar(texto))) return TResultadoCnpj::ConsultaFalhou;
  // The second search uses the text typed, while the record holds the CNPJ the look-up returned;
  // if they are written differently, the person exists but the result is NaoLocalizado.
  return LocalizarDestinatario(texto, idNatOp) ? TResultadoCnpj::Cadastrado : TResultadoCnpj::NaoLocalizado;
}

// Copies the carrier, its vehicle and its address; the name and documents are set only if the
// movement query has those columns.
void TAssistenteNFeBlo::TomarTransportador(db::TQueryDataSet& linha) {
  auto coluna = [&linha](const char* nome) { return linha.FieldByName(nome).Value(); };
  Editar();
  fMov.FieldByName("IdTransportador") = coluna("ID");
  DefinirSeExiste(fMov, "nomeTransportador", coluna("Razão Social"));
  DefinirSeExiste(fMov, "cpfCnpjTransportador", coluna("CPF / CNPJ"));
  DefinirSeExiste(fMov, "rgIeTransportador", coluna("RG / IE"));
  fMov.FieldByName("UfTransp") = coluna("UF");
  fMov.FieldByName("cidadeTransp") = coluna("Cidade");
  // The movement keeps the address in one field, in the order street, district, number: "Rua A",
  // "Centro" and "10" become "Rua A Centro 10".
  fMov.FieldByName("enderecoTransp") =
      Variant(linha.FieldByName("Logradouro").AsString() + " " + linha.FieldByName("Bairro").AsString() + " " +
              linha.FieldByName("Número").AsString());
  fMov.FieldByName("placaVeicTransp") = coluna("Placa");
  fMov.FieldByName("ufVeicTrans") = coluna("UF Veic.");
  fMov.FieldByName("RNTC") = coluna("RNTC");
}

// Fails silently on text that is no id or an id without a carrier, unlike
// TransportadorPorDocumento, which shows a message.
bool TAssistenteNFeBlo::TransportadorPorId(const std::string& transportador) {
  const std::optional<int64_t> id = InteiroNaoNegativo(transportador);
  if (!id) return false;
  const auto linha = Ler(fMov.Connection(), std::string(kColunasTransportador) + "  AND p.idPessoa = :idPessoa",
                         {{"papel", Variant("S")}, {"idPessoa", Variant(*id)}});
  if (!linha) return false;
  TomarTransportador(*linha);
  return true;
}

bool TAssistenteNFeBlo::TransportadorPorDocumento(const std::string& cpfCnpj) {
  const auto linha =
      Ler(fMov.Connection(),
          std::string(kColunasTransportador) + "  AND p.cpfCnpj = :cpfCnpj\nORDER BY p.razaoSocial\nLIMIT 1",
          {{"papel", Variant("S")}, {"cpfCnpj", Variant(cpfCnpj)}});
  if (!linha) {
    Aviso("Transportador não encontrado.", MB_ICONERROR);
    return false;
  }
  TomarTransportador(*linha);
  return true;
}

// Changes city and state without touching the items, which keep their CFOP; only TomarDestinatario
// compares the states. Returns the country for the window to show.
std::string TAssistenteNFeBlo::TomarCidadeDestinatario(db::TQueryDataSet& linha) {
  Editar();
  fMov.FieldByName("codcidade") = linha.FieldByName("Cod. Cidade").Value();
  fMov.FieldByName("uf") = linha.FieldByName("UF").Value();
  fMov.FieldByName("cidade") = linha.FieldByName("Cidade").Value();
  return PaisDaCidade(linha.FieldByName("Cidade").AsString());
}

void TAssistenteNFeBlo::TomarCidadeTransportador(db::TQueryDataSet& linha) {
  Editar();
  fMov.FieldByName("UfTransp") = linha.FieldByName("UF").Value();
  fMov.FieldByName("cidadeTransp") = linha.FieldByName("Cidade").Value();
}

TControlesAidf TAssistenteNFeBlo::TomarAidf(db::TQueryDataSet& linha, bool docProprio) {
  Editar();
  fMov.FieldByName("idAidf") = linha.FieldByName("Id. AIDF").Value();
  fMov.FieldByName("especie") = linha.FieldByName("Espécie").Value();
  // Only for a document of the company's own do the AIDF number and series come from the list;
  // otherwise those already in the movement stay.
  if (docProprio) {
    fMov.FieldByName("aidf") = linha.FieldByName("AIDF").Value();
    fMov.FieldByName("serie") = linha.FieldByName("Série").Value();
  }
  TControlesAidf controles = ControlesAidf();
  controles.AidfTomada = true;
  return controles;
}

}  // namespace nfe
