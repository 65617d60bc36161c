/*
 * Fills a temporary folder with good, altered and unrelated files, loads it through TImportacaoXML
 * and checks which notes are listed and which are refused, with the reason for each. The xmlsec1
 * program gives a second opinion on the signatures, independent of the program's own check. A file
 * can end in three ways: listed, refused by name, or passed over without a word. The second test
 * loads one note on its own and checks the details shown for it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inbound/importacao_xml.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "nfe/sefaz/ssl/ssl_fixture.h"
#include "notas_recebidas.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using namespace inboundtest;
using inbound::TImportacaoXML;
using inbound::TRecusa;
namespace fs = std::filesystem;

// Each file is named after the key of the note it carries, with a suffix that tells the variants
// of one note apart, so a refusal can be traced to its file.
class PastaDeNotas : public testsupport::SchemaDbTest {
 protected:
  // The movement that already holds a key.
  void Importada(const std::string& chave) {
    db::TQuery q(Conn(),
                 "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, chaveNFe) "
                 "VALUES (getId('movimentacao'), 'M', 'E', 'NFe', CURDATE(), CURDATE(), :chave)");
    q.ParamByName("chave") = Variant(chave);
    q.ExecSQL();
  }
  std::string Nome(const std::string& chave, const std::string& resto = "-procNFe.xml") { return chave + resto; }
  // xmlsec1's verdict on a file of the folder, against the fixtures' authority: true when it verifies.
  bool Xmlsec(const std::string& nome) {
    // The authority's certificate is written into the same folder because xmlsec1 reads it from
    // disk; the test removes it before the folder is loaded.
    Gravar(pasta_ / "ca.pem", Certificados().ca.CertPem());
    // Without a DTD an XML parser does not know that Id is an identifier, so --id-attr declares
    // it; otherwise the signature's reference to infNFe could not be resolved.
    const std::string saida = ssltest::Shell("xmlsec1 --verify --trusted-pem " + (pasta_ / "ca.pem").string() +
                                             " --id-attr:Id http://www.portalfiscal.inf.br/nfe:infNFe '" +
                                             (pasta_ / nome).string() + "' 2>&1; echo \"rc=$?\"");
    // The shell appends the exit status to the output, and only status 0 counts as verified.
    return saida.find("rc=0") != std::string::npos;
  }

  testsupport::TempDir pasta_;
};

TEST_F(PastaDeNotas, OnlyAuthorisedNotesOfTheCompanyAreListedAndTheForgedOnesAreNamedWithTheirReasons) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 101);
  const TNotaAssinada b = NotaDe(kEmpresa, kFornecedor, 102);
  // Neither the emitter nor the recipient is the company, so this note is expected in neither the
  // list nor the refusals.
  const TNotaAssinada c = NotaDe(kFornecedor, kTerceiro, 103);
  const TNotaAssinada d = NotaDe(kFornecedor, kEmpresa, 104);
  const TNotaAssinada e = NotaDe(kFornecedor, kEmpresa, 105);
  const TNotaAssinada h = NotaDe(kFornecedor, kEmpresa, 108);
  const TNotaAssinada i = NotaDe(kFornecedor, kEmpresa, 109);
  const TNotaAssinada j = NotaDe(kFornecedor, kEmpresa, 110);
  // Signed with a certificate from another root, so the signature itself can be correct while the
  // chain does not lead to the accepted authority.
  const TNotaAssinada k = Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 111); },
                                  Certificados().outraRaiz, false);
  const TNotaAssinada l = NotaDe(kFornecedor, kEmpresa, 112);
  const TNotaAssinada f = NotaDe(kFornecedor, kEmpresa, 106);

  Gravar(pasta_ / Nome(a.chave), Autorizada(a));
  // An own note with the other suffix: both -procNFe.xml and -nfe.xml have to be listed.
  Gravar(pasta_ / Nome(b.chave, "-nfe.xml"), Autorizada(b));
  Gravar(pasta_ / Nome(c.chave), Autorizada(c));
  Gravar(pasta_ / Nome(d.chave), Autorizada(d));
  // The note is valid, but its key is already in a movement, so it is left out without being
  // reported as refused.
  Importada(d.chave);
  // An authorised note whose file name does not carry the key is passed over, with no refusal.
  Gravar(pasta_ / "nota do fornecedor.xml", Autorizada(e));
  // Well-formed XML under a name with a key, but with another root element, so it is refused as
  // not being an NF-e.
  Gravar(pasta_ / Nome(f.chave, "-outro.xml"), "<?xml version=\"1.0\"?><recibo><valor>10</valor></recibo>");
  std::string alterada = Autorizada(a);
  const size_t valor = alterada.find("<vProd>50.00</vProd>");
  ASSERT_NE(valor, std::string::npos);
  // The replaced text is exactly 20 characters long. Only the price changes after signing, so the
  // signed digest no longer matches.
  alterada.replace(valor, 20, "<vProd>55.00</vProd>");
  Gravar(pasta_ / Nome(a.chave, "-alterada.xml"), alterada);
  // The signed note alone, without the authorisation protocol around it.
  Gravar(pasta_ / Nome(h.chave), h.xml);
  // The protocol is genuine in form but carries the key and digest of another note, so it does not
  // authorise this one.
  Gravar(pasta_ / Nome(i.chave), Autorizada(i, Protocolo(a.chave, a.digest)));
  const std::string marcador = "MARCADOR-LOCAL-8d1f";
  Gravar(pasta_ / "marcador.txt", marcador);
  std::string comEntidade = Autorizada(j);
  // The DOCTYPE goes right after the XML declaration and defines an external entity that points to
  // the marker file.
  comEntidade.insert(comEntidade.find("?>") + 2, "<!DOCTYPE nfeProc [<!ENTITY xxe SYSTEM \"file://" +
                                                     (pasta_ / "marcador.txt").string() + "\">]>");
  const std::string natOp = "<natOp>VENDA";
  ASSERT_NE(comEntidade.find(natOp), std::string::npos);
  // The entity is used inside natOp, so if it were expanded the marker would turn up in the nature
  // of the operation.
  comEntidade.replace(comEntidade.find(natOp), natOp.size(), "<natOp>&xxe;VENDA");
  Gravar(pasta_ / Nome(j.chave), comEntidade);
  Gravar(pasta_ / Nome(k.chave), Autorizada(k));
  // The protocol matches the note, but its status is 110, and the refusal has to quote that
  // number.
  Gravar(pasta_ / Nome(l.chave), Autorizada(l, Protocolo(l.chave, l.digest, 110)));
  // A truncated file under a valid key is no XML at all.
  const std::string inteira = Autorizada(e);
  Gravar(pasta_ / Nome(e.chave, "-truncada.xml"), inteira.substr(0, inteira.size() / 2));

  // An outside verifier agrees on the good note and on the altered one.
  EXPECT_TRUE(Xmlsec(Nome(a.chave)));
  EXPECT_TRUE(Xmlsec(Nome(b.chave, "-nfe.xml")));
  EXPECT_FALSE(Xmlsec(Nome(a.chave, "-alterada.xml")));
  fs::remove(pasta_ / "ca.pem");

  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  importacao.CarregarPasta(pasta_.Path().string() + "/", recusas);

  ASSERT_EQ(importacao.Count(), 2);
  std::vector<std::string> chaves{importacao.Chave(0), importacao.Chave(1)};
  // The order in which a folder is read is not fixed, so both sides are sorted before they are
  // compared.
  std::sort(chaves.begin(), chaves.end());
  std::vector<std::string> esperadas{a.chave, b.chave};
  std::sort(esperadas.begin(), esperadas.end());
  EXPECT_EQ(chaves, esperadas);

  std::vector<std::pair<std::string, std::string>> motivos;
  for (const TRecusa& r : recusas) motivos.emplace_back(r.Arquivo, r.Motivo);
  std::sort(motivos.begin(), motivos.end());
  // The full list is compared, so a silent skip that turned into a refusal would fail the test
  // just as a missing refusal would.
  std::vector<std::pair<std::string, std::string>> esperados{
      {Nome(a.chave, "-alterada.xml"), inbound::kRecusaAssinatura},
      {Nome(h.chave), inbound::kRecusaSemProtocolo},
      {Nome(i.chave), inbound::kRecusaProtocolo},
      {Nome(j.chave), inbound::kRecusaDTD},
      {Nome(k.chave), inbound::kRecusaCertificado},
      {Nome(l.chave), "nota não autorizada (status 110)."},
      {Nome(f.chave, "-outro.xml"), inbound::kRecusaNaoNFe},
      {Nome(e.chave, "-truncada.xml"), inbound::kRecusaNaoXML},
  };
  std::sort(esperados.begin(), esperados.end());
  EXPECT_EQ(motivos, esperados);

  const std::string caixa = TImportacaoXML::TextoRecusas(recusas);
  EXPECT_EQ(caixa.rfind("As NF-e abaixo foram recusadas:\n", 0), 0u);
  EXPECT_NE(caixa.find(Nome(l.chave) + ": nota não autorizada (status 110)."), std::string::npos);
  // Without refusals the text is empty, with no heading left on its own.
  EXPECT_EQ(TImportacaoXML::TextoRecusas({}), "");
  // The marker was read by nothing: neither the messages nor any note shown holds it.
  EXPECT_EQ(caixa.find(marcador), std::string::npos);
  // Looks through the products and parties of the listed notes as well, since text from the marker
  // could surface there and not in a message.
  for (int n = 0; n < importacao.Count(); ++n) {
    const inbound::TDetalheNota det = importacao.Detalhe(n);
    for (const std::string& linha : det.Produtos) EXPECT_EQ(linha.find(marcador), std::string::npos);
    EXPECT_EQ(det.EmitDest.find(marcador), std::string::npos);
  }
}

TEST_F(PastaDeNotas, ShowingANoteGivesItsHeaderTheEmitterAndOneLinePerItem) {
  const TNotaAssinada a = Assinar(
      [](nfe::TNFe& n) {
        // Two items, number 321 and series 7 give each field its own value, so swapped fields
        // would show.
        NotaSimples(n, kFornecedor, kEmpresa, 321, 2);
        n.Ide.serie = 7;
        n.Ide.dEmi = EncodeDateTime(2024, 4, 5, 10, 20, 30);
      },
      Certificados().fornecedor);
  Gravar(pasta_ / (a.chave + "-procNFe.xml"), Autorizada(a));
  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  ASSERT_TRUE(importacao.CarregarXML((pasta_ / (a.chave + "-procNFe.xml")).string(), recusas));
  EXPECT_TRUE(recusas.empty());
  const inbound::TDetalheNota det = importacao.Detalhe(0);
  EXPECT_EQ(det.Natureza, "VENDA DE MERCADORIA");
  EXPECT_EQ(det.Serie, "7");
  EXPECT_EQ(det.Numero, "321");
  // The supplier issued this note, so the party shown is the emitter, as document and name.
  EXPECT_EQ(det.EmitDest, kFornecedor + " - DISTRIBUIDORA NORTE LTDA");
  EXPECT_EQ(det.Movimentacao, "05/04/2024 10:20:30");
  EXPECT_EQ(det.Produtos, (std::vector<std::string>{"CAMISETA ALGODAO 1", "CAMISETA ALGODAO 2"}));
  EXPECT_FALSE(importacao.NotaPropria(0));
}

}  // namespace
