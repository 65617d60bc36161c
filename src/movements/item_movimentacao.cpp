/*
 * Works on one item of a stock movement, mostly through the current row of an item dataset that
 * the caller owns and keeps in edit or insert; that row is changed here but never posted.
 * PreencherItemDoProduto copies a product's rates into the row and zeroes the amounts, SemImpostos
 * falls back on the product group's rule when a tax situation is empty, and CalcularImpostos turns
 * rates into amounts. The Derivar functions go the other way, from an amount typed into the row
 * back to a percentage. Around that stand the look-ups and checks for CFOPs, tanks, stock and
 * variant quantities, which query the connection passed in.
 */
#include "movements/item_movimentacao.h"

#include <algorithm>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/sql_helpers.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "entities/calcular_impostos.h"
#include "entities/grade_blo.h"
#include "platform/db/query.h"
#include "platform/rtl/text.h"
#include "sale/estoque.h"

namespace movimentacao_nfe {

// Starts empty. Until it is assigned, ComTextoGLP returns every text unchanged.
std::string TextoGLP;
bool ContemGLP = false;

std::string TextoGLPPadrao() {
  return std::string(kMarcaGLP) +
         "\r\nDECLARO QUE OS PRODUTOS PERIGOSOS ESTÃO ADEQUADAMENTE CLASSIFICADOS, EMBALADOS, IDENTIFICADOS, E "
         "ESTIVADOS PARA SUPORTAR OS RISCOS DAS OPERAÇÕES DE TRANSPORTE E QUE ATENDEM ÀS EXIGÊNCIAS DA "
         "REGULAMENTAÇÃO.\r\n";
}

// The exact first line is searched for anywhere in the text, so a declaration whose later wording
// was edited still counts as present.
bool ContemTextoGLP(const std::string& infCpl) { return infCpl.find(kMarcaGLP) != std::string::npos; }

// No separator is added: the declaration's own closing CR LF keeps it apart from the text that
// follows. A second call adds nothing as long as TextoGLP contains kMarcaGLP, since that marker is
// what the test looks for.
std::string ComTextoGLP(const std::string& infCpl) {
  return ContemTextoGLP(infCpl) ? infCpl : TextoGLP + infCpl;
}

// "EX" is tested first, so it wins whatever the company's state is. The comparisons are exact, so
// both states must be written the same way. With a company in "SP", "SP" gives 1 and 5, "RJ" gives
// 2 and 6. The first digit of each pair belongs to entries, the second to exits.
std::pair<char, char> DigitosCfop(const std::string& uf, const std::string& ufEmpresa) {
  if (uf == "EX") return {'3', '7'};
  if (uf.empty() || uf == ufEmpresa) return {'1', '5'};
  return {'2', '6'};
}

std::vector<std::string> ListaCfops(db::TConnection& conn, const Variant& idNatOp, const std::string& uf,
                                    const std::string& ufEmpresa) {
  // Both digits go into the query, so the direction is not filtered here: only the nature of
  // operation narrows the list to entries or exits.
  const auto [a, b] = DigitosCfop(uf, ufEmpresa);
  return ListaCodigoDescricao(conn,
                              "SELECT codCfop, descricao FROM cfops WHERE idNatOp = :idNatOp AND "
                              "(LEFT(codCfop, 1) = :a OR LEFT(codCfop, 1) = :b) ORDER BY codCfop",
                              "codCfop", "descricao", "", false,
                              {{"idNatOp", idNatOp}, {"a", Variant(std::string(1, a))}, {"b", Variant(std::string(1, b))}});
}

// Follows the item added last, not the highest idItem: if the newest row carries number 3, the
// answer is 4. The number is only read, not reserved, so two calls without a save in between give
// the same one.
int32_t ProximoNumeroItem(db::TConnection& conn, int64_t idMovimentacao) {
  db::TQuery q(conn,
               "SELECT idItem FROM itens WHERE idMovimentacao = :id ORDER BY idMovimentacaoItem DESC LIMIT 1");
  q.ParamByName("id") = Variant(idMovimentacao);
  q.Open();
  return q.Eof() || q.Field(0).IsNull() ? 1 : q.Field(0).AsInteger() + 1;
}

std::vector<std::string> ListaTanques(db::TConnection& conn, int64_t idProduto) {
  db::TQuery q(conn, "SELECT idTanque FROM tanques WHERE idProduto = :idProduto ORDER BY idTanque");
  q.ParamByName("idProduto") = Variant(idProduto);
  q.Open();
  std::vector<std::string> tanques;
  // The bracketed code comes from CodigoTanque, so a list entry and a stored tank number always
  // lead to the same code.
  for (; !q.Eof(); q.Next())
    tanques.push_back(Concat("[", CodigoTanque(q.Field(0)), "] TANQUE ", q.Field(0).AsString()));
  return tanques;
}

std::string CodigoTanque(const Variant& idTanque) {
  if (idTanque.IsNull() || idTanque.AsString().empty()) return {};
  std::string codigo = idTanque.AsString();
  // The size test also keeps the unsigned subtraction from wrapping. "7" becomes "07", while "12"
  // and "123" stay as they are; an empty number has already left above and so never turns into
  // "00".
  if (codigo.size() < 2) codigo.insert(0, 2 - codigo.size(), '0');
  return codigo;
}

// The empty test must come first, because front() on an empty string is undefined.
bool CfopImportacao(const std::string& cfop) { return !cfop.empty() && cfop.front() == '3'; }

TReturnBoolean LerGradeItem(db::TConnection& conn, int64_t idMovimentacaoItem, int64_t idProduto,
                            TObjLstDto<TItensGradeDto>& lista) {
  TReturnBoolean r;
  TItensGradeBlo itens(conn);
  TReturnObjLstDto<TItensGradeDto> lidas = itens.SelectByIdMovimentacaoItem(idMovimentacaoItem);
  std::unique_ptr<TObjLstDto<TItensGradeDto>> salvas = lidas.Take();
  // This return comes before the caller's list is cleared, so a failed first read leaves its old
  // rows in place. A failure of the second read further down leaves the saved rows in it, not yet
  // sorted.
  if (lidas.HasError) {
    r.Mensage = lidas.Mensage;
    return r;
  }
  lista.Clear();
  while (salvas && !salvas->IsEmpty()) lista.Add(std::unique_ptr<TItensGradeDto>(salvas->Extract(salvas->First())));
  TGradeBlo grades(conn);
  TReturnObjLstDto<TGradeDto> variantes = grades.SelectBy("grade.idProduto", Variant(idProduto));
  std::unique_ptr<TObjLstDto<TGradeDto>> produto = variantes.Take();
  if (variantes.HasError) {
    r.Mensage = variantes.Mensage;
    return r;
  }
  if (produto)
    for (const TGradeDto* v : *produto) {
      // A variant that already has a saved row is skipped, so its quantity is not shadowed by a
      // second row at 0. Rows added by this loop are found too, which keeps each variant to one
      // row.
      if (lista.Locate("IdGrade", Variant(v->IdGrade->Value()))) continue;
      // The new row gets no item key here; GravarGradeItem sets it when the item has been saved.
      auto novo = std::make_unique<TItensGradeDto>();
      novo->IdGrade->SetValue(v->IdGrade->Value());
      novo->Grade->SetValue(v->Nome->Value());
      novo->Qtde->SetValue(0);
      lista.Add(std::move(novo));
    }
  // Sorting comes last so that saved and added variants are mixed by name instead of standing in
  // two blocks.
  lista.Sort("Grade", TOrdem::Crescente);
  r.Value = true;
  return r;
}

// The item must already be saved, since its key goes into every row before the row is posted. Rows
// posted before a failure are not undone here, so the caller needs a transaction around the call
// if it wants all or nothing.
TReturnBoolean GravarGradeItem(db::TConnection& conn, int64_t idMovimentacaoItem, TObjLstDto<TItensGradeDto>& lista) {
  TReturnBoolean r;
  r.Value = true;
  TItensGradeBlo blo(conn);
  for (TItensGradeDto* entrada : lista) {
    entrada->IdMovimentacaoItem->SetValue(idMovimentacaoItem);
    blo.SetDto(entrada);
    const TReturnBoolean gravada = blo.Post();
    if (gravada.HasError || !gravada.Value) {
      r = gravada;
      // Forced to false because the branch is also entered on HasError alone, and callers may look
      // only at Value.
      r.Value = false;
      break;
    }
  }
  // The rows belong to the list, so the business object lets go of the last one before it is
  // destroyed.
  blo.SetDto(nullptr);
  return r;
}

int64_t QtdeDistribuida(const TObjLstDto<TItensGradeDto>& lista) {
  int64_t soma = 0;
  for (const TItensGradeDto* entrada : lista) soma += entrada->Qtde->Value();
  return soma;
}

TReturnBoolean VerificarEstoque(db::TConnection& conn, const TItemEstoque& item) {
  TReturnBoolean r;
  r.Value = true;
  // The direction is tested first, so an entry does not even read the setting. The setting
  // defaults to true: the check is on unless it was switched off.
  if (item.ModoMov == "E" || !GetConfig("InfoGeral", "BloquearEstoqueNegativo", Variant(true), conn).AsBoolean())
    return r;
  // Availability is the stock less what the movement's other items of the same product take. With
  // 10 in stock and another item taking 4, 6 are available: a quantity of 6 passes and 7 is
  // refused. Leaving out this idItem keeps an edited item from being counted against itself. The
  // IFNULLs make a missing stock row or no other items count as 0.
  db::TQuery q(conn,
               "SELECT p.tpManufatura,\n"
               "  IFNULL((SELECT pe.estoque FROM produtos_estoque pe WHERE pe.idProduto = p.idProduto), 0) -\n"
               "  IFNULL((SELECT SUM(i.qtde) FROM itens i WHERE i.idMovimentacao = :idMovimentacao\n"
               "          AND i.idProduto = p.idProduto AND i.idItem <> :idItem), 0) AS disponivel\n"
               "FROM produtos p WHERE p.idProduto = :idProduto");
  q.ParamByName("idMovimentacao") = Variant(item.IdMovimentacao);
  q.ParamByName("idItem") = Variant(item.IdItem);
  q.ParamByName("idProduto") = Variant(item.IdProduto);
  q.Open();
  // A product that is not found gives no kind and 0 available, so any positive quantity is
  // refused.
  const std::string manufatura = q.Eof() ? std::string() : q.Field(0).AsString();
  const Currency disponivel = q.Eof() ? Currency() : q.Field(1).AsCurrency();
  // For kind "P" the raw materials decide: the composition check gets this item's quantity, and
  // the product's own availability computed above is not used.
  if (manufatura == "P") {
    if (VerificarEstoqueComposicao(conn, std::to_string(item.IdProduto), item.Qtde)) return r;
    r.Value = false;
    r.Mensage = "A quantidade de composto excede o estoque de materia prima.";
    return r;
  }
  if (item.Qtde <= disponivel) return r;
  r.Value = false;
  r.Mensage = "Só existem " +
              FloatParaTexto(disponivel.ToDouble(), CopiarFormatoSistema().DecimalSeparator, "0.000") +
              " unidades disponíveis.";
  return r;
}

// `elemento` supplies nearly everything; `escolhido` is read only for the acquisition value of a
// transfer. The amounts are left at 0, so CalcularImpostos has to run afterwards for an exit to
// get its taxes.
void PreencherItemDoProduto(db::TQueryDataSet& itens, const TProdutoDto& elemento, const TProdutoDto& escolhido,
                            int64_t idMovimentacao, int32_t proximoItem, bool entrada, bool transferencia,
                            TOrigemEscolha origem) {
  auto campo = [&itens](const char* nome, const Variant& valor) { itens.FieldByName(nome) = valor; };
  // The product's own columns of the item dataset are there for display, when the query joins them.
  auto exibido = [&itens](const char* nome, const Variant& valor) {
    if (db::TDataField* f = itens.FindField(nome)) *f = valor;
  };
  const bool busca = origem == TOrigemEscolha::Busca;
  campo("idMovimentacao", Variant(idMovimentacao));
  if (itens.FieldByName("idItem").AsInteger() == 0) campo("idItem", Variant(proximoItem));
  campo("idProduto", Variant(elemento.ID));
  campo("tipo", Variant(elemento.Tipo));
  exibido("nome", Variant(elemento.nome));
  exibido("un", Variant(elemento.un));
  campo("qtde", Variant(elemento.Quantidade));
  campo("pesoBruto", Variant(elemento.pesoBruto));
  campo("pesoLiquido", Variant(elemento.pesoLiquido));
  Currency valUn;
  // The transfer is tested before the direction, so an entry by transfer takes the acquisition
  // value too. On an exit without a price tier for the quantity, valUn stays 0, and the subtotal
  // with it.
  if (transferencia) valUn = escolhido.valorAquisicao;
  else if (entrada) valUn = elemento.valorCompra;
  else if (const TPrecoDto* faixa = elemento.GetValorVenda(elemento.Quantidade)) valUn = faixa->Valor();
  campo("valUn", Variant(valUn));
  campo("orig", Variant(static_cast<int32_t>(TextoParaFloatPadrao(elemento.Origem, 0))));
  campo("cstICMS", Variant(elemento.cstICMS));
  campo("pRedICMS", Variant(elemento.PercentRedICMS));
  campo("pICMS", Variant(elemento.PercentICMS));
  campo("pAgrICMSST", Variant(elemento.PercentAgrICMSST));
  campo("pRedICMSST", Variant(elemento.PercentRedICMSST));
  campo("pICMSST", Variant(elemento.PercentICMSST));
  campo("cstPIS", Variant(elemento.cstPIS));
  campo("pPIS", Variant(elemento.PercentPIS));
  campo("cstCOFINS", Variant(elemento.cstCOFINS));
  campo("pCOFINS", Variant(elemento.PercentCOFINS));
  // Clears what a product chosen earlier may have left on the row. On exits CalcularImpostos fills
  // the non-manual ones again; on entries it does not, so there they stay 0 until something else
  // sets them.
  for (const char* zero : {"bcICMS", "vICMS", "bcICMSST", "vICMSST", "bcFCP", "pFCP", "vFCP", "bcFCPST", "pFCPST",
                           "vFCPST", "bcFCPSTRet", "pFCPSTRet", "vFCPSTRet", "bcPIS", "vPIS", "bcCOFINS", "vCOFINS",
                           "bcIPI", "vIPI"})
    campo(zero, Variant(Currency()));
  exibido("ncm", Variant(elemento.ncm));
  campo("comb_cProdANP", Variant(elemento.CodigoANP));
  campo("comb_CODIF", Variant(elemento.CODIF));
  // Only the look-up window's choice carries the gas percentages over; the quick search writes 0,
  // which also removes those of an earlier product.
  campo("comb_pGLP", Variant(busca ? elemento.pGLP : Currency()));
  campo("comb_pGNn", Variant(busca ? elemento.pGNn : Currency()));
  campo("comb_pGNi", Variant(busca ? elemento.pGNi : Currency()));
  if (busca) exibido("codBarras", Variant(elemento.codBarras));
  if (elemento.cstIPI == "-1") {
    campo("cstIPI", Variant("-1"));
  } else {
    campo("cstIPI", Variant(elemento.cstIPI));
    campo("pIPI", Variant(elemento.PercentIPI));
  }
  // A first value, quantity times unit value, such as 3 x 2.50 = 7.50. CalcularImpostos replaces
  // it with the calculator's own subtotal.
  campo("subTotal", Variant(elemento.Quantidade * valUn));
}

// Built once and kept for the whole run, so references to it stay valid. Because 24 is skipped,
// Indice and position part ways at the end: the entry with Indice 25 sits at position 24. Look an
// entry up by its Indice, not by subscript.
const std::vector<TCampoTributo>& CamposTributo() {
  static const std::vector<TCampoTributo> campos = {
      {0, "dbepRedICMS", "pRedICMS", "% Redução do ICMS"},
      {1, "dbebcICMS", "bcICMS", "Base de Cálculo do ICMS"},
      {2, "dbepICMS", "pICMS", "Percentual do ICMS"},
      {3, "dbevICMS", "vICMS", "Valor do ICMS"},
      {4, "dbepREDICMSST", "pRedICMSST", "% de Redução  do ICMS Substituição Tributária"},
      {5, "dbepAGRICMSST", "pAgrICMSST", "% Agregação do ICMS Substituição Tributária"},
      {6, "dbebcICMSST", "bcICMSST", "Base de Cálculo  do ICMS Substituição Tributária"},
      {7, "dbepICMSST", "pICMSST", "Percentual do ICMS Substituição Tributária"},
      {8, "dbevICMSST", "vICMSST", "Valor   do ICMS Substituição Tributária"},
      {9, "dbebcFCP", "bcFCP", "Base de Cálculo do ICMS"},
      {10, "dbepFCP", "pFCP", "Percentual do ICMS"},
      {11, "dbevFCP", "vFCP", "Valor do ICMS"},
      {12, "dbebcFCPST", "bcFCPST", "Base de Cálculo  do ICMS Substituição Tributária"},
      {13, "dbepFCPST", "pFCPST", "Percentual do ICMS Substituição Tributária"},
      {14, "dbevFCPST", "vFCPST", "Valor   do ICMS Substituição Tributária"},
      {15, "dbebcFCPSTRet", "bcFCPSTRet", "Base de Cálculo  do ICMS Substituição Tributária"},
      {16, "dbepFCPSTRet", "pFCPSTRet", "Percentual do ICMS Substituição Tributária"},
      {17, "dbevFCPSTRet", "vFCPSTRet", "Valor   do ICMS Substituição Tributária"},
      {18, "dbebcIPI", "bcIPI", "Base de Cálculo do IPI"},
      {19, "dbepIPI", "pIPI", "Percentual do IPI"},
      {20, "dbevIPI", "vIPI", "Valor do IPI"},
      {21, "dbebcPIS", "bcPIS", "Base de Cálculo do PIS"},
      {22, "dbepPIS", "pPIS", "Percentual do PIS"},
      {23, "dbevPIS", "vPIS", "Valor do PIS"},
      {25, "dbebcCOFINS", "bcCOFINS", "Base de Cálculo do COFINS"},
      {26, "dbepCOFINS", "pCOFINS", "Percentual do COFINS"},
      {27, "dbevCOFINS", "vCOFINS", "Valor do COFINS"}};
  return campos;
}

TImpostosManuais LerImpostosManuais(db::TConnection& conn) {
  const std::vector<Variant> v =
      GetConfigs("NFe", {{"ImpSaidaIcms", Variant(false)}, {"ImpSaidaICmsSt", Variant(false)},
                         {"ImpSaidaFcp", Variant(false)}, {"ImpSaidaFcpSt", Variant(false)},
                         {"ImpSaidaFcpStRet", Variant(false)}, {"SaidaPis", Variant(false)},
                         {"SaidaCofins", Variant(false)}, {"SaidaIpi", Variant(false)}},
                 conn);
  TImpostosManuais m;
  // The pointers must stand in the same order as the keys requested above, since value i goes into
  // field i. A new setting has to be inserted at the same place in both lists.
  bool* campos[] = {&m.Icms, &m.IcmsSt, &m.Fcp, &m.FcpSt, &m.FcpStRet, &m.Pis, &m.Cofins, &m.Ipi};
  for (size_t i = 0; i < std::size(campos); ++i) *campos[i] = v[i].AsBoolean();
  return m;
}

namespace {

Currency Valor(db::TQueryDataSet& itens, const char* campo) { return itens.FieldByName(campo).AsCurrency(); }

// A percentage from a ratio held to four decimals (half to even); a zero divisor gives none.
std::optional<Currency> Percentual(Currency dividendo, Currency divisor) {
  if (divisor == Currency()) return std::nullopt;
  // Dividing first means the ratio is rounded before it is multiplied, so a percentage carries two
  // decimals at most: 1 / 3 is held as 0.3333 and gives 33.33.
  return (dividendo / divisor) * Currency(100);
}

// The calculator's unreduced ICMS base and its ST base before added value and reduction, for the item row.
std::pair<Currency, Currency> BasesSemReducao(db::TQueryDataSet& itens, int32_t modFrete) {
  TcalcularImpostos calculo;
  CarregarItem(calculo, itens, modFrete);
  // The percentages are cleared after the row is loaded, which would bring them back, and before
  // Calcular, which would apply them. This calculator is local, so the row keeps its own values.
  calculo.ICMS().PercentRed = Currency();
  calculo.ICMSST().PercentAgr = Currency();
  calculo.ICMSST().PercentRed = Currency();
  calculo.Calcular();
  return {calculo.ICMS().BC, calculo.ICMSST().BC};
}

}  // namespace

bool CalcularImpostos(db::TQueryDataSet& itens, const std::string& modoMov, int32_t modFrete,
                      const TImpostosManuais& manuais, const std::function<bool(int indice)>& somenteLeitura,
                      const std::string& titulo) {
  if (itens.FieldByName("idProduto").AsLargeInt() <= 0) return true;
  TcalcularImpostos calculo;
  CarregarItem(calculo, itens, modFrete);
  calculo.Calcular();
  // Written before the bases are checked, so the new subtotal stays on the row even when the
  // function returns false.
  itens.FieldByName("subTotal") = Variant(calculo.GetSubTotal());
  if (modoMov != "E") {
    struct TBase {
      const char *Base, *Valor, *Nome;
      Currency BC, V;
      bool Manual;
    };
    // The order matters: it decides which negative base is reported first, and which taxes have
    // already been written when the loop stops.
    const TBase bases[] = {
        {"bcICMS", "vICMS", "ICMS", calculo.ICMS().BC, calculo.ICMS().Valor, manuais.Icms},
        {"bcICMSST", "vICMSST", "ICMS ST", calculo.ICMSST().BC, calculo.ICMSST().Valor, manuais.IcmsSt},
        {"bcFCP", "vFCP", "FCP", calculo.FCP().BC, calculo.FCP().Valor, manuais.Fcp},
        {"bcFCPST", "vFCPST", "FCP ST", calculo.FCPST().BC, calculo.FCPST().Valor, manuais.FcpSt},
        {"bcFCPSTRet", "vFCPSTRet", "FCP ST Retido", calculo.FCPSTRet().BC, calculo.FCPSTRet().Valor,
         manuais.FcpStRet},
        {"bcPIS", "vPIS", "PIS", calculo.PIS().BC, calculo.PIS().Valor, manuais.Pis},
        {"bcCOFINS", "vCOFINS", "COFINS", calculo.COMFINS().BC, calculo.COMFINS().Valor, manuais.Cofins},
        {"bcIPI", "vIPI", "IPI", calculo.IPI().BC, calculo.IPI().Valor, manuais.Ipi}};
    for (const TBase& b : bases) {
      // Tested before the manual setting, so a negative computed base stops the run even for a tax
      // the operator types.
      if (b.BC < Currency()) {
        Mensagem(std::string("A Base de Cálculo do ") + b.Nome + " não pode ser menor que zero.", titulo, MB_ICONERROR);
        return false;
      }
      if (b.Manual) continue;
      itens.FieldByName(b.Base) = Variant(b.BC);
      itens.FieldByName(b.Valor) = Variant(b.V);
    }
  }
  // Runs for both directions, and last, so that it overrides the amounts just written.
  // CamposTributo also holds the percentages, so a read-only rate is cleared too, though only
  // after the calculator has used it. An empty `somenteLeitura` leaves every column alone.
  for (const TCampoTributo& c : CamposTributo())
    if (somenteLeitura && somenteLeitura(c.Indice)) itens.FieldByName(c.Coluna) = Variant(Currency());
  return true;
}

// With an unreduced base of 200 and 150 typed, (200 - 150) / 200 gives a reduction of 25. A typed
// base equal to or above the unreduced one changes nothing, and a reduction already on the row is
// never replaced.
void DerivarReducaoICMS(db::TQueryDataSet& itens, const std::string& modoMov, int32_t modFrete) {
  if (modoMov == "E" || Valor(itens, "pRedICMS") != Currency()) return;
  const Currency base = BasesSemReducao(itens, modFrete).first;
  const Currency digitada = Valor(itens, "bcICMS");
  if (digitada >= base) return;
  if (const auto p = Percentual(base - digitada, base)) itens.FieldByName("pRedICMS") = Variant(*p);
}

// Each branch tests its own percentage for 0 and, when it writes it, clears the opposite one.
// Against a base of 200, a typed 150 gives a reduction of 25, and a typed 260 gives 130 - 100 = 30
// of added value. A typed base equal to the computed one leaves both as they were.
void DerivarPercentuaisST(db::TQueryDataSet& itens, const std::string& modoMov, int32_t modFrete) {
  if (modoMov == "E") return;
  const Currency base = BasesSemReducao(itens, modFrete).second;
  const Currency digitada = Valor(itens, "bcICMSST");
  if (digitada < base && Valor(itens, "pRedICMSST") == Currency()) {
    if (const auto p = Percentual(base - digitada, base)) {
      // The cap matters for a typed base below zero: -10 against 200 would come to 105.
      itens.FieldByName("pRedICMSST") = Variant(std::min(*p, Currency(100)));
      itens.FieldByName("pAgrICMSST") = Variant(Currency());
    }
  }
  if (digitada > base && Valor(itens, "pAgrICMSST") == Currency()) {
    if (const auto p = Percentual(digitada, base)) {
      itens.FieldByName("pAgrICMSST") = Variant(*p - Currency(100));
      itens.FieldByName("pRedICMSST") = Variant(Currency());
    }
  }
}

// Unlike the ICMS functions, this divides by the base held in the row, not by one computed anew: a
// value of 5 on a base of 100 gives a rate of 5. A base of 0 leaves the rate unset.
void DerivarPercentualIPI(db::TQueryDataSet& itens, const std::string& modoMov) {
  if (modoMov == "E" || Valor(itens, "pIPI") != Currency()) return;
  if (const auto p = Percentual(Valor(itens, "vIPI"), Valor(itens, "bcIPI"))) itens.FieldByName("pIPI") = Variant(*p);
}

// Only returns the set; writing it to the item is left to the caller. Under regimes 1 and 2 the
// direction changes only the IPI situation, under 3 also PIS and COFINS. The codes are text
// because their leading zeros count, as in "060".
std::optional<TImpostosPadrao> ImpostosPadrao(int32_t crt, bool saida) {
  if (crt == 1 || crt == 2) return TImpostosPadrao{0, "500", "99", "99", saida ? "99" : "49"};
  if (crt == 3) return saida ? TImpostosPadrao{0, "060", "01", "01", "99"} : TImpostosPadrao{0, "060", "70", "70", "49"};
  return std::nullopt;
}

std::string PerguntaImpostosPadrao() {
  return "O Produto não possui impostos cadastrados.\r\nGostaria que o sistema fizesse uma atualização com impostos "
         "padrões?\r\n\r\nAVISO: Os impostos sempre devem ser consultados ao Contador. Esse padrão é abrangente a "
         "todas as empresa, podendo gerar um imposto maior que o da sua empresa";
}

// When the group has several rules for the direction, the one with the lowest idImposto is used.
// Without a rule the row is left untouched.
bool AplicarImpostosDoGrupo(db::TQueryDataSet& itens, const std::string& modo) {
  db::TQuery q(itens.Connection(),
               "SELECT i.origem, i.cstICMS, i.pRedICMS, i.pICMS, i.pAgrICMSST, i.pRedICMSST, i.pICMSST, i.cstPIS,\n"
               "  i.pPIS, i.cstCOFINS, i.pCOFINS, i.cstIPI, i.pIPI\n"
               "FROM impostos i\n"
               "INNER JOIN grupo_produtos g ON g.idgrupoProduto = i.idgrupoProduto\n"
               "INNER JOIN produtos p ON p.idgrupoProduto = g.idgrupoProduto\n"
               "WHERE p.idProduto = :idProduto AND i.operacao = :operacao\n"
               "ORDER BY i.idImposto LIMIT 1");
  q.ParamByName("idProduto") = itens.FieldByName("idProduto").Value();
  q.ParamByName("operacao") = Variant(std::string(modo == "S" ? "S" : "E"));
  q.Open();
  if (q.Eof()) return false;
  // Handled apart from the loop below because the column has another name in the item and is
  // converted from text to a number, with 0 as the fallback.
  itens.FieldByName("orig") = Variant(static_cast<int32_t>(TextoParaFloatPadrao(q.FieldByName("origem").AsString(), 0)));
  // Each column is overwritten, including situations the item already had, so the row ends up with
  // one rule as a whole and not a mixture.
  for (const char* campo : {"cstICMS", "pRedICMS", "pICMS", "pAgrICMSST", "pRedICMSST", "pICMSST", "cstPIS", "pPIS",
                            "cstCOFINS", "pCOFINS", "cstIPI", "pIPI"})
    itens.FieldByName(campo) = q.FieldByName(campo);
  return true;
}

// More than a test: one blank situation is enough to make it write the group's rule over the row,
// so the dataset must be in edit or insert. Spaces count as blank. After a rule was applied the
// answer is false, without looking at the situations again.
bool SemImpostos(db::TQueryDataSet& itens, const std::string& modo) {
  bool falta = false;
  for (const char* cst : {"cstICMS", "cstPIS", "cstCOFINS", "cstIPI"})
    falta = falta || Trim(itens.FieldByName(cst).AsString()).empty();
  return falta && !AplicarImpostosDoGrupo(itens, modo);
}

}  // namespace movimentacao_nfe
