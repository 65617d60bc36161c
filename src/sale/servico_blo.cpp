/*
 * Builds, totals, stores and reloads a service document, with TServicoBlo holding one TServico at
 * a time. SetVenda copies the sale's header and passes each service item to AddItem, which
 * completes it with the product's tax data, appends it and has CalcularTotais run again. Gravar
 * and Substituir share Escrever, which turns the held objects into rows through the column lists,
 * and Select fills the same members back from the tables. A new member of either DTO therefore
 * needs its place in the column list and in Select, and one of TServico also in Clear and Clone.
 */
#include "sale/servico_blo.h"

#include <charconv>
#include <utility>
#include <vector>

#include "database/data_module.h"
#include "entities/calcular_impostos.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/variant.h"

namespace {

// Called from the constructor's initializer list, because fConector is a reference and must be
// bound to a real connection before the body runs.
db::TConnection& ConectorExigido(db::TConnection* conector) {
  if (!conector) throw EParamError("Informe um conector");
  return *conector;
}

// The situation codes whose base is the calculator's; a code that is not a number counts as 0.
bool CstComBase(const std::string& cst) {
  int codigo = 0;
  const char* fim = cst.data() + cst.size();
  auto [p, erro] = std::from_chars(cst.data(), fim, codigo);
  // A partial parse is refused too: "49A" stops at the A and counts as 0 rather than 49, while
  // "01" is read whole and gives 1. An empty text fails the parse and ends as 0.
  if (erro != std::errc() || p != fim) codigo = 0;
  // So "01" and "50" give true, "06" and "57" give false.
  return codigo == 1 || codigo == 2 || (codigo >= 49 && codigo <= 56) || (codigo >= 60 && codigo <= 67) ||
         (codigo >= 70 && codigo <= 75) || codigo == 98 || codigo == 99;
}

// This overload and the next are a pair: an unset date, 0, is stored as NULL and NULL is read back
// as 0. Both drop the time of day.
Variant Data(TDateTime d) { return d == 0 ? Variant() : Variant::Date(DateOf(d)); }
TDateTime Data(const Variant& v) { return v.IsNull() ? 0 : DateOf(v.AsDateTime()); }

using TColunas = std::vector<std::pair<const char*, Variant>>;

// Each column name doubles as its parameter name: idServico and idVenda give "(idServico,
// idVenda)" and "(:idServico, :idVenda)". Values are bound, but the table and column names go into
// the SQL text as they are, so they must be fixed names from the code.
void Inserir(db::TConnection& conector, const char* tabela, const TColunas& colunas) {
  std::string nomes, valores;
  for (const auto& [coluna, valor] : colunas) {
    nomes += std::string(nomes.empty() ? "" : ", ") + coluna;
    valores += std::string(valores.empty() ? ":" : ", :") + coluna;
  }
  db::TQuery q(conector, std::string("INSERT INTO ") + tabela + " (" + nomes + ")\nVALUES (" + valores + ")");
  for (const auto& [coluna, valor] : colunas) q.ParamByName(coluna) = valor;
  q.ExecSQL();
}

// Column names must match the table and the names Select reads. The two dates go through Data to
// become NULL when unset; the other members are passed as they stand, so a missing IdVenda is
// handed over as 0.
TColunas ColunasServico(const TServico& s) {
  return {{"idServico", Variant(s.IdServico)},
          {"idVenda", Variant(s.IdVenda)},
          {"idPessoa", Variant(s.IdPessoa)},
          {"bairro", Variant(s.Bairro)},
          {"logradouro", Variant(s.Logradouro)},
          {"numero", Variant(s.Numero)},
          {"codcidade", Variant(s.Codcidade)},
          {"modoServ", Variant(s.ModoServ)},
          {"dtEmissao", Data(s.DtEmissao)},
          {"dtPrestacao", Data(s.DtPrestacao)},
          {"especie", Variant(s.Especie)},
          {"serie", Variant(s.Serie)},
          {"chaveNFe", Variant(s.ChaveNFe)},
          {"fContinuo", Variant(s.FContinuo)},
          {"statusRps", Variant(s.StatusRps)},
          {"cancelado", Variant(s.Cancelado)},
          {"motivoCancelamento", Variant(s.MotivoCancelamento)},
          {"vTotal", Variant(s.VTotal)},
          {"codServio", Variant(s.CodServio)},
          {"vRecTribCofins", Variant(s.VRecTribCofins)},
          {"vRecTribPis", Variant(s.VRecTribPis)},
          {"vRecTribCsl", Variant(s.VRecTribCsl)},
          {"vRecTribIrpj", Variant(s.VRecTribIrpj)},
          {"vCofinsRetFonte", Variant(s.VCofinsRetFonte)},
          {"vPisRetFonte", Variant(s.VPisRetFonte)},
          {"vCslRetFonte", Variant(s.VCslRetFonte)},
          {"vIrpjRetFonte", Variant(s.VIrpjRetFonte)},
          {"vInssRetFonte", Variant(s.VInssRetFonte)},
          {"vIrrfRetFonte", Variant(s.VIrrfRetFonte)},
          {"AMIDF", Variant(s.AMIDF)},
          {"obs", Variant(s.Obs)},
          {"vSus", Variant(s.VSus)},
          {"issRetido", Variant(s.IssRetido)}};
}

// IdServico and IdServicoItem must already be set on the item, which Escrever does just before the
// call. The amounts are the held ones; nothing is recalculated on the way to the table.
TColunas ColunasItem(const TServicoItemDto& i) {
  return {{"idServicoItem", Variant(i.IdServicoItem)},
          {"idServico", Variant(i.IdServico)},
          {"idItem", Variant(i.IdItem)},
          {"cancelado", Variant(i.Cancelado)},
          {"motivoCancelamento", Variant(i.MotivoCancelamento)},
          {"idProduto", Variant(i.IdProduto)},
          {"valUn", Variant(i.ValUn)},
          {"qtde", Variant(i.Qtde)},
          {"vSubTotal", Variant(i.VSubTotal)},
          {"codigoISS", Variant(i.CodigoISS)},
          {"atividade", Variant(i.Atividade)},
          {"bcISS", Variant(i.BcISS)},
          {"aliquotaISS", Variant(i.AliquotaISS)},
          {"vISS", Variant(i.VISS)},
          {"cstPIS", Variant(i.CstPIS)},
          {"bcPIS", Variant(i.BcPIS)},
          {"pPIS", Variant(i.PPIS)},
          {"vPIS", Variant(i.VPIS)},
          {"cstCOFINS", Variant(i.CstCOFINS)},
          {"bcCOFINS", Variant(i.BcCOFINS)},
          {"pCOFINS", Variant(i.PCOFINS)},
          {"vCOFINS", Variant(i.VCOFINS)},
          {"obs", Variant(i.Obs)},
          {"vIRRF", Variant(i.VIRRF)},
          {"vINSS", Variant(i.VINSS)},
          {"vCSLL", Variant(i.VCSLL)},
          {"numRps", Variant(i.NumRps)},
          {"codVerRps", Variant(i.CodVerRps)},
          {"numNfse", Variant(i.NumNfse)},
          {"codVerNfse", Variant(i.CodVerNfse)},
          {"deducoes", Variant(i.Deducoes)},
          {"descCondicional", Variant(i.DescCondicional)},
          {"descIncondicional", Variant(i.DescIncondicional)},
          {"retencoesFederais", Variant(i.RetencoesFederais)},
          {"outrasRetencoes", Variant(i.OutrasRetencoes)},
          {"vTotal", Variant(i.VTotal)}};
}

}  // namespace

// Scans in list order and also returns cancelled items. The list does not check that IdItem is
// unique. The pointer stays the list's property, so the caller must not free it.
TServicoItemDto* TListaServicoItem::Find(int32_t idItem) const {
  for (TServicoItemDto* item : *this)
    if (item->IdItem == idItem) return item;
  return nullptr;
}

void TListaServicoItem::SetObject(int index, std::unique_ptr<TServicoItemDto> value) {
  // The index is checked while value still owns the new item; after release() only the list can
  // free it.
  CheckIndex(index);
  // Inserting first pushes the old item one place down, which is why index + 1 is deleted: for
  // index 2 the new item lands at 2 and the old one, now at 3, goes.
  Insert(index, value.release());
  Delete(index + 1);
}

// Resets the members in place because TServico cannot be assigned. The object itself stays the
// same, so a pointer obtained from Registro() remains valid after a Clear.
void TServico::Clear() {
  Itens.Clear();
  IdServico = 0;
  IdVenda = 0;
  IdPessoa = 0;
  DtEmissao = DtPrestacao = 0;
  // The members are listed by hand here and in the amounts loop below; one left out would carry
  // its value over into the next document.
  for (std::string* texto : {&Bairro, &Logradouro, &Numero, &Codcidade, &ModoServ, &Especie, &Serie, &ChaveNFe,
                             &FContinuo, &StatusRps, &Cancelado, &MotivoCancelamento, &CodServio, &AMIDF, &Obs,
                             &IssRetido})
    texto->clear();
  for (Currency* valor : {&VTotal, &VRecTribCofins, &VRecTribPis, &VRecTribCsl, &VRecTribIrpj, &VCofinsRetFonte,
                          &VPisRetFonte, &VCslRetFonte, &VIrpjRetFonte, &VInssRetFonte, &VIrrfRetFonte, &VSus})
    *valor = Currency();
}

// Copies member by member because the copy constructor is deleted. The key is copied too, so
// storing the clone with Substituir replaces the same stored document.
std::unique_ptr<TServico> TServico::Clone() const {
  auto c = std::make_unique<TServico>();
  c->IdServico = IdServico;
  c->IdVenda = IdVenda;
  c->IdPessoa = IdPessoa;
  c->Bairro = Bairro;
  c->Logradouro = Logradouro;
  c->Numero = Numero;
  c->Codcidade = Codcidade;
  c->ModoServ = ModoServ;
  c->DtEmissao = DtEmissao;
  c->DtPrestacao = DtPrestacao;
  c->Especie = Especie;
  c->Serie = Serie;
  c->ChaveNFe = ChaveNFe;
  c->FContinuo = FContinuo;
  c->StatusRps = StatusRps;
  c->Cancelado = Cancelado;
  c->MotivoCancelamento = MotivoCancelamento;
  c->VTotal = VTotal;
  c->CodServio = CodServio;
  c->VRecTribCofins = VRecTribCofins;
  c->VRecTribPis = VRecTribPis;
  c->VRecTribCsl = VRecTribCsl;
  c->VRecTribIrpj = VRecTribIrpj;
  c->VCofinsRetFonte = VCofinsRetFonte;
  c->VPisRetFonte = VPisRetFonte;
  c->VCslRetFonte = VCslRetFonte;
  c->VIrpjRetFonte = VIrpjRetFonte;
  c->VInssRetFonte = VInssRetFonte;
  c->VIrrfRetFonte = VIrrfRetFonte;
  c->AMIDF = AMIDF;
  c->Obs = Obs;
  c->VSus = VSus;
  c->IssRetido = IssRetido;
  // Cloning each item keeps the two lists from owning, and later freeing, the same objects.
  for (const TServicoItemDto* item : Itens) c->Itens.Add(item->Clone());
  return c;
}

// From here on fRegistro is never null, and the methods dereference it without a test; SetRegistro
// keeps this up.
TServicoBlo::TServicoBlo(db::TConnection* aConector)
    : fConector(ConectorExigido(aConector)), fRegistro(std::make_unique<TServico>()) {}

// The delegated constructor has finished when SetVenda runs, so a throw from here still destroys
// the members and frees the document.
TServicoBlo::TServicoBlo(db::TConnection* aConector, const TVendaDto* venda) : TServicoBlo(aConector) {
  TReturnBoolean result;
  SetVenda(venda, result);
  if (result.HasError) throw Exception(result.Mensage);
}

TServicoBlo::TServicoBlo() : TServicoBlo(&TConnectionFactory::GetInstance()) {}

TServicoBlo::TServicoBlo(const TVendaDto* venda) : TServicoBlo(&TConnectionFactory::GetInstance(), venda) {}

// IdServico is not touched, so a key set beforehand survives a successful build and Substituir can
// reuse it.
void TServicoBlo::SetVenda(const TVendaDto* venda, TReturnBoolean& result) {
  result.Clear();
  if (!venda) throw EParamError("Informe a venda");
  TServico& s = *fRegistro;
  s.IdVenda = venda->IdVenda;
  s.ModoServ = "S";
  s.StatusRps = "A";
  s.DtEmissao = s.DtPrestacao = Date();
  s.Obs = venda->Obs;
  if (const TPessoaDto* cliente = venda->Cliente) {
    s.IdPessoa = cliente->Idpessoa();
    s.Codcidade = cliente->Codcidade;
    s.Bairro = cliente->Bairro;
    s.Logradouro = cliente->Logradouro;
    s.Numero = cliente->Numero;
  }
  // Without this, a second call would append the new sale's items to those of the previous one.
  s.Itens.Clear();

  TReturnInteger ultimo;
  // Set by hand because the loop may add nothing: a sale with no service items then ends as a
  // success with an empty item list.
  ultimo.HasError = false;
  for (const TItemVendaDto* itemVenda : venda->Itens) {
    if (itemVenda->Cancelado == "S" || itemVenda->Tipo != "S") continue;
    auto item = std::make_unique<TServicoItemDto>();
    item->Cancelado = itemVenda->Cancelado;
    item->IdItem = itemVenda->IdItem;
    item->IdProduto = itemVenda->IdProduto;
    item->Qtde = itemVenda->Qtde;
    item->ValUn = itemVenda->ValUn;
    // Must be set before AddItem, which takes it as the ISS base.
    item->VSubTotal = itemVenda->GetSubTotal(true);
    AddItem(std::move(item), ultimo);
    if (ultimo.HasError) break;
  }
  result.HasError = ultimo.HasError;
  result.Mensage = ultimo.Mensage;
  result.Value = !result.HasError;
  // Empties the header as well as the items already accepted, so no half-built document stays
  // held. IdServico and IdVenda return to 0 with the rest.
  if (result.HasError) fRegistro->Clear();
}

// Expects IdProduto, Qtde, ValUn and VSubTotal to be filled in by the caller. The refusals come
// before the item enters the list, so a refused one leaves the held document and its totals as
// they were.
void TServicoBlo::AddItem(std::unique_ptr<TServicoItemDto> item, TReturnInteger& result) {
  result.HasError = false;
  result.Value = -1;
  result.Mensage.clear();
  auto falha = [&result](std::string mensagem) {
    result.HasError = true;
    result.Mensage = std::move(mensagem);
  };
  if (!item) return falha("Informe a venda");

  db::TQuery q(fConector,
               "SELECT codServico, idCnae, pSN, cstPIS, pPIS, cstCOFINS, pCOFINS\n"
               "FROM produtos\n"
               "WHERE idProduto = :idProduto");
  q.ParamByName("idProduto") = Variant(item->IdProduto);
  q.Open();
  // A product that does not exist has no codes either.
  const Variant nulo;
  // Returns a reference, so nulo is declared outside the lambda to outlive the call. An unknown
  // product thus ends in the CST PIS message below rather than in a read past the end of the
  // query.
  auto campo = [&](const char* nome) -> const Variant& { return q.Eof() ? nulo : q.FieldByName(nome); };
  const std::string chave = std::to_string(item->IdProduto);
  if (campo("cstPIS").IsNull()) return falha("Informe o CST PIS do produto " + chave);
  if (campo("cstCOFINS").IsNull()) return falha("Informe o CST COFINS do produto " + chave);

  item->CodigoISS = campo("codServico").AsString();
  item->Atividade = campo("idCnae").AsString();

  TcalcularImpostos calculo;
  calculo.SetQtde(item->Qtde);
  calculo.SetValorUnit(item->ValUn);
  // Discount, insurance, other expenses and freight are passed as zero, which leaves quantity and
  // unit price as the only amounts given to the calculator. The two rates must be in place before
  // Calcular.
  calculo.SetValorDesconto(Currency());
  calculo.SetValorSeguro(Currency());
  calculo.SetValorOutrasDespesas(Currency());
  calculo.SetFrete(0, Currency());
  calculo.PIS().Aliquota = campo("pPIS").AsCurrency();
  calculo.COMFINS().Aliquota = campo("pCOFINS").AsCurrency();
  calculo.Calcular();

  item->CstPIS = campo("cstPIS").AsString();
  // For other codes BcPIS keeps what the item came with, 0 for those built by SetVenda, while the
  // rate and the amount are taken from the calculator in either case. COFINS below follows the
  // same rule with its own code.
  if (CstComBase(item->CstPIS)) item->BcPIS = calculo.PIS().BC;
  item->PPIS = calculo.PIS().Aliquota;
  item->VPIS = calculo.PIS().Valor;
  item->CstCOFINS = campo("cstCOFINS").AsString();
  if (CstComBase(item->CstCOFINS)) item->BcCOFINS = calculo.COMFINS().BC;
  item->PCOFINS = calculo.COMFINS().Aliquota;
  item->VCOFINS = calculo.COMFINS().Valor;

  item->BcISS = item->VSubTotal;
  item->AliquotaISS = campo("pSN").AsCurrency();
  // The rate is a percentage: a subtotal of 200.00 at 5 gives 200 x 5 / 100 = 10.00.
  item->VISS = item->VSubTotal * item->AliquotaISS / Currency(100);

  // The list takes ownership here and item is null afterwards, so everything that reads it has to
  // come before. The totals come after, or they would miss this item.
  result.Value = fRegistro->Itens.Add(std::move(item));
  CalcularTotais();
}

// Starts from zero on each call, so running it after every AddItem counts no item twice.
// Withholding amounts set by hand on the document are lost at the next AddItem.
void TServicoBlo::CalcularTotais() {
  TServico& s = *fRegistro;
  for (Currency* valor : {&s.VTotal, &s.VSus, &s.VRecTribCofins, &s.VRecTribPis, &s.VRecTribCsl, &s.VRecTribIrpj,
                          &s.VCofinsRetFonte, &s.VPisRetFonte, &s.VCslRetFonte, &s.VIrpjRetFonte, &s.VInssRetFonte,
                          &s.VIrrfRetFonte})
    *valor = Currency();
  for (const TServicoItemDto* item : s.Itens)
    if (item->Cancelado != "S") s.VTotal += item->GetTotal();
}

void TServicoBlo::Gravar(TReturnBoolean& result) { Escrever(false, result); }

void TServicoBlo::Substituir(TReturnBoolean& result) { Escrever(true, result); }

// Deletes the old rows when the key is kept, marks the sale's other documents, settles the key,
// then inserts the header and the items. Keys and default dates are written into the held objects
// along the way, so after a success they match the stored rows.
void TServicoBlo::Escrever(bool manterChave, TReturnBoolean& result) {
  result.Clear();
  TServico& s = *fRegistro;
  try {
    manterChave = manterChave && s.IdServico > 0;
    if (manterChave) {
      // Item rows go before their header, so no item is left pointing at a missing servicos row.
      for (const char* sql : {"DELETE FROM servicos_itens WHERE idServico = :idServico",
                              "DELETE FROM servicos WHERE idServico = :idServico"}) {
        db::TQuery q(fConector, sql);
        q.ParamByName("idServico") = Variant(s.IdServico);
        q.ExecSQL();
      }
    }
    // Has to run before the insert: the new row carries the same idVenda and would otherwise be
    // marked "C" as well. A document without a sale skips it, or it would mark every row stored
    // with idVenda 0.
    if (s.IdVenda > 0) {
      db::TQuery q(fConector, "UPDATE servicos SET statusRps = 'C' WHERE idVenda = :idVenda");
      q.ParamByName("idVenda") = Variant(s.IdVenda);
      q.ExecSQL();
    }
    // The document's key must be known before the loop below, which copies it into each item.
    if (!manterChave) s.IdServico = static_cast<int32_t>(blo_sql::ProximaChave(fConector, "servicos"));
    if (s.DtEmissao == 0) s.DtEmissao = Date();
    if (s.DtPrestacao == 0) s.DtPrestacao = Date();
    Inserir(fConector, "servicos", ColunasServico(s));
    for (TServicoItemDto* item : s.Itens) {
      item->IdServico = s.IdServico;
      // Item rows take fresh keys even in Substituir; only the document's own key is kept.
      item->IdServicoItem = static_cast<int32_t>(blo_sql::ProximaChave(fConector, "servicos_itens"));
      Inserir(fConector, "servicos_itens", ColunasItem(*item));
    }
    result.HasError = false;
    result.Value = true;
  } catch (const std::exception& e) {
    result.Mensage = std::string("TMovimentacaoBlo: ") + e.what();
  }
}

void TServicoBlo::Cancelar() {
  // A document never stored or loaded has key 0, so there is no row to mark.
  if (fRegistro->IdServico <= 0) return;
  // Changes the stored row alone; the held StatusRps keeps its value until Select reads the
  // document again.
  db::TQuery q(fConector, "UPDATE servicos SET statusRps = 'C' WHERE idServico = :idServico");
  q.ParamByName("idServico") = Variant(fRegistro->IdServico);
  q.ExecSQL();
}

TServico* TServicoBlo::Select(int32_t id) {
  // Thrown before Clear, so a negative id leaves the held document untouched.
  if (id < 0) throw EParamError("A ID da movimentacao deve ser maior ou igual a zero.");
  Clear();
  TServico& s = *fRegistro;
  {
    // The enclosing braces end this query's life before the item query is created on the same
    // connection.
    db::TQuery q(fConector, "SELECT * FROM servicos WHERE idServico = :idServico");
    q.ParamByName("idServico") = Variant(id);
    q.Open();
    // The result is never null. A caller recognises a missing service by IdServico still being 0.
    // The document remains owned by this object.
    if (q.Eof()) return fRegistro.get();
    auto c = [&q](const char* nome) -> const Variant& { return q.FieldByName(nome); };
    s.IdServico = c("idServico").AsInteger();
    s.IdVenda = c("idVenda").AsInt64();
    s.IdPessoa = c("idPessoa").AsInteger();
    s.Bairro = c("bairro").AsString();
    s.Logradouro = c("logradouro").AsString();
    s.Numero = c("numero").AsString();
    s.Codcidade = c("codcidade").AsString();
    s.ModoServ = c("modoServ").AsString();
    s.DtEmissao = Data(c("dtEmissao"));
    s.DtPrestacao = Data(c("dtPrestacao"));
    s.Especie = c("especie").AsString();
    s.Serie = c("serie").AsString();
    s.ChaveNFe = c("chaveNFe").AsString();
    s.FContinuo = c("fContinuo").AsString();
    s.StatusRps = c("statusRps").AsString();
    s.Cancelado = c("cancelado").AsString();
    s.MotivoCancelamento = c("motivoCancelamento").AsString();
    s.VTotal = c("vTotal").AsCurrency();
    s.CodServio = c("codServio").AsString();
    s.VRecTribCofins = c("vRecTribCofins").AsCurrency();
    s.VRecTribPis = c("vRecTribPis").AsCurrency();
    s.VRecTribCsl = c("vRecTribCsl").AsCurrency();
    s.VRecTribIrpj = c("vRecTribIrpj").AsCurrency();
    s.VCofinsRetFonte = c("vCofinsRetFonte").AsCurrency();
    s.VPisRetFonte = c("vPisRetFonte").AsCurrency();
    s.VCslRetFonte = c("vCslRetFonte").AsCurrency();
    s.VIrpjRetFonte = c("vIrpjRetFonte").AsCurrency();
    s.VInssRetFonte = c("vInssRetFonte").AsCurrency();
    s.VIrrfRetFonte = c("vIrrfRetFonte").AsCurrency();
    s.AMIDF = c("AMIDF").AsString();
    s.Obs = c("obs").AsString();
    s.VSus = c("vSus").AsCurrency();
    s.IssRetido = c("issRetido").AsString();
  }
  // No column of produtos is read; the join leaves out items whose product row no longer exists.
  // The document's VTotal stays as stored, since CalcularTotais is not run on loading.
  db::TQuery q(fConector,
               "SELECT si.*\n"
               "FROM servicos_itens si\n"
               "  INNER JOIN produtos p ON p.idProduto = si.idProduto\n"
               "WHERE si.idServico = :idServico\n"
               "ORDER BY si.idServicoItem");
  q.ParamByName("idServico") = Variant(id);
  for (q.Open(); !q.Eof(); q.Next()) {
    auto c = [&q](const char* nome) -> const Variant& { return q.FieldByName(nome); };
    auto item = std::make_unique<TServicoItemDto>();
    item->IdServicoItem = c("idServicoItem").AsInteger();
    item->IdServico = c("idServico").AsInteger();
    item->IdItem = c("idItem").AsInteger();
    item->Cancelado = c("cancelado").AsString();
    item->MotivoCancelamento = c("motivoCancelamento").AsString();
    item->IdProduto = c("idProduto").AsInt64();
    item->ValUn = c("valUn").AsCurrency();
    item->Qtde = c("qtde").AsCurrency();
    item->VSubTotal = c("vSubTotal").AsCurrency();
    item->CodigoISS = c("codigoISS").AsString();
    item->Atividade = c("atividade").AsString();
    item->BcISS = c("bcISS").AsCurrency();
    item->AliquotaISS = c("aliquotaISS").AsCurrency();
    item->VISS = c("vISS").AsCurrency();
    item->CstPIS = c("cstPIS").AsString();
    item->BcPIS = c("bcPIS").AsCurrency();
    item->PPIS = c("pPIS").AsCurrency();
    item->VPIS = c("vPIS").AsCurrency();
    item->CstCOFINS = c("cstCOFINS").AsString();
    item->BcCOFINS = c("bcCOFINS").AsCurrency();
    item->PCOFINS = c("pCOFINS").AsCurrency();
    item->VCOFINS = c("vCOFINS").AsCurrency();
    item->Obs = c("obs").AsString();
    item->VIRRF = c("vIRRF").AsCurrency();
    item->VINSS = c("vINSS").AsCurrency();
    item->VCSLL = c("vCSLL").AsCurrency();
    item->NumRps = c("numRps").AsInteger();
    item->CodVerRps = c("codVerRps").AsString();
    item->NumNfse = c("numNfse").AsInteger();
    item->CodVerNfse = c("codVerNfse").AsString();
    item->Deducoes = c("deducoes").AsCurrency();
    item->DescCondicional = c("descCondicional").AsCurrency();
    item->DescIncondicional = c("descIncondicional").AsCurrency();
    item->RetencoesFederais = c("retencoesFederais").AsCurrency();
    item->OutrasRetencoes = c("outrasRetencoes").AsCurrency();
    item->VTotal = c("vTotal").AsCurrency();
    s.Itens.Add(std::move(item));
  }
  return fRegistro.get();
}

void TServicoBlo::SetRegistro(std::unique_ptr<TServico> documento) {
  // Pointers taken earlier from Registro() or Select are invalid after this call, because the old
  // document is destroyed by the assignment below.
  fRegistro->Clear();
  // A null argument gives an empty document, which keeps fRegistro usable by every other method.
  fRegistro = documento ? std::move(documento) : std::make_unique<TServico>();
}
