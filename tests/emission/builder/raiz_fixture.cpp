/*
 * Seeds a test database with the rows one movement needs, builds a note from them and offers
 * several ways to inspect the outcome. SetUp fixes the clock, time offset, temporary folder and
 * company, then inserts the reference rows that the later helpers point to by id. A test calls
 * Movimento first, adds items, accounts or references under the same movement id, and then calls
 * Construir, which commits and runs the builder. ErrosSchema and Lida work on the file that
 * Construir saved, so they need a successful build before them, while Retrato looks at the
 * committed rows through its own connection.
 */
#include "raiz_fixture.h"

#include <filesystem>

#include "dfe/signature.h"
#include "dfe/time_zone.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "support/file_bytes.h"
#include "support/schema_validation.h"
#include "support/sp_company.h"

namespace raiztest {

// Names and placeholders stay paired because both loops walk the same std::map, which iterates in
// key order. For example {{"serie", "1"}, {"especie", "NFE"}} gives "(especie, serie) VALUES (:p0,
// :p1)", with p0 bound to "NFE". Values are bound, but the verb, table and column names become
// part of the SQL text, so they have to be plain identifiers.
void Inserir(db::TConnection& conn, const std::string& tabela, const Colunas& colunas, const char* verbo) {
  std::string nomes, valores;
  int n = 0;
  for (const auto& [nome, valor] : colunas) {
    nomes += (n ? ", " : "") + nome;
    valores += (n ? ", :p" : ":p") + std::to_string(n);
    ++n;
  }
  db::TQuery q(conn, std::string(verbo) + " INTO " + tabela + " (" + nomes + ") VALUES (" + valores + ")");
  // The counter restarts so that p0 again means the first column of the map.
  n = 0;
  for (const auto& [nome, valor] : colunas) q.ParamByName(Concat("p", std::to_string(n++))) = valor;
  q.ExecSQL();
}

namespace {

// Assigns through operator[], so an extra replaces a default of the same name; insert would keep
// the default. Passing Variant() therefore keeps the column in the statement with an empty value
// instead of dropping it. The base is taken by value, so the caller's map is untouched.
Colunas Mais(Colunas base, const Colunas& extra) {
  for (const auto& [k, v] : extra) base[k] = v;
  return base;
}

}  // namespace

void RaizXMLBase::SetUp() {
  SchemaDbTest::SetUp();
  // A fixed present, five hours after the default emission time and on the same day, keeps results
  // independent of the day the tests run.
  SetNowSource([] { return EncodeDateTime(2026, 12, 10, 15, 30, 0); });
  ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
  // The offset is given in seconds: -3 * 3600 = -10800, three hours behind UTC.
  DefinirFonteFusoHorario([] { return -3L * 3600; });
  SetPrivateTempFolder(pastaTemp.Path().string());

  // The company is assigned afresh for each test, because tests change its state, city and
  // accountant.
  DadosEmpresa = testsupport::EmpresaSP();
  DadosEmpresa.IM = "12345";
  DadosEmpresa.CNAE = "4711-3/02";

  db::TConnection& c = Conn();
  // Movimento refers to this row and to the next one by the id 901.
  Inserir(c, "aidfs", {{"idAidf", int32_t{901}}, {"especie", "NFE"}, {"serie", "1"}, {"aidf", "1"}});
  Inserir(c, "nat_op", {{"idNatOp", int32_t{901}}, {"descricao", "VENDA DE MERCADORIA"}, {"tipo", "S"}});
  // The approximate taxes of the notes come from these rates: 47.50 gives 4.75 federal, 8.55 state
  // and nothing municipal.
  Inserir(c, "ncm", {{"codNcm", "22030000"}, {"pNacional", Currency::Parse("10")},
                     {"pEstadual", Currency::Parse("18")}, {"pMunicipal", Currency()}}, "REPLACE");
  Inserir(c, "simp", {{"comb_cProdANP", "210203001"}, {"produto", "GLP"}}, "REPLACE");
  Inserir(c, "produtos", {{"idProduto", int64_t{1}}, {"nome", "CERVEJA LATA"}, {"un", "UN"}, {"ncm", "22030000"},
                          {"codBarras", "7891234567895"}}, "REPLACE");
  // The three gas shares add up to 100, and the net weight of 13 is what turns units into
  // kilograms.
  Inserir(c, "produtos", {{"idProduto", int64_t{2}}, {"nome", "GAS LIQUEFEITO P13"}, {"un", "UN"},
                          {"ncm", "27111910"}, {"comb_cProdANP", "210203001"}, {"comb_pGLP", Currency::Parse("60")},
                          {"comb_pGNn", Currency::Parse("30")}, {"comb_pGNi", Currency::Parse("10")},
                          {"pesoLiquido", Currency(13)}}, "REPLACE");
  Inserir(c, "produtos", {{"idProduto", int64_t{3}}, {"nome", "AUTOMOVEL"}, {"un", "UN"}, {"ncm", "87032310"}}, "REPLACE");
  Inserir(c, "pessoas", {{"idPessoa", int32_t{50}}, {"razaoSocial", "TRANSPORTES RAPIDOS"},
                         {"cpfCnpj", "11.222.333/0001-81"}, {"rgIe", "ISENTO"}}, "REPLACE");
  c.ExecDirect("INSERT IGNORE INTO paises (codPais, pais) VALUES ('1058', 'BRASIL')");
  // The codes Z1, Z4 and Z5 are local to the tests; tPag is what decides the payment kind in the
  // note.
  Inserir(c, "tipo_pg", {{"codTipoPg", "Z1"}, {"descricao", "DINHEIRO"}, {"tPag", int32_t{1}}});
  Inserir(c, "tipo_pg", {{"codTipoPg", "Z4"}, {"descricao", "CARTAO DEBITO"}, {"tPag", int32_t{4}}});
  Inserir(c, "tipo_pg", {{"codTipoPg", "Z5"}, {"descricao", "BOLETO"}, {"tPag", int32_t{15}}});
}

void RaizXMLBase::TearDown() {
  // The builder holds Conn() and a pointer to componente, and its destruction removes the saved
  // file, so it goes before the base class tears down.
  raiz.reset();
  DefinirFonteFusoHorario(nullptr);
  SchemaDbTest::TearDown();
}

void RaizXMLBase::Movimento(int64_t id, const Colunas& extra) {
  Inserir(Conn(), "movimentacao",
          Mais({{"idMovimentacao", id},
                {"dtMovimentacao", "2026-12-10"},
                {"hrMovimentacao", "10:20:30"},
                {"dtEmissao", "2026-12-10"},
                {"hrEmissao", "10:20:30"},
                {"tpEmissao", "1"},
                {"especie", "NFE"},
                {"tpNota", "NFe"},
                {"modoMov", "S"},
                {"stMov", "A"},
                {"numNF", int32_t{123}},
                {"serie", "1"},
                {"idAidf", int32_t{901}},
                {"idNatOp", int32_t{901}},
                {"finNFe", int32_t{1}},
                {"modFrete", int32_t{9}},
                {"cpfCnpj", "11.222.333/0001-81"},
                {"rgIe", "110.042.490.114"},
                {"nomePessoa", "CLIENTE COMPRADOR LTDA"},
                {"codcidade", "3550308"},
                {"codPais", "1058"},
                {"uf", "SP"},
                {"cidade", "SAO PAULO"},
                {"bairro", "CENTRO"},
                {"logradouro", "RUA B"},
                {"numero", "20"},
                {"cep", "01002-000"},
                {"telefone", "(11)2222-1111"}},
               extra));
}

// The defaults agree with each other: 2 x 50.00 = 100.00, and 18 %, 0.65 % and 3 % of that base
// give the stored taxes. Nothing is recalculated after the merge, so a test that changes a
// quantity, price or rate has to pass the dependent amounts too.
void RaizXMLBase::Item(int64_t mov, int idItem, const Colunas& extra) {
  Inserir(Conn(), "itens",
          Mais({{"idMovimentacao", mov},
                {"idItem", int32_t{idItem}},
                {"idProduto", int64_t{1}},
                {"tipo", "P"},
                {"qtde", Currency(2)},
                {"valUn", Currency(50)},
                {"subTotal", Currency(100)},
                {"codCfop", "5102"},
                {"orig", int32_t{0}},
                {"cstICMS", "000"},
                {"bcICMS", Currency(100)},
                {"pICMS", Currency(18)},
                {"vICMS", Currency(18)},
                {"cstIPI", "-1"},
                {"cstPIS", "01"},
                {"bcPIS", Currency(100)},
                {"pPIS", Currency::Parse("0.65")},
                {"vPIS", Currency::Parse("0.65")},
                {"cstCOFINS", "01"},
                {"bcCOFINS", Currency(100)},
                {"pCOFINS", Currency(3)},
                {"vCOFINS", Currency(3)},
                {"cancelado", "N"}},
               extra));
}

void RaizXMLBase::Conta(int64_t mov, const Colunas& extra) {
  Inserir(Conn(), "contas",
          Mais({{"tpOrigem", "MOV"},
                {"idOrigem", mov},
                {"tipo", "C"},
                {"status", "A"},
                {"idCaixa", int32_t{1}},
                {"codTipoPg", "Z1"},
                {"valor", Currency(100)},
                {"dtLancamento", "2026-12-10 10:20:30"},
                {"dtVencimento", "2027-01-10"}},
               extra));
}

// There is no default for tipo, so each caller states the kind of reference.
void RaizXMLBase::Referencia(int64_t mov, const Colunas& colunas) {
  Inserir(Conn(), "notas_referenciadas", Mais({{"idMovimentacao", mov}}, colunas));
}

// The model, version, environment and state are set before the builder is created. Assigning to
// raiz destroys the previous builder and its file, so a path from an earlier build is no longer
// usable afterwards.
bool RaizXMLBase::Construir(int64_t mov, bool nfce) {
  Conn().Commit();
  nfe::TConfiguracoesNFe& cfg = componente.Configuracoes();
  cfg.Geral().SetModeloDF(nfce ? nfe::moNFCe : nfe::moNFe);
  cfg.Geral().VersaoDF = nfe::ve400;
  cfg.WebServices().Ambiente = taHomologacao;
  cfg.WebServices().SetUF("SP");
  raiz = std::make_unique<TRaizXML>(Conn(), &componente);
  raiz->SetMovimentacao(mov);
  return raiz->Salvar();
}

// An empty result means that no std::exception was thrown; the bool of Construir plays no part in
// it.
std::string RaizXMLBase::ErroAoConstruir(int64_t mov, bool nfce) {
  try {
    Construir(mov, nfce);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The schema requires a Signature element inside NFe, so one is placed before the last closing tag
// of a copy in memory. Its URI is "#NFe" plus the key, matching the Id of the note. The saved file
// stays unsigned.
std::string RaizXMLBase::ErrosSchema() const {
  std::string xml = ReadFileBytes(raiz->FileName());
  TSignature assinatura;
  assinatura.URI = "#NFe" + raiz->ChaveNfe();
  assinatura.GerarXML();
  const size_t fim = xml.rfind("</NFe>");
  // A message is returned here because insert at npos would throw; comparing the result with ""
  // then fails with a readable reason.
  if (fim == std::string::npos) return "no NFe element in the file";
  xml.insert(fim, assinatura.Gerador.ArquivoFormatoXML);
  return testsupport::JuntarErros(testsupport::ValidarSchema(xml, "nfe_v4.00.xsd"));
}

// The reference points into leitor, which each call replaces, so a reference from an earlier call
// dangles after the next one.
const nfe::TNFe& RaizXMLBase::Lida() {
  leitor = std::make_unique<nfe::TDAZoNFe>();
  leitor->NotasFiscais().LoadFromFile(raiz->FileName());
  return leitor->NotasFiscais().Items(0).NFe();
}

// The second connection does not see uncommitted rows, so callers commit before taking the first
// fingerprint. Items and references are only counted, while movements and accounts are also
// hashed, in id order so that the reading order does not matter.
std::string RaizXMLBase::Retrato() {
  std::unique_ptr<db::TConnection> outra = Connect();
  db::TQuery q(*outra,
               "SELECT CONCAT_WS('|', (SELECT COUNT(*) FROM movimentacao), (SELECT COUNT(*) FROM itens), "
               "(SELECT COUNT(*) FROM contas), (SELECT COUNT(*) FROM notas_referenciadas), "
               "(SELECT MD5(GROUP_CONCAT(CONCAT_WS(',', idMovimentacao, chaveNFe, stMov, numNF, xml) "
               "ORDER BY idMovimentacao)) FROM movimentacao), "
               "(SELECT MD5(GROUP_CONCAT(CONCAT_WS(',', idConta, valor, status) ORDER BY idConta)) FROM contas))");
  q.Open();
  return q.Field(0).AsString();
}

}  // namespace raiztest
