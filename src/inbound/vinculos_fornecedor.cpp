/*
 * Finds the items of incoming notes that the supplier's links do not yet cover, turns them into
 * form rows, and writes the rows back as products and links. ColetarItensSemVinculo builds the
 * item list, LinhasDosItens derives rows that point back into it by Index, and ConferirLinhas must
 * pass before Gravar runs. Gravar then resolves or creates a product for each marked row and
 * replaces the link. Products are only posted; the commit made while writing a link on the same
 * connection is what makes them permanent. A group's tax rules are read in one place, for both the
 * form's summary and the new product.
 */
#include "inbound/vinculos_fornecedor.h"

#include "base/empresa.h"
#include "dfe/fsc_conversao_icms.h"
#include "dfe/fsc_conversao_taxes.h"
#include "dfe/text_number.h"
#include "entities/blo_produtos.h"
#include "entities/impostos_blo.h"
#include "nfe/model/nfe_document.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace inbound {

namespace {

// What cEAN carries for an item without a bar code. It is compared exactly, satisfies the bar code
// test by itself and is stored as an empty CodBarras.
const std::string kSemGtin = "SEM GTIN";

// One link of a supplier; codBarras and codFornecedor are empty where the joins found nothing.
struct TLinhaLigacao {
  int32_t idPessoa = 0;
  std::string razaoSocial;
  std::string codBarras;
  std::string codFornecedor;
};

// The LEFT JOINs keep a registered supplier that has no links: it comes back as one row with its
// key and name and both codes empty. An empty result therefore means that no person has this
// cpfCnpj. The order by idPessoa makes the first row, from which the caller takes key and name,
// the lowest key.
std::vector<TLinhaLigacao> LigacoesDoFornecedor(db::TConnection& conector, const std::string& cpfCnpj) {
  db::TQuery q(conector,
               "SELECT p.idPessoa, p.razaoSocial, pr.codBarras, fp.codFornecedor FROM pessoas AS p "
               "LEFT JOIN fornecedor_produtos AS fp ON (fp.idPessoa = p.idPessoa) "
               "LEFT JOIN produtos AS pr ON (pr.idProduto = fp.idProduto) "
               "WHERE p.cpfCnpj = :cpfCnpj ORDER BY p.idPessoa, fp.idFornecedorProduto");
  q.ParamByName("cpfCnpj") = Variant(cpfCnpj);
  q.Open();
  std::vector<TLinhaLigacao> linhas;
  for (; !q.Eof(); q.Next())
    linhas.push_back({q.Field(0).AsInteger(), q.Field(1).AsString(), q.Field(2).IsNull() ? "" : q.Field(2).AsString(),
                      q.Field(3).IsNull() ? "" : q.Field(3).AsString()});
  return linhas;
}

bool IguaisSemCaixa(const std::string& a, const std::string& b) { return UpperCaseUtf8(a) == UpperCaseUtf8(b); }

// Money of a row per own unit.
std::optional<Currency> CompraPorUnidade(const TLinhaVinculo& linha) {
  // Both values must be above zero, which also keeps the factor from dividing by zero here and the
  // resulting price from being a zero divisor in MargemPelaVenda when it does not round down to
  // nothing.
  if (linha.valCompra <= Currency(0) || linha.fatorConversao <= Currency(0)) return std::nullopt;
  return linha.valCompra / linha.fatorConversao;
}

}  // namespace

std::vector<TFornecedorProduto> ColetarItensSemVinculo(db::TConnection& conector,
                                                       const std::vector<const nfe::TNFe*>& notas, bool porCodigo) {
  std::vector<TFornecedorProduto> lista;
  for (const nfe::TNFe* nota : notas) {
    // Read once per note, since all its items share the emitter.
    const std::vector<TLinhaLigacao> ligacoes = LigacoesDoFornecedor(conector, ApenasDigitos(nota->Emit.CNPJCPF));
    for (int i = 0; i < nota->Det.Count(); ++i) {
      const nfe::TProd& prod = nota->Det.Items(i)->Prod;
      // The two flags may be met by different links: with one link carrying code "10" and another
      // whose product has the item's bar code, an item with code "10" counts as linked.
      bool codigo = false, barras = prod.cEAN == kSemGtin;
      for (const TLinhaLigacao& l : ligacoes) {
        codigo = codigo || l.codFornecedor == prod.cProd;
        barras = barras || IguaisSemCaixa(l.codBarras, prod.cEAN);
      }
      if (codigo && barras) continue;
      const std::string codBarras = prod.cEAN == kSemGtin ? "" : prod.cEAN;
      const int32_t idFornecedor = ligacoes.empty() ? 0 : ligacoes.front().idPessoa;
      // Compares with everything collected so far, across notes, so the first occurrence gives the
      // number, description and price that the row shows. A supplier that is not registered takes
      // part with key 0.
      bool repetido = false;
      for (const TFornecedorProduto& e : lista)
        repetido = repetido || (e.idFornecedor == idFornecedor && e.Codigo == prod.cProd &&
                                (porCodigo || e.CodBarras == codBarras));
      if (repetido) continue;
      TFornecedorProduto item;
      item.NumNF = nota->Ide.nNF;
      item.idFornecedor = idFornecedor;
      item.NomeFornecedor = ligacoes.empty() ? "" : ligacoes.front().razaoSocial;
      item.Codigo = prod.cProd;
      item.Descricao = prod.xProd;
      item.CodBarras = codBarras;
      item.Ncm = prod.NCM;
      item.Un = prod.uTrib;
      // Price per commercial unit: vProd 120 over qCom 10 gives 12. A quantity of zero gives 0,
      // for which the row's margin and sale price are not computed.
      item.ValCompra = prod.qCom > Currency(0) ? prod.vProd / prod.qCom : Currency(0);
      const nfe::TImposto& imposto = nota->Det.Items(i)->Imposto;
      item.Origem = OrigemMercadoriaParaStr(imposto.ICMS.orig);
      // Just one of Csosn and CstIcms is filled, so CadastrarProduto can tell from the empty one
      // which kind of code the note used.
      if (imposto.ICMS.CSOSN != csosnVazio) item.Csosn = CSOSNIcmsParaStr(imposto.ICMS.CSOSN);
      else item.CstIcms = CSTIcmsParaStr(imposto.ICMS.CST);
      item.Cest = prod.CEST;
      item.CstPis = CstPisParaStr(imposto.PIS.CST);
      item.CstCofins = CstCofinsParaStr(imposto.COFINS.CST);
      // Without its framing code the note has no IPI group.
      if (!imposto.IPI.cEnq.empty()) item.CstIpi = CstIpiParaStr(imposto.IPI.CST);
      lista.push_back(std::move(item));
    }
  }
  return lista;
}

// Compares each entry with the last one that became a row, not with all of them: A, A, B, A gives
// three rows with Index 0, 2 and 3. Index stays the position in itens, not in the rows, because
// Gravar uses it to reach the full entry with its taxes and bar code.
std::vector<TLinhaVinculo> LinhasDosItens(const std::vector<TFornecedorProduto>& itens) {
  std::vector<TLinhaVinculo> linhas;
  const TFornecedorProduto* anterior = nullptr;
  for (size_t i = 0; i < itens.size(); ++i) {
    const TFornecedorProduto& e = itens[i];
    if (anterior && anterior->idFornecedor == e.idFornecedor && anterior->Codigo == e.Codigo &&
        anterior->CodBarras == e.CodBarras)
      continue;
    anterior = &e;
    TLinhaVinculo l;
    l.NumNF = e.NumNF;
    l.idPessoa = e.idFornecedor;
    l.razaoSocial = e.NomeFornecedor;
    l.Codigo = e.Codigo;
    l.Descricao = e.Descricao;
    l.valCompra = e.ValCompra;
    l.Index = static_cast<int>(i);
    linhas.push_back(std::move(l));
  }
  return linhas;
}

// With a purchase value of 120 and a factor of 12 the price per own unit is 10, so a margin of 30
// gives a sale price of 13.
std::optional<Currency> VendaPelaMargem(const TLinhaVinculo& linha, Currency margem) {
  const std::optional<Currency> compra = CompraPorUnidade(linha);
  if (!compra) return std::nullopt;
  return *compra * (Currency(1) + margem / Currency(100));
}

// The inverse of VendaPelaMargem: a sale price of 13 over a unit cost of 10 gives a margin of 30.
// A sale below cost gives a negative margin.
std::optional<Currency> MargemPelaVenda(const TLinhaVinculo& linha, Currency venda) {
  const std::optional<Currency> compra = CompraPorUnidade(linha);
  if (!compra) return std::nullopt;
  return (venda / *compra - Currency(1)) * Currency(100);
}

// Stops at the first failure in row order. The name, group, unit and sale price are required only
// where a product has to be created; the conversion factor is required of every row, since each
// one writes a link.
std::string ConferirLinhas(const std::vector<TLinhaVinculo>& linhas) {
  for (const TLinhaVinculo& l : linhas) {
    const bool semProduto = l.idProduto <= 0;
    if (semProduto && !l.Cadastrar)
      return "O produto " + l.Descricao +
             " não esta relacionado com nenhum produto cadastrado ou marcado para cadastro.";
    if (semProduto) {
      if (Trim(l.Descricao).empty())
        return "O produto " + l.Codigo + " está marcado para cadastrar mas não tem um nome.";
      // Tests whether a choice was made, not its value: the blank entry, 0, passes here and
      // GrupoDoProduto later replaces it with the default group.
      if (!l.idGrupo)
        return "O produto " + l.Descricao + " está marcado para cadastrar mas não tem um grupo selecionado.";
      if (Trim(l.un).empty())
        return "O produto " + l.Descricao +
               " está marcado para cadastrar mas não tem um unidade de medida selecionada.";
      if (l.valVenda <= Currency(0))
        return "O produto " + l.Descricao + " está marcado para cadastrar mas não tem um valor de venda.";
    }
    if (l.fatorConversao <= Currency(0)) return "O produto " + l.Descricao + " não foi informado o fator de conversão.";
  }
  return "";
}

TReturnString TVinculosFornecedor::BuscarCest(const std::string& ncm) {
  TReturnString r;
  r.Clear();
  // Two rows are enough to tell a single CEST from an ambiguous one. With none or two, r goes back
  // as Clear left it, and the caller then sets no CEST from the table.
  db::TQuery q(fConector, "SELECT codCest FROM cest WHERE codNcm = :ncm LIMIT 2");
  q.ParamByName("ncm") = Variant(ncm);
  q.Open();
  if (q.Eof()) return r;
  const std::string codigo = q.Field(0).AsString();
  q.Next();
  if (!q.Eof()) return r;
  r.HasError = false;
  r.Value = codigo;
  return r;
}

namespace {

// The group's tax rules: a rule whose operation is "E" is the entry rule, any other the exit rule; of two of
// one kind the later counts.
struct TRegrasDoGrupo {
  TReturnObjLstDto<TImpostosDto> leitura;
  // Owns the rules that entrada and saida point into, so those pointers hold only while this
  // structure lives.
  std::unique_ptr<TObjLstDto<TImpostosDto>> lista;
  const TImpostosDto* entrada = nullptr;
  const TImpostosDto* saida = nullptr;
  // A message alone counts as a failure too, even without the error flag.
  bool Falhou() const { return leitura.HasError || !leitura.Mensage.empty(); }
};

// On a failed read both rule pointers stay null, as they do for a group without rules; callers
// must ask Falhou first to tell the two apart.
std::unique_ptr<TRegrasDoGrupo> LerRegrasDoGrupo(db::TConnection& conector, int32_t idGrupo) {
  auto regras = std::make_unique<TRegrasDoGrupo>();
  TImpostosBlo impostos(conector);
  regras->leitura = impostos.SelectByGrupo(idGrupo);
  regras->lista = regras->leitura.Take();
  if (regras->Falhou()) return regras;
  for (int i = 0; regras->lista && i < regras->lista->Count(); ++i) {
    const TImpostosDto* regra = regras->lista->Items(i);
    (regra->Operacao->Value() == "E" ? regras->entrada : regras->saida) = regra;
  }
  return regras;
}

// Lists the non-blank codes separated by commas, such as "CST ICMS 060, PIS 01". The CFOP is added
// only for the exit rule.
std::string CodigosDaRegra(const TImpostosDto& regra, bool saida) {
  std::string texto;
  auto juntar = [&](const char* nome, const std::string& codigo) {
    if (Trim(codigo).empty()) return;
    texto += (texto.empty() ? "" : ", ") + std::string(nome) + " " + Trim(codigo);
  };
  juntar("CST ICMS", regra.CstICMS->Value());
  juntar("PIS", regra.CstPIS->Value());
  juntar("COFINS", regra.CstCOFINS->Value());
  juntar("IPI", regra.CstIPI->Value());
  if (saida) juntar("CFOP", regra.CfopCupom->Value());
  return texto.empty() ? "sem códigos" : texto;
}

}  // namespace

int32_t TVinculosFornecedor::GrupoDoProduto(const TLinhaVinculo& linha) {
  // No choice and the blank entry's 0 are treated alike.
  if (linha.idGrupo.value_or(0) != 0) return *linha.idGrupo;
  db::TQuery q(fConector, "SELECT MIN(idgrupoProduto) FROM grupo_produtos");
  q.Open();
  // MIN over an empty table still returns one row, holding NULL, so the Eof test alone would not
  // detect the absence of groups.
  return q.Eof() || q.Field(0).IsNull() ? 0 : q.Field(0).AsInteger();
}

std::string TVinculosFornecedor::ImpostosDoGrupo(int32_t idGrupo) {
  db::TQuery q(fConector, "SELECT descricao FROM grupo_produtos WHERE idgrupoProduto = :grupo");
  q.ParamByName("grupo") = Variant(idGrupo);
  q.Open();
  // A key that no group has is shown as its number.
  const std::string nome = q.Eof() ? std::to_string(idGrupo) : q.Field(0).AsString();
  const std::unique_ptr<TRegrasDoGrupo> regras = LerRegrasDoGrupo(fConector, idGrupo);
  if (regras->Falhou()) return nome + ": " + regras->leitura.Mensage;
  std::string texto = nome + ": ";
  texto += regras->saida ? "saída: " + CodigosDaRegra(*regras->saida, true)
                         : "sem regra de saída (informe os impostos de saída no grupo ou no produto antes de vendê-lo)";
  texto += regras->entrada ? "; entrada: " + CodigosDaRegra(*regras->entrada, false) : "; sem regra de entrada";
  return texto;
}

std::pair<std::string, std::string> TVinculosFornecedor::DescricaoETipoDoGrupo(int32_t idGrupo) {
  db::TQuery q(fConector, "SELECT descricao, tipo FROM grupo_produtos WHERE idgrupoProduto = :grupo");
  q.ParamByName("grupo") = Variant(idGrupo);
  q.Open();
  if (q.Eof()) return {};
  const std::string tipo = q.Field(1).AsString();
  return {q.Field(0).AsString(), tipo.empty() ? "P" : tipo};
}

// Looks for an existing product before creating one, so a marked row can end up linked to a
// product already there, which is left unchanged. The bar code is tried first, then the name.
TReturnInt64 TVinculosFornecedor::CadastrarProduto(const TFornecedorProduto& item, const TLinhaVinculo& linha) {
  TReturnInt64 r;
  r.Clear();
  const std::string nome = UpperCaseUtf8(linha.Descricao);
  // The column name goes into the SQL text, so it must come from literals as in the two calls
  // below; the value is bound. The lowest key wins among duplicates.
  auto primeiro = [&](const char* coluna, const std::string& valor) -> int64_t {
    db::TQuery q(fConector, std::string("SELECT idProduto FROM produtos WHERE ") + coluna +
                                " = :valor ORDER BY idProduto LIMIT 1");
    q.ParamByName("valor") = Variant(valor);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInt64();
  };
  // An entry without a bar code skips this search, which would otherwise match a product whose bar
  // code is also empty.
  if (!item.CodBarras.empty())
    if (const int64_t id = primeiro("codBarras", item.CodBarras)) {
      r.HasError = false;
      r.Value = id;
      return r;
    }
  // New products are stored under this same upper-cased name, so a later row with the same
  // description finds the product posted for an earlier one.
  if (const int64_t id = primeiro("nome", nome)) {
    r.HasError = false;
    r.Value = id;
    return r;
  }

  const int32_t grupo = GrupoDoProduto(linha);
  const std::unique_ptr<TRegrasDoGrupo> regras = LerRegrasDoGrupo(fConector, grupo);
  // Leaves before anything is posted, so a failed read is not mistaken for a group without rules.
  if (regras->Falhou()) {
    r.Mensage = regras->leitura.Mensage;
    return r;
  }
  const TImpostosDto* entrada = regras->entrada;
  const TImpostosDto* saida = regras->saida;

  TProdutosDto p;
  p.Nome->SetValue(nome);
  p.IdgrupoProduto->SetValue(grupo);
  p.DtCadastro->SetValue(Date());
  p.DtAtualizacao->SetValue(Date());
  p.CodBarras->SetValue(item.CodBarras);
  p.Ncm->SetValue(item.Ncm);
  p.PLucro->SetValue(linha.pLucro);
  if (TReturnString cest = BuscarCest(item.Ncm); !cest.HasError) p.Cest->SetValue(cest.Value);
  p.Referencia->SetValue(item.Codigo);
  // Turns the supplier's unit into the own unit: a box at 120 with factor 12 costs 10 each. It
  // starts from the entry's price, not from the row's valCompra.
  const Currency compra = linha.fatorConversao > Currency(0) ? item.ValCompra / linha.fatorConversao : item.ValCompra;
  p.ValCompra->SetValue(compra);
  p.ValAquisicao->SetValue(compra);
  p.ValVenda->SetValue(linha.valVenda);
  p.Un->SetValue(UpperCaseUtf8(linha.un));
  if (entrada) {
    p.OrigemEnt->SetValue(entrada->Origem->Value());
    p.CstICMSEnt->SetValue(entrada->CstICMS->Value());
    p.PRedICMSEnt->SetValue(entrada->PRedICMS->Value());
    p.PICMSEnt->SetValue(entrada->PICMS->Value());
    p.PAgrICMSSTEnt->SetValue(entrada->PAgrICMSST->Value());
    p.PRedICMSSTEnt->SetValue(entrada->PRedICMSST->Value());
    p.PICMSSTEnt->SetValue(entrada->PICMSST->Value());
    p.CstPISEnt->SetValue(entrada->CstPIS->Value());
    p.PPISEnt->SetValue(entrada->PPIS->Value());
    p.CstCOFINSEnt->SetValue(entrada->CstCOFINS->Value());
    p.PCOFINSEnt->SetValue(entrada->PCOFINS->Value());
    p.CstIPIEnt->SetValue(entrada->CstIPI->Value());
    p.PIPIEnt->SetValue(entrada->PIPI->Value());
    p.NatComtribuicaoEstPIS->SetValue(entrada->NatComtribuicaoEstPIS->Value());
    p.NatCreditoEstPIS->SetValue(entrada->NatCreditoEstPIS->Value());
    p.NatComtribuicaoEstCOFINS->SetValue(entrada->NatComtribuicaoEstCOFINS->Value());
    p.NatCreditoEstCOFINS->SetValue(entrada->NatCreditoEstCOFINS->Value());
  }
  // The NatComtribuicaoEst and NatCreditoEst fields are shared with the entry block above. This
  // block runs second, so with both rules present the exit rule's values remain.
  if (saida) {
    p.Origem->SetValue(saida->Origem->Value());
    p.CstICMS->SetValue(saida->CstICMS->Value());
    p.PRedICMS->SetValue(saida->PRedICMS->Value());
    p.PICMS->SetValue(saida->PICMS->Value());
    p.PAgrICMSST->SetValue(saida->PAgrICMSST->Value());
    p.PRedICMSST->SetValue(saida->PRedICMSST->Value());
    p.PICMSST->SetValue(saida->PICMSST->Value());
    p.CstPIS->SetValue(saida->CstPIS->Value());
    p.PPIS->SetValue(saida->PPIS->Value());
    p.IdNatReceitaPIS->SetValue(saida->IdNatReceitaPIS->Value());
    p.NatReceitaPIS->SetValue(saida->NatReceitaPIS->Value());
    p.NatComtribuicaoEstPIS->SetValue(saida->NatComtribuicaoEstPIS->Value());
    p.NatCreditoEstPIS->SetValue(saida->NatCreditoEstPIS->Value());
    p.CstCOFINS->SetValue(saida->CstCOFINS->Value());
    p.PCOFINS->SetValue(saida->PCOFINS->Value());
    p.IdNatReceitaCOFINS->SetValue(saida->IdNatReceitaCOFINS->Value());
    p.NatReceitaCOFINS->SetValue(saida->NatReceitaCOFINS->Value());
    p.NatComtribuicaoEstCOFINS->SetValue(saida->NatComtribuicaoEstCOFINS->Value());
    p.NatCreditoEstCOFINS->SetValue(saida->NatCreditoEstCOFINS->Value());
    p.CstIPI->SetValue(saida->CstIPI->Value());
    p.PIPI->SetValue(saida->PIPI->Value());
    p.CodCfop->SetValue(saida->CfopCupom->Value());
  }
  // Taken only when the group has no exit rule and a completion was set. Without a completion the
  // product is posted below with its exit taxes unset.
  if (!saida && fCompletar) {
    // The note's taxes as the proposal, in the company's regime: a CST for the normal one, a CSOSN otherwise.
    p.Origem->SetValue(item.Origem);
    // The goods' origin is the note's, on entry too when the group gives none (the entry's items need it).
    if (!entrada) p.OrigemEnt->SetValue(item.Origem);
    const bool normal = DadosEmpresa.CRT == 3;
    // The stored code is the origin followed by the CST: "0" and "60" give "060". A CSOSN is
    // stored without the origin. If the note uses the other regime's kind of code, CstICMS stays
    // unset for the completion to fill.
    if (normal && !item.CstIcms.empty()) p.CstICMS->SetValue(item.Origem + item.CstIcms);
    if (!normal && !item.Csosn.empty()) p.CstICMS->SetValue(item.Csosn);
    // The note's CEST takes precedence over the one found by NCM.
    if (!item.Cest.empty()) p.Cest->SetValue(item.Cest);
    if (!item.CstPis.empty()) p.CstPIS->SetValue(item.CstPis);
    if (!item.CstCofins.empty()) p.CstCOFINS->SetValue(item.CstCofins);
    if (!item.CstIpi.empty()) p.CstIPI->SetValue(item.CstIpi);
    // The completion does the saving and its answer is returned as is; Post is not reached, which
    // avoids a second product. The proposal is a local object, so the completion must copy
    // whatever it needs after returning.
    return fCompletar(p);
  }
  blo_produtos::TProdutosBlo blo(fConector);
  // The component works on p itself, which is why the new key can be read from p after Post.
  blo.SetDto(&p);
  TReturnBoolean gravado = blo.Post();
  if (gravado.HasError) {
    r.Mensage = gravado.Mensage;
    return r;
  }
  r.HasError = false;
  r.Value = p.IdProduto->Value();
  return r;
}

namespace {

// A statement on the links of one supplier, product and code, with those three values bound.
void ExecutarVinculo(db::TQuery& q, int32_t idPessoa, int64_t idProduto, const std::string& codigo) {
  // Binds only the three shared parameters; other ones, such as :id and :fator, must be set before
  // the call. The commit covers all pending work on the connection, including a product just
  // posted by CadastrarProduto.
  TBusyCursor ampulheta;
  q.ParamByName("idPessoa") = Variant(idPessoa);
  q.ParamByName("idProduto") = Variant(idProduto);
  q.ParamByName("codigo") = Variant(codigo);
  q.ExecSQL();
  q.Connection().Commit();
}

}  // namespace

void TVinculosFornecedor::GravarVinculo(int32_t idPessoa, int64_t idProduto, Currency fator,
                                        const std::string& codigo) {
  db::TQuery q(fConector,
               "INSERT INTO fornecedor_produtos (idFornecedorProduto, idPessoa, idProduto, codFornecedor, "
               "fatorConversao) VALUES (:id, :idPessoa, :idProduto, :codigo, :fator)");
  q.ParamByName("id") = Variant(blo_sql::ProximaChave(fConector, "fornecedor_produtos"));
  q.ParamByName("fator") = Variant(fator);
  ExecutarVinculo(q, idPessoa, idProduto, codigo);
}

// The code compares exactly, as the collection does: "a1" is not "A1".
void TVinculosFornecedor::ApagarVinculo(int32_t idPessoa, int64_t idProduto, const std::string& codigo) {
  // Removes only links to this very product; a link from the same code to another product stays.
  db::TQuery q(fConector,
               "DELETE FROM fornecedor_produtos WHERE idPessoa = :idPessoa AND idProduto = :idProduto AND "
               "BINARY codFornecedor = :codigo");
  ExecutarVinculo(q, idPessoa, idProduto, codigo);
}

// The entries must be the same list, in the same order, that LinhasDosItens received, because
// Index is looked up in it; at throws if the position does not exist.
std::string TVinculosFornecedor::Gravar(std::vector<TLinhaVinculo>& linhas,
                                        const std::vector<TFornecedorProduto>& itens) {
  for (TLinhaVinculo& l : linhas) {
    if (l.Cadastrar) {
      TReturnInt64 produto = CadastrarProduto(itens.at(static_cast<size_t>(l.Index)), l);
      if (produto.HasError) return produto.Mensage.empty() ? "Erro ao cadastrar o produto." : produto.Mensage;
      // Stored in the row before the link is written, since both link statements use it.
      l.idProduto = produto.Value;
    }
    // Deleting first means that saving a row again replaces its link, with the current factor,
    // instead of adding another. Nothing to delete is a normal case.
    ApagarVinculo(l.idPessoa, l.idProduto, l.Codigo);
    GravarVinculo(l.idPessoa, l.idProduto, l.fatorConversao, l.Codigo);
  }
  return "";
}

}  // namespace inbound
