/*
 * Fills a SAT record from a sale, reading each product's tax data from the database and completing
 * it there where codes are missing. The long constructor drives the work: it checks for a usable
 * CF-e range, copies the customer, hands the sellable items to AddItem, then sums the tax amounts,
 * groups the payments and places the change. AddItem first has VerificarImpostos inspect the
 * product, which may lead through AtualizarImpostos to GravarImpostos, and only then reads the
 * product for the record. The operator's answer about default taxes stays in fPreencher and
 * fNegado, so it holds for the life of the object.
 */
#include "sale/venda_sat.h"

#include <memory>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/validation.h"
#include "base/value_helpers.h"
#include "database/connection_factory.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"

namespace {

// NULL and empty text come out alike, so the tax completion can test for a missing code with
// empty() alone.
std::string Texto(const db::TQuery& q, const char* coluna) {
  const Variant& v = q.FieldByName(coluna);
  return v.IsNull() ? std::string() : v.AsString();
}

Currency Valor(const db::TQuery& q, const char* coluna) {
  const Variant& v = q.FieldByName(coluna);
  return v.IsNull() ? Currency() : v.AsCurrency();
}

// "R$ 1.234,56": the approximate tax totals as the workstation writes money.
std::string Moeda(Currency valor) { return "R$ " + THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2); }

}  // namespace

TVendaSAT::TVendaSAT(db::TConnection* conector) : fConector(conector) {
  if (!fConector) throw EParamError("Informe um conector");
}

// Delegates first, so the connection is checked and stored before the sale is looked at and before
// the first query runs.
TVendaSAT::TVendaSAT(db::TConnection* conector, sat::TSATDto& dtoSAT, const TVendaDto* dtoVenda,
                     const TListaFormaPgto* ListaPagamento, Currency ValorTroco)
    : TVendaSAT(conector) {
  if (!dtoVenda) throw EParamError("Informe a venda");
  {
    // A NULL ultimoNumero counts as 0, an untouched range. With numFinal 500, a last number of 499
    // still qualifies and 500 no longer does.
    db::TQuery q(*fConector,
                 "SELECT COUNT(*) AS qtde FROM aidfs\n"
                 "WHERE especie = :especie AND COALESCE(ultimoNumero, 0) < numFinal");
    q.ParamByName("especie") = Variant("CFe");
    q.Open();
    if (q.FieldByName("qtde").AsInt64() == 0) throw EPropertyError(std::string("Cadastre a AIDF ") + "CFe");
  }

  if (const TPessoaDto* c = dtoVenda->Cliente) {
    dtoSAT.Destinatario.CnpjCpf = c->Cpfcnpj;
    dtoSAT.Destinatario.Nome = c->Razaosocial;
    dtoSAT.Destinatario.Endereco.Logradouro = c->Logradouro;
    dtoSAT.Destinatario.Endereco.Numero = c->Numero;
    dtoSAT.Destinatario.Endereco.Bairro = c->Bairro;
    dtoSAT.Destinatario.Endereco.Cidade = c->Cidade;
    dtoSAT.Destinatario.Endereco.UF = c->Uf;
  }
  dtoSAT.InfCpl = dtoVenda->Obs;

  // A refused item does not throw at once: its reason waits here while tax totals, payments and
  // change are still filled in, and is raised as the last step.
  std::string falha;
  int numero = 0;
  for (const TItemVendaDto* item : dtoVenda->Itens) {
    // Skipped items use up no number, because numero grows only in the AddItem call below: of
    // three items with the second cancelled, the first and third become 1 and 2.
    if (item->Cancelado == "S" || item->Tipo == "S" || item->ValUn <= 0) continue;
    TReturnInteger r = AddItem(dtoSAT, item, ++numero);
    if (r.HasError) {
      falha = r.Mensage;
      break;
    }
  }

  // Summed from the record rather than from the sale, so this has to run after the item loop;
  // AddItem has had the amounts worked out by then.
  Currency nacional, estadual, municipal;
  for (int i = 0; i < dtoSAT.Itens.Count(); ++i) {
    const sat::TLei12741& lei = dtoSAT.Itens.GetItem(i)->Impostos.Lei12741;
    nacional += lei.NacionalVal;
    estadual += lei.EstadualVal;
    municipal += lei.MunicipalVal;
  }
  dtoSAT.InfCpl += "\r Tributos Federais   " + Moeda(nacional) + "\r Tributos Estaduais  " + Moeda(estadual) +
                   "\r Tributos Municipais " + Moeda(municipal);

  // One payment per code, in the order the codes first occur.
  auto somar = [&dtoSAT](TTipoNFCe tipo, Currency valor) {
    const auto codigo = static_cast<uint8_t>(tipo);
    // Stays null when no entry has this code yet. The new entry then starts at 0, so first and
    // later amounts take the same addition: 10.00 and 5.00 under one code end as a single 15.00.
    sat::TFormaPgtoSATDto* pagamento = nullptr;
    for (int i = 0; i < dtoSAT.Pagamento.Count() && !pagamento; ++i)
      if (dtoSAT.Pagamento.GetItem(i)->Codigo == codigo) pagamento = dtoSAT.Pagamento.GetItem(i);
    if (!pagamento) {
      pagamento = dtoSAT.Pagamento.Add();
      pagamento->Codigo = codigo;
      pagamento->SetValor(0);
    }
    pagamento->SetValor(pagamento->Valor() + valor);
  };
  if (ListaPagamento)
    for (const TFormaPgtoDto* f : *ListaPagamento)
      if (f->Valor != 0) somar(f->fTipoNFCe, f->Valor);
  // Advance payments go through the same grouping, so one whose code already came from
  // ListaPagamento adds to that entry instead of making a second one.
  for (const TPgtoAntecipado* p : dtoVenda->LstPgtoParcial) somar(p->TipoNFCe, p->Valor);

  if (ValorTroco > 0 && dtoSAT.Pagamento.Count() > 0) {
    // The whole change goes onto one entry, the first that is larger than the change. With entries
    // of 2.00 and 50.00 and a change of 3.00, the second becomes 53.00. If none is larger, the
    // last entry takes it.
    sat::TFormaPgtoSATDto* recebe = nullptr;
    for (int i = 0; i < dtoSAT.Pagamento.Count() && !recebe; ++i)
      if (dtoSAT.Pagamento.GetItem(i)->Valor() > ValorTroco) recebe = dtoSAT.Pagamento.GetItem(i);
    if (!recebe) recebe = dtoSAT.Pagamento.GetItem(dtoSAT.Pagamento.Count() - 1);
    recebe->SetValor(recebe->Valor() + ValorTroco);
  }

  if (!falha.empty()) throw EParamError(falha);
}

// Builds the item apart from the record and hands it over only at the end, so each early return
// leaves dtoSAT as it was.
TReturnInteger TVendaSAT::AddItem(sat::TSATDto& dtoSAT, const TItemVendaDto* item, int idItem) {
  TReturnInteger result;
  result.HasError = false;
  result.Value = -1;
  if (!item) {
    result.HasError = true;
    result.Mensage = "Informe a venda";
    return result;
  }
  // Must come before the query below, which then sees the codes that the completion has just
  // written.
  VerificarImpostos(item->IdProduto);

  db::TQuery q(*fConector,
               "SELECT p.idProduto, p.codCfop, p.cstICMS, p.cstPIS, p.cstCOFINS, p.pICMS, p.pPIS, p.pCOFINS,\n"
               "       p.codBarras, p.ncm, p.cest, p.comb_cProdANP, n.pNacional, n.pEstadual, n.pMunicipal\n"
               "FROM produtos p\n"
               "LEFT JOIN ncm n ON n.codNcm = p.ncm\n"
               "WHERE p.idProduto = :idProduto");
  q.ParamByName("idProduto") = Variant(item->IdProduto);
  q.Open();
  const std::string sufixo = std::to_string(item->IdProduto) + " - " + item->Nome;
  const struct {
    const char* coluna;
    const char* mensagem;
  } obrigatorias[] = {{"cstICMS", "Informe o CST ICMS do produto "},
                      {"cstPIS", "Informe o CST PIS do produto "},
                      {"cstCOFINS", "Informe o CST COFINS do produto "},
                      {"codCfop", "Informe o CFOP para CF-e do produto "}};
  // Stops at the first missing code, so the message names one column at a time. A product that is
  // not found has no row and gets the first message, the one about the CST ICMS.
  for (const auto& o : obrigatorias)
    if (q.Eof() || q.FieldByName(o.coluna).IsNull()) {
      result.HasError = true;
      result.Mensage = o.mensagem + sufixo;
      return result;
    }

  auto novo = std::make_unique<sat::TItemSATDto>();
  novo->Item = idItem;
  sat::TProdutoSATDto& p = novo->Produto;
  p.Codigo = std::to_string(item->IdProduto);
  p.Nome = item->Nome;
  p.Unidade = item->Un;
  p.SetQuantidade(item->Qtde);
  p.SetValUnitario(item->ValUn);
  const std::string barras = Texto(q, "codBarras");
  // A barcode that fails the check is no error; the item simply goes without an EAN.
  if (ValidarGTIN(barras, true)) p.EAN = barras;
  p.NCM = Texto(q, "ncm");
  p.CEST = Texto(q, "cest");
  p.CFOP = Texto(q, "codCfop");
  p.CodigoANP = Texto(q, "comb_cProdANP");
  p.SetValDesconto(item->VDesconto + item->VDesRateio);
  p.SetValOutro(item->VAcrescimo + item->VAcrRateio + item->VTaxaRateio);
  // The line must total what the sale charges for the item.
  const Currency devido = item->GetTotal(true);
  // Computed from quantity, unit price, discount and other charges as the record holds them, which
  // can differ from the sale's own total. The difference goes into the discount if there is one or
  // if the line is too high, otherwise into the other charges. Due 10.00 against a line of 10.01
  // adds 0.01 to the discount; against 9.99 it takes 0.01 off an existing discount, or adds 0.01
  // to the charges when there is none.
  const Currency linha = p.GetTotal();
  if (devido != linha) {
    if (p.ValDesconto() > 0 || linha > devido)
      p.SetValDesconto(p.ValDesconto() + (linha - devido));
    else
      p.SetValOutro(p.ValOutro() + (devido - linha));
  }

  sat::TImpostosSATDto& imp = novo->Impostos;
  // Taken after the correction above, so PIS and COFINS are based on the amount finally charged.
  const Currency base = p.GetTotal();
  imp.ICMS.orig = sat::omNacional;
  const int icms = sat::TICMSSATDto::StringToCst(Texto(q, "cstICMS"));
  // A negative result from StringToCst is not a valid enumerator, so it is replaced by the empty
  // code; PIS and COFINS do the same.
  imp.ICMS.CST = icms < 0 ? sat::icmsVazio : static_cast<sat::TCstCsosn>(icms);
  imp.ICMS.Percentual = Valor(q, "pICMS");
  const int pis = sat::TPISSATDto::StringToCst(Texto(q, "cstPIS"));
  imp.PIS.CST = pis < 0 ? sat::pisVazio : static_cast<sat::TCstPis>(pis);
  imp.PIS.BaseCalculo = base;
  imp.PIS.Percentual = Valor(q, "pPIS");
  const int cofins = sat::TCOFINSSATDto::StringToCst(Texto(q, "cstCOFINS"));
  imp.COFINS.CST = cofins < 0 ? sat::cofVazio : static_cast<sat::TCstCofins>(cofins);
  imp.COFINS.BaseCalculo = base;
  imp.COFINS.Percentual = Valor(q, "pCOFINS");
  // The LEFT JOIN leaves these NULL for a product whose NCM has no row in the table, and Valor
  // then supplies the default amount instead of failing.
  imp.Lei12741.NacionalPer = Valor(q, "pNacional");
  imp.Lei12741.EstadualPer = Valor(q, "pEstadual");
  imp.Lei12741.MunicipalPer = Valor(q, "pMunicipal");
  // Needs the percentages and the final product total in place; the constructor later adds up the
  // resulting amounts.
  novo->GetValorLei12741();

  result.Value = dtoSAT.Itens.Add(std::move(novo));
  return result;
}

// Starts the completion if at least one of the six columns is NULL or empty, including origem and
// cstIPI, which AddItem does not demand. An unknown product is passed over here and reported by
// AddItem.
void TVendaSAT::VerificarImpostos(int64_t idProduto) {
  db::TQuery q(*fConector,
               "SELECT idProduto, codCfop, cstCOFINS, cstICMS, cstPIS, origem, cstIPI FROM produtos\n"
               "WHERE idProduto = :idProduto");
  q.ParamByName("idProduto") = Variant(idProduto);
  q.Open();
  if (q.Eof()) return;
  TImpostosProduto p;
  p.IdProduto = idProduto;
  p.CodCfop = Texto(q, "codCfop");
  p.CstCOFINS = Texto(q, "cstCOFINS");
  p.CstICMS = Texto(q, "cstICMS");
  p.CstPIS = Texto(q, "cstPIS");
  p.Origem = Texto(q, "origem");
  p.CstIPI = Texto(q, "cstIPI");
  q.Close();
  if (p.CstICMS.empty() || p.CstPIS.empty() || p.CstCOFINS.empty() || p.CstIPI.empty() || p.Origem.empty() ||
      p.CodCfop.empty())
    AtualizarImpostos(p);
}

// Works in two stages: the tax rule of the product's group for operation 'S' comes first, then the
// defaults if fPreencher is set. The operator is asked only when no rule exists and no answer has
// been given yet, so at most once per object.
void TVendaSAT::AtualizarImpostos(const TImpostosProduto& produto) {
  const int crt = DadosEmpresa.CRT;
  db::TQuery regra(*fConector,
                   "SELECT i.cstICMS, i.cstPIS, i.cstCOFINS, i.cstIPI, i.origem, i.cfopCupom\n"
                   "FROM impostos i\n"
                   "JOIN grupo_produtos g ON g.idgrupoProduto = i.idgrupoProduto\n"
                   "JOIN produtos p ON p.idgrupoProduto = g.idgrupoProduto\n"
                   "WHERE p.idProduto = :idProduto AND i.operacao = 'S'");
  regra.ParamByName("idProduto") = Variant(produto.IdProduto);
  regra.Open();
  TImpostosProduto lido = produto;
  if (!regra.Eof()) {
    TImpostosProduto novos;
    // Under regime 3 the stored code carries the origin in front: origem "0" and cstICMS "60" give
    // "060", the same shape as the default further down.
    novos.CstICMS = crt == 3 ? Texto(regra, "origem") + Texto(regra, "cstICMS") : Texto(regra, "cstICMS");
    novos.CstPIS = Texto(regra, "cstPIS");
    novos.CstCOFINS = Texto(regra, "cstCOFINS");
    novos.Origem = Texto(regra, "origem");
    novos.CstIPI = Texto(regra, "cstIPI");
    novos.CodCfop = Texto(regra, "cfopCupom");
    regra.Close();
    // Has to run before lido is completed: GravarImpostos picks the columns that are empty in
    // lido, and would find nothing to write afterwards.
    GravarImpostos(lido, novos);
    // The defaults below only fill what the rule left empty.
    auto completar = [](std::string& atual, const std::string& novo) {
      if (atual.empty()) atual = novo;
    };
    completar(lido.CstICMS, novos.CstICMS);
    completar(lido.CstPIS, novos.CstPIS);
    completar(lido.CstCOFINS, novos.CstCOFINS);
    completar(lido.Origem, novos.Origem);
    completar(lido.CstIPI, novos.CstIPI);
    completar(lido.CodCfop, novos.CodCfop);
  } else if (!fPreencher && !fNegado) {
    regra.Close();
    const int resposta = Mensagem(
        "O Produto não possui impostos cadastrados.\rGostaria que o sistema fizesse uma atualização com impostos "
        "padrões?\r\rAVISO: Os impostos sempre devem ser consultados ao Contador. Esse padrão é abrangente a todas "
        "as empresa, podendo gerar um imposto maior que o da sua empresa",
        "AVISO", 36, true);
    if (resposta == 6)
      fPreencher = true;
    else
      fNegado = true;
  }
  // Also reached after a rule was found, so consent given for an earlier product lets the defaults
  // fill the gaps a rule leaves in this one.
  if (!fPreencher) return;
  const bool simples = crt == 1 || crt == 2;
  if (!simples && crt != 3) return;
  // Built whole: member-wise assignments of short texts draw false uninitialised-read reports from GCC 12.
  const TImpostosProduto padrao{.IdProduto = 0,
                                .CodCfop = "5405",
                                .CstCOFINS = simples ? "99" : "01",
                                .CstICMS = simples ? "500" : "060",
                                .CstPIS = simples ? "99" : "01",
                                .Origem = "0",
                                .CstIPI = "99"};
  GravarImpostos(lido, padrao);
}

// Only columns empty in lido are touched, so a code already registered is never overwritten. The
// product id comes from lido too; the one in novos is ignored.
void TVendaSAT::GravarImpostos(const TImpostosProduto& lido, const TImpostosProduto& novos) {
  const struct {
    const char* coluna;
    const std::string& atual;
    const std::string& novo;
  } colunas[] = {{"cstICMS", lido.CstICMS, novos.CstICMS}, {"cstPIS", lido.CstPIS, novos.CstPIS},
                 {"cstCOFINS", lido.CstCOFINS, novos.CstCOFINS}, {"origem", lido.Origem, novos.Origem},
                 {"cstIPI", lido.CstIPI, novos.CstIPI},        {"codCfop", lido.CodCfop, novos.CodCfop}};
  // With only cstPIS and origem missing this becomes "cstPIS = :cstPIS, origem = :origem". If
  // nothing is missing it stays empty, and the return below avoids an UPDATE without assignments.
  std::string sets;
  for (const auto& c : colunas)
    if (c.atual.empty()) sets += std::string(sets.empty() ? "" : ", ") + c.coluna + " = :" + c.coluna;
  if (sets.empty()) return;
  db::TQuery q(*fConector, "UPDATE produtos SET " + sets + " WHERE idProduto = :idProduto");
  // Repeats the test used to build the text, so that exactly the parameters named in the statement
  // receive a value.
  for (const auto& c : colunas)
    if (c.atual.empty()) q.ParamByName(c.coluna) = Variant(c.novo);
  q.ParamByName("idProduto") = Variant(lido.IdProduto);
  q.ExecSQL();
  // The completed codes serve every later sale, whatever becomes of this one.
  fConector->Commit();
}
