// The parts of TMovimentacaoBlo that build the record before it is written and read it back.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "entities/calcular_impostos.h"
#include "entities/grade_blo.h"
#include "entities/movimentacao_blo.h"
#include "entities/movimentacao_colunas.h"
#include "entities/registro_colunas.h"
#include "entities/venda_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

// Passes true as the default, so an installation with no such setting counts as obliged. AddItem
// asks this last, after it has found the product without an IPI code, so the setting is read only
// when the answer matters.
bool ObrigadoSpedA(db::TConnection& conector) {
  return GetConfig("InfoGeral", "ObrigadoSPEDA", Variant(true), conector).AsBoolean();
}

// Whether a base goes with the item's situation code for that list kind, on an exit of an own document.
bool BaseValida(const std::string& cst, int lista) {
  // The code arrives as text and is turned into a number before the check, with the number of the
  // list to check it against. The result decides only whether AddItem stores a tax base.
  return CSTValido(THelperString::ToIntegerDef(cst), lista, "S", false);
}

std::string Descricao(const TItemMovimentacaoDto& item) { return std::to_string(item.IdProduto) + " - " + item.Nome; }

// The product columns an item's taxes come from, with the NFC-e/CF-e CFOP when asked.
std::string ColunasImpostos(bool comCfop) {
  // The CFOP column keeps the alias "Cod. CFOP", the exact name AddItem looks up. It is selected
  // only when comCfop is true, so whoever builds the query must use the same document-type test as
  // AddItem. The last column has no comma because kOrigemImpostos follows it directly.
  std::string colunas;
  if (comCfop) colunas += "  p.codCFOP AS \"Cod. CFOP\",\n";
  colunas +=
      "  p.cstCOFINS,\n"
      "  p.cstICMS,\n"
      "  p.cstIPI,\n"
      "  p.cstPIS,\n"
      "  p.exIPI,\n"
      "  p.idNatReceitaCOFINS,\n"
      "  p.idNatReceitaPIS,\n"
      "  p.natComtribuicaoEstCOFINS,\n"
      "  p.natComtribuicaoEstPIS,\n"
      "  p.natCreditoEstCOFINS,\n"
      "  p.natCreditoEstPIS,\n"
      "  p.natReceitaCOFINS,\n"
      "  p.natReceitaPIS,\n"
      "  p.pAgrICMSST,\n"
      "  p.pCOFINS,\n"
      "  p.pICMS,\n"
      "  p.pICMSST,\n"
      "  p.pIPI,\n"
      "  p.pPIS,\n"
      "  p.pRedICMS,\n"
      "  p.pRedICMSST,\n"
      "  p.pSN,\n"
      "  p.comb_cProdANP,\n"
      "  p.comb_CODIF,\n"
      "  g.tipo\n";
  return colunas;
}

// The group is an outer join, so a product without a group still gives a row, with a null tipo.
const char* const kOrigemImpostos =
    "FROM produtos p\n"
    "  LEFT JOIN grupo_produtos AS g ON (g.idgrupoProduto = p.idgrupoProduto)\n";

// The tax columns of every product of a sale, read in one statement; a product without a row reads as nulls,
// as a single look-up that finds nothing does.
class TImpostosProdutos {
 public:
  // Makes one numbered parameter per product: three ids give ":p0, :p1, :p2". An empty list
  // returns before any SQL is built, since "IN ()" is not a valid condition; nomes_ then stays
  // empty and any call to Campo throws.
  TImpostosProdutos(db::TConnection& conector, bool comCfop, const std::vector<int64_t>& ids) {
    if (ids.empty()) return;
    std::string marcas;
    for (size_t k = 0; k < ids.size(); ++k) marcas += (k ? ", :p" : ":p") + std::to_string(k);
    db::TQuery q(conector, "SELECT\n  p.idProduto AS idProdutoImpostos,\n" + ColunasImpostos(comCfop) +
                               kOrigemImpostos + "WHERE p.idProduto IN (" + marcas + ")");
    for (size_t k = 0; k < ids.size(); ++k) q.ParamByName("p" + std::to_string(k)) = Variant(ids[k]);
    q.Open();
    // Column 0 is the product key and is left out of both nomes_ and the rows, so position k in
    // one matches position k in the other. Names are kept in lower case so that Campo can compare
    // them without regard to case.
    for (int k = 1; k < q.FieldCount(); ++k) nomes_.push_back(LowerCase(q.FieldInfo(k).name));
    // One null per column, so that Campo can return a reference even for a product that had no
    // row.
    vazia_.assign(nomes_.size(), Variant());
    for (; !q.Eof(); q.Next()) {
      std::vector<Variant>& linha = linhas_[q.Field(0).AsInt64()];
      for (int k = 1; k < q.FieldCount(); ++k) linha.push_back(q.Field(k));
    }
  }

  // The column of that product's row; EDatabaseError for a column not read.
  const Variant& Campo(int64_t idProduto, const std::string& coluna) const {
    // The column name is checked before the product, so a misspelt column throws even when the
    // product has no row. The reference returned points into this object and is valid only while
    // it lives.
    const std::string nome = LowerCase(coluna);
    for (size_t k = 0; k < nomes_.size(); ++k)
      if (nomes_[k] == nome) {
        const auto linha = linhas_.find(idProduto);
        return linha == linhas_.end() ? vazia_[k] : linha->second[k];
      }
    throw db::EDatabaseError(0, "42S22", "Campo '" + coluna + "' não encontrado");
  }

 private:
  std::vector<std::string> nomes_;
  std::unordered_map<int64_t, std::vector<Variant>> linhas_;
  std::vector<Variant> vazia_;
};

}  // namespace

// The entry for a single item: it runs its own product query and hands the other overload a
// function that reads the open row. SetVenda skips this path and serves the columns from
// TImpostosProdutos, which saves a query per item.
void TMovimentacaoBlo::AddItem(std::unique_ptr<TItemMovimentacaoDto>& item, TReturnInteger& result) {
  if (!item) {
    result.HasError = true;
    result.Value = -1;
    result.Mensage = "Informe a venda";
    return;
  }
  const bool comCfop = Tipo() == tnNFCe || Tipo() == tnCFe;
  db::TQuery produto(*fConector, "SELECT\n" + ColunasImpostos(comCfop) + kOrigemImpostos +
                                     "WHERE idProduto = :idProduto");
  produto.ParamByName("idProduto") = Variant(item->IdProduto);
  produto.Open();
  AddItem(item, result, [&](const std::string& coluna) -> const Variant& { return produto.FieldByName(coluna); });
}

// The item must not be null here. Ownership passes to the movement only when the item is accepted;
// on a refusal the caller still holds it, unchanged, because each check that can refuse comes
// before the first write to the item. Value stays -1 until then.
void TMovimentacaoBlo::AddItem(std::unique_ptr<TItemMovimentacaoDto>& item, TReturnInteger& result,
                               const TColunaProduto& coluna) {
  result.HasError = false;
  result.Value = -1;
  result.Mensage.clear();
  TItemMovimentacaoDto& i = *item;
  const int tipo = Tipo();
  const bool comCfop = tipo == tnNFCe || tipo == tnCFe;

  // Only a null counts as missing; an empty text in the column passes.
  auto falta = [&](const char* nome) { return coluna(nome).IsNull(); };
  auto recusar = [&](const std::string& texto) {
    result.HasError = true;
    result.Mensage = texto + Descricao(i);
  };

  // A tnVB document skips these checks, so its products may lack tax codes.
  if (tipo != tnVB) {
    if (falta("cstICMS")) return recusar("Informe o CST ICMS do produto ");
    if (falta("cstPIS")) return recusar("Informe o CST PIS do produto ");
    if (falta("cstCOFINS")) return recusar("Informe o CST COFINS do produto ");
  }
  // Only a fiscal document carries the IPI code: a counter sale without one goes on.
  if (tipo != tnVB && falta("cstIPI") && ObrigadoSpedA(*fConector)) return recusar("Informe o CST IPI do produto ");
  // For these two document types the product's own CFOP replaces the one the item came with, which
  // SetVenda takes from the settings. Other types keep theirs.
  if (comCfop) {
    if (falta("Cod. CFOP")) return recusar("Informe o CFOP para NFC-e/CF-e do produto ");
    i.CodCfop = coluna("Cod. CFOP").AsString();
  }
  i.Comb_cProdANP = coluna("comb_cProdANP").AsString();
  i.Comb_CODIF = coluna("comb_CODIF").AsString();

  auto taxa = [&](const char* nome) { return coluna(nome).AsCurrency(); };
  // Everything must be set before Calcular, and the results are read only after it. Insurance and
  // freight go in as zero, so they add nothing to the item's taxes.
  TcalcularImpostos calculo;
  calculo.SetRegraCalculo(coluna("tipo").AsString());
  calculo.SetQtde(i.Qtde);
  calculo.SetValorUnit(i.ValUn);
  calculo.SetValorDesconto(i.ValDesconto);
  calculo.SetValorSeguro(Currency());
  calculo.SetValorOutrasDespesas(i.ValOutrasDespesas);
  calculo.SetFrete(0, Currency());
  calculo.ICMS().PercentRed = taxa("pRedICMS");
  calculo.ICMS().Aliquota = taxa("pICMS");
  calculo.ICMSST().PercentAgr = taxa("pAgrICMSST");
  calculo.ICMSST().PercentRed = taxa("pRedICMSST");
  calculo.ICMSST().Aliquota = taxa("pICMSST");
  calculo.PIS().Aliquota = taxa("pPIS");
  calculo.COMFINS().Aliquota = taxa("pCOFINS");
  calculo.IPI().Aliquota = taxa("pIPI");
  calculo.Calcular();

  // Replaces the subtotal the caller had put in the item with the one from the calculation.
  i.Subtotal = calculo.GetSubTotal();
  i.PRedicms = calculo.ICMS().PercentRed;
  i.CstIcms = coluna("cstICMS").AsString();
  // Only the base depends on the situation code: when the code does not go with the list, the
  // item's base is left as it was. The rate and the value are copied either way. The other taxes
  // below follow the same pattern.
  if (BaseValida(i.CstIcms, 1)) i.BcIcms = calculo.ICMS().BC;
  i.PIcms = calculo.ICMS().Aliquota;
  i.VIcms = calculo.ICMS().Valor;
  i.PRedicmsSt = calculo.ICMSST().PercentRed;
  i.PAgrIcmsSt = calculo.ICMSST().PercentAgr;
  // ICMS ST has no code of its own: the ICMS code is checked again, against another list.
  if (BaseValida(i.CstIcms, 6)) i.BcIcmsSt = calculo.ICMSST().BC;
  i.PIcmsSt = calculo.ICMSST().Aliquota;
  i.VIcmsSt = calculo.ICMSST().Valor;
  i.CstPis = coluna("cstPIS").AsString();
  if (BaseValida(i.CstPis, 21)) i.BcPis = calculo.PIS().BC;
  i.PPis = calculo.PIS().Aliquota;
  i.VPis = calculo.PIS().Valor;
  i.CstCofins = coluna("cstCOFINS").AsString();
  if (BaseValida(i.CstCofins, 25)) i.BcCofins = calculo.COMFINS().BC;
  i.PCofins = calculo.COMFINS().Aliquota;
  i.VCofins = calculo.COMFINS().Valor;
  i.CstIpi = coluna("cstIPI").AsString();
  if (BaseValida(i.CstIpi, 18)) i.BcIpi = calculo.IPI().BC;
  i.PIpi = calculo.IPI().Aliquota;
  i.VIpi = calculo.IPI().Valor;

  result.HasError = false;
  result.Mensage.clear();
  // The move leaves the caller's pointer empty. The totals come after it because CalcularTotais
  // walks the list and must find the new item there.
  result.Value = dtoMovi->Itens()->Add(std::move(item));
  CalcularTotais();
}

// Starts from zero and adds up the whole list, so it can run after each item without counting
// anything twice. Values put into these total fields by hand are lost at the next AddItem.
void TMovimentacaoBlo::CalcularTotais() {
  TMovimentacao& r = *dtoMovi;
  r.PesoBruto = r.PesoLiquido = r.BcIcms = r.BcIcmsSt = r.ValIcms = r.ValIcmsSt = r.ValIpi = r.ValPis =
      r.ValOutrasDespesas = r.ValCofins = r.ValDesconto = r.TotalBruto = r.TotalLiquido = Currency();
  for (const TItemMovimentacaoDto* item : *r.Itens()) {
    const TItemMovimentacaoDto& i = *item;
    if (i.Cancelado == "S") continue;
    // Item weights are per unit: 3 units of 0.5 add 1.5 to the total.
    r.PesoBruto += i.Qtde * i.PesoBruto;
    r.PesoLiquido += i.Qtde * i.PesoLiquido;
    r.BcIcms += i.BcIcms;
    r.BcIcmsSt += i.BcIcmsSt;
    r.ValIcms += i.VIcms;
    r.ValIcmsSt += i.VIcmsSt;
    r.ValIpi += i.VIpi;
    r.ValPis += i.VPis;
    r.ValCofins += i.VCofins;
    r.ValOutrasDespesas += i.ValOutrasDespesas;
    r.ValDesconto += i.ValDesconto;
    r.TotalBruto += i.Subtotal;
    // Only ICMS ST and IPI are added on top of the price; ICMS, PIS and COFINS are not. A subtotal
    // of 100 with a discount of 10, expenses of 5, ICMS ST of 8 and IPI of 2 gives 105, while
    // TotalBruto grows by 100.
    r.TotalLiquido += i.Subtotal - i.ValDesconto + i.ValOutrasDespesas + i.VIcmsSt + i.VIpi;
  }
}

// Reads both settings in one call, with the values of a fresh TConfigVenda as defaults, then hands
// over to the other overload. The answers are taken by position, so the list and the two lines
// after it must keep the same order.
void TMovimentacaoBlo::SetVenda(const TVendaDto* dtoVenda, TTipoNota tipo, TReturnBoolean& result) {
  TConfigVenda config;
  const std::vector<Variant> lidas = GetConfigs(
      "NFCe", {{"natOp", Variant(config.IdNatOp)}, {"cfop", Variant(config.Cfop)}}, *fConector);
  config.IdNatOp = lidas[0].AsInteger();
  config.Cfop = lidas[1].AsString();
  SetVenda(dtoVenda, tipo, config, result);
}

// A null sale throws, while a product that AddItem refuses is reported through result. The header
// is filled first, then the items, and the totals follow from AddItem.
void TMovimentacaoBlo::SetVenda(const TVendaDto* dtoVenda, TTipoNota tipo, const TConfigVenda& config,
                                TReturnBoolean& result) {
  result.Clear();
  if (!dtoVenda) throw EParamError("Informe a venda");
  const TVendaDto& venda = *dtoVenda;
  TMovimentacao& r = *dtoMovi;
  db::TConnection& conector = *fConector;

  // Must come before the items: the product query and AddItem both ask Tipo() which columns and
  // checks apply.
  SetTipo(tipo);
  r.IdOperador = Variant(IdOperador).AsInteger();
  r.IdVenda = venda.IdVenda;
  r.DocProprio = "S";
  // The clock is read once, so date and time belong to the same moment. Two readings around
  // midnight could join one day's date to the next day's time.
  const TDateTime agora = Now();
  r.DtEmissao = DateOf(agora);
  r.HrEmissao = TimeOf(agora);
  // The note typed in the sale wins. The configured text is used only when it is empty, and the
  // built-in text for CRT 1 is merely the default of that setting.
  if (!venda.Obs.empty()) {
    r.InfCpl = venda.Obs;
  } else {
    const std::string padrao = DadosEmpresa.CRT == 1 ? "EMPRESA OPTANTE PELO SIMPLES NACIONAL.\r\n"
                                                       "DOCUMENTO FISCAL NÃO GERA DIREITO A CRÉDITO FISCAL DE ICMS."
                                                     : "";
    r.InfCpl = GetConfig("InfoGeral", "infCplNFe", Variant(padrao), conector).AsString();
  }
  r.ModFrete = 0;
  r.Uuid = GetUUID(conector);

  // A sale may have no customer. The state registration is taken only from a customer of type "J".
  if (const TPessoaDto* cliente = venda.Cliente) {
    r.IdPessoa = cliente->Idpessoa();
    r.CpfCnpj = cliente->Cpfcnpj;
    if (cliente->Tipo == "J") r.Rgie = cliente->Rgie;
    r.NomePessoa = cliente->Razaosocial;
    r.Emial = cliente->Email;
    r.Telefone = cliente->Tel;
    r.CodPais = cliente->Codpais;
    r.Uf = cliente->Uf;
    r.Codcidade = cliente->Codcidade;
    r.Cidade = cliente->Cidade;
    r.Bairro = cliente->Bairro;
    r.Logradouro = cliente->Logradouro;
    r.Numero = cliente->Numero;
    r.Complemento = cliente->Complemento;
    r.Cep = cliente->Cep;
  }

  r.IdNatOp = config.IdNatOp;
  const std::string& cfop = config.Cfop;

  // Emptied first, so that filling the same movement again does not add to the earlier items.
  r.Itens()->Clear();
  // Cancelled items and services make no item of the movement.
  auto entra = [](const TItemVendaDto& v) { return v.Cancelado != "S" && v.Tipo != "S"; };
  std::vector<int64_t> produtos;
  for (const TItemVendaDto* v : venda.Itens)
    if (entra(*v)) produtos.push_back(v->IdProduto);
  // std::unique drops only neighbouring duplicates, hence the sort: 7, 3, 7 becomes 3, 7, 7 and
  // then 3, 7.
  std::sort(produtos.begin(), produtos.end());
  produtos.erase(std::unique(produtos.begin(), produtos.end()), produtos.end());
  // The CFOP condition has to match the one in AddItem; without the column, Campo would throw as
  // soon as AddItem asked for it.
  const TImpostosProdutos impostos(conector, Tipo() == tnNFCe || Tipo() == tnCFe, produtos);
  TReturnInteger adicionado;
  // Set by hand for a sale in which no item qualifies: the loop then never calls AddItem, and the
  // result is a success with no items.
  adicionado.HasError = false;
  for (const TItemVendaDto* itemVenda : venda.Itens) {
    const TItemVendaDto& v = *itemVenda;
    if (!entra(v)) continue;
    auto item = std::make_unique<TItemMovimentacaoDto>();
    TItemMovimentacaoDto& i = *item;
    i.Cancelado = v.Cancelado;
    i.IdEstoque = v.IdEstoque;
    i.IdItem = v.IdItem;
    i.IdProduto = v.IdProduto;
    i.Nome = v.Nome;
    i.PesoBruto = v.PesoBruto;
    i.PesoLiquido = v.PesoLiquido;
    i.Qtde = v.Qtde;
    i.Tipo = v.Tipo;
    i.Orig = 0;
    i.Subtotal = v.GetSubTotal(true);
    // Interest on the item travels with its surcharge as other expenses and so reaches the net
    // total.
    i.ValOutrasDespesas = v.GetVAcrescimoTotal() + v.VJuros;
    i.ValDesconto = v.GetVDescontoTotal();
    i.ValUn = v.GetValUn(true);
    i.MedNLote = v.Lote;
    i.CodCfop = cfop;
    // Only an item with a grade gets a grade entry. The integer division cuts off the fraction:
    // 2.75 becomes 2.
    if (v.IdGrade > 0) {
      auto grade = std::make_unique<TItensGradeDto>();
      grade->IdGrade->SetValue(v.IdGrade);
      grade->Grade->SetValue(v.Grade);
      // Grade quantities are whole units.
      grade->Qtde->SetValue(static_cast<int32_t>(v.Qtde.Raw() / Currency::kScale));
      i.ItensGrade()->Add(std::move(grade));
    }
    // Copied so that the column look-up does not depend on item, which AddItem moves away.
    const int64_t idProduto = i.IdProduto;
    AddItem(item, adicionado,
            [&](const std::string& coluna) -> const Variant& { return impostos.Campo(idProduto, coluna); });
    if (adicionado.HasError) break;  // the refused item is freed with its owner here
  }
  result.HasError = adicionado.HasError;
  result.Value = !adicionado.HasError;
  result.Mensage = adicionado.Mensage;
  // All or nothing: one refused product empties the whole movement. The message is already in
  // result by then.
  if (result.HasError) r.Clear();
}

// Returns the object's own record, not a copy, so the next Select overwrites what the caller
// holds. A negative id throws before the record is touched; 0 is accepted and looked up.
TMovimentacao& TMovimentacaoBlo::Select(int64_t id) {
  if (id < 0) throw EParamError("A ID da movimentacao deve ser maior ou igual a zero.");
  TMovimentacao& r = *dtoMovi;
  r.Clear();

  db::TQuery m(*fConector,
               "SELECT *\n"
               "FROM movimentacao\n"
               "WHERE idMovimentacao = :idMovimentacao");
  m.ParamByName("idMovimentacao") = Variant(id);
  m.Open();
  if (m.Eof()) {
    // Nothing stored: even the codes read as empty.
    r.StMov.clear();
    r.TpNota.clear();
    r.TpEmissao.clear();
  } else {
    registro_antigo::LerLinha(movimentacao_colunas::Movimentacao(), r, m);
  }

  // The name and the unit come from the product as it is now. They are read by hand below because
  // the column list does not hold them.
  db::TQuery q(*fConector,
               "SELECT i.*, p.nome, p.un\n"
               "FROM itens AS i\n"
               "  JOIN produtos AS p ON (p.idProduto = i.idProduto)\n"
               "WHERE idMovimentacao = :idMovimentacao");
  q.ParamByName("idMovimentacao") = Variant(id);
  q.Open();
  TItensGradeBlo grades(*fConector);
  // Has to be set before the look-ups: each grade is handed over to its item, and a list that also
  // owned it would free it a second time.
  grades.SetObjectsOwnInList(false);
  for (; !q.Eof(); q.Next()) {
    auto novo = std::make_unique<TItemMovimentacaoDto>();
    TItemMovimentacaoDto& i = *novo;
    registro_antigo::LerLinha(movimentacao_colunas::Itens(), i, q);
    i.Nome = q.FieldByName("nome").AsString();
    i.Un = q.FieldByName("un").AsString();

    TReturnObjLstDto<TItensGradeDto> lidas = grades.SelectByIdMovimentacaoItem(i.IdMovimentacaoItem);
    // The list does not own its entries: they move into the item, or are freed on a failure.
    std::unique_ptr<TObjLstDto<TItensGradeDto>> lista = lidas.Take();
    // Taking from the front keeps the order of the grades. The loop runs on a failure too, since
    // each extracted grade is then freed by its pointer.
    while (lista && !lista->IsEmpty()) {
      std::unique_ptr<TItensGradeDto> grade(lista->Extract(lista->First()));
      if (!lidas.HasError) i.ItensGrade()->Add(std::move(grade));
    }
    // Thrown only after the list is empty, otherwise its remaining entries would leak. Items read
    // earlier stay in the record.
    if (lidas.HasError) throw Exception(lidas.Mensage);
    r.Itens()->Add(std::move(novo));
  }
  return r;
}
