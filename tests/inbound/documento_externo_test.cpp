/*
 * Writes signed supplier notes, and altered or foreign files beside them, into a temporary folder
 * and checks which ones the import lists, which it refuses and with what reason. TImportacaoXML
 * reads a single file or the whole folder, and Importar then takes the listed notes by their
 * index, so loading has to come first. Some texts also go straight to the TDAZoNFe reader, which
 * must agree with the import, or to the check made on a downloaded note. The database and the
 * trust folder are prepared before each test, and imported rows are read back over a second
 * connection.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/sql_helpers.h"
#include "inbound/download_xml.h"
#include "inbound/importacao_xml.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "inbound/vinculos_fornecedor.h"
#include "notas_recebidas.h"
#include "platform/db/query.h"
#include "platform/rtl/encoding.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using namespace inboundtest;
using inbound::TImportacaoXML;
using inbound::TRecusa;
namespace fs = std::filesystem;

// Supplier notes as they come from outside: wrapped copies, declaration variants and files that are no note.
class DocumentoExterno : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    if (HasFatalFailure()) return;
    BaseDeImportacao(Conn());
    // The trust folder lies inside the folder that CarregarPasta reads later. Its content must
    // appear neither among the notes nor among the refusals, which the exact lists below would
    // show.
    ConfiarNaAutoridade(Conn(), pasta_ / "confiaveis");
    opcoes_.idNatOp = 1;
    opcoes_.codCfop = "1102";
    opcoes_.idOperador = 7;
  }
  // The returned callback holds this fixture's pointer and writes over the same connection as the
  // import. It links every item to 500, so no item is left without a link.
  inbound::TVincularItens Vincular() {
    return [this](const std::vector<inbound::TFornecedorProduto>& itens) {
      inbound::TVinculosFornecedor v(Conn());
      for (const auto& item : itens) v.GravarVinculo(item.idFornecedor, 500, Currency(1), item.Codigo);
      return true;
    };
  }
  // What the import wrote, as another station sees it.
  std::string Movimentos() {
    auto outra = Connect();
    // One line per item, its columns joined by a bar, such as 301|2|DISTRIBUIDORA NORTE LTDA. The
    // inner join leaves out a movement without items, so a half-written import would not pass for
    // a whole one.
    return Linhas(*outra, "SELECT m.numNF, i.qtde, m.nomePessoa FROM movimentacao AS m "
                          "JOIN itens AS i ON (i.idMovimentacao = m.idMovimentacao) ORDER BY m.numNF");
  }
  // The order in which a folder is read is not fixed, so refusals are sorted by file and then by
  // reason. The expected list must be sorted the same way before comparing.
  std::vector<std::pair<std::string, std::string>> Ordenadas(const std::vector<TRecusa>& recusas) {
    std::vector<std::pair<std::string, std::string>> r;
    for (const TRecusa& x : recusas) r.emplace_back(x.Arquivo, x.Motivo);
    std::sort(r.begin(), r.end());
    return r;
  }

  testsupport::TempDir pasta_;
  inbound::TOpcoesImportacao opcoes_;
};

// Every variant holds the genuine signed note plus something out of place, so a valid signature
// alone must not be enough to list it.
TEST_F(DocumentoExterno, WrappedCopiesOfASignedNoteAreRefusedAndOnlyTheUntouchedNoteImports) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 301);
  const std::string proc = Autorizada(a);
  const std::string copia = CopiaAlterada(a.xml);
  // Makes sure the copy really differs from the signed goods; otherwise reading the wrong one
  // would go unnoticed.
  ASSERT_NE(copia.find("PERFUME"), std::string::npos);
  // The whole start tag with its attributes, used as the anchor for insertions. With the tag at 38
  // and its closing bracket at 100, the length is 100 + 1 - 38 = 63.
  const std::string inicio = proc.substr(proc.find("<nfeProc"), proc.find('>', proc.find("<nfeProc")) + 1 -
                                                                     proc.find("<nfeProc"));
  // The inserted elements declare the note's own namespace, so it is their place that is wrong and
  // not their namespace.
  const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  // Each is named by what is not the layout's.
  const struct {
    const char* nome;
    std::string texto;
    // The part of the reason between kRecusaLeiaute and the final full stop.
    std::string estrutura;
  } variantes[] = {
      {"comentario-antes", DepoisDe(proc, inicio, "<!--" + copia + "-->"), "comentário em nfeProc"},
      {"elemento-antes", DepoisDe(proc, inicio, "<extra" + ns + ">" + copia + "</extra>"), "extra em nfeProc"},
      {"elemento-depois", AntesDe(proc, "</nfeProc>", "<extra" + ns + ">" + copia + "</extra>"), "extra em nfeProc"},
      {"segunda-nfe", DepoisDe(proc, inicio, "<NFe" + ns + ">" + copia + "</NFe>"), "um segundo NFe em nfeProc"},
      {"segundo-protocolo", AntesDe(proc, "</nfeProc>", Protocolo(a.chave, a.digest)),
       "um segundo protNFe em nfeProc"},
      {"comentario-no-protocolo", DepoisDe(proc, "<protNFe versao=\"4.00\">", "<!-- -->"), "comentário em protNFe"},
      {"campo-na-assinatura",
       AntesDe(proc, "</Signature>", "<Object><infAdic><infCpl>PAGO</infCpl></infAdic></Object>"),
       "Object em Signature"},
      {"segunda-assinatura",
       AntesDe(proc, "</NFe>",
               "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>AA==</SignatureValue>"
               "</Signature>"),
       "um segundo Signature em NFe"},
      {"texto-no-nfeProc", DepoisDe(proc, inicio, "PAGO"), "texto em nfeProc, onde o leiaute tem elementos"},
      {"elemento-no-qrCode",
       DepoisDe(proc, "</infNFe>", "<infNFeSupl><qrCode><dup><nDup>9</nDup></dup></qrCode></infNFeSupl>"),
       "dup em qrCode"},
  };
  std::vector<std::pair<std::string, std::string>> esperadas;
  for (const auto& v : variantes) {
    SCOPED_TRACE(v.nome);
    ASSERT_FALSE(v.texto.empty());
    // All variants share one key, so the suffix keeps the files apart and ties each refusal to its
    // variant.
    const std::string nome = a.chave + "-" + v.nome + ".xml";
    Gravar(pasta_ / nome, v.texto);
    esperadas.emplace_back(nome, inbound::kRecusaLeiaute + v.estrutura + ".");
    // Printed again from the stored file, the wrapped document gives no note either.
    nfe::TDAZoNFe componente;
    EXPECT_FALSE(componente.NotasFiscais().LoadFromFile((pasta_ / nome).string()));
    EXPECT_EQ(componente.NotasFiscais().Count(), 0);
  }
  // The untouched note has the same key as every refused file, so a refusal must neither block it
  // nor take its place.
  Gravar(pasta_ / (a.chave + "-procNFe.xml"), proc);

  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  importacao.CarregarPasta(pasta_.Path().string() + "/", recusas);
  std::sort(esperadas.begin(), esperadas.end());
  EXPECT_EQ(Ordenadas(recusas), esperadas);
  ASSERT_EQ(importacao.Count(), 1);
  // The goods listed are the signed ones, not the PERFUME of the copies.
  EXPECT_EQ(importacao.Detalhe(0).Produtos, std::vector<std::string>{"CAMISETA ALGODAO 1"});
  const inbound::TResultadoImportacao r = importacao.Importar({0}, opcoes_, Vincular());
  EXPECT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.");
  EXPECT_EQ(Movimentos(), "301|2|DISTRIBUIDORA NORTE LTDA");

  // A comment inside the signed group is no content: the digest skips it, and so does the reader.
  nfe::TDAZoNFe componente;
  // The component is used here without the import, so the cryptographic library is chosen by hand
  // before MotivoRecusa examines the note.
  componente.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  // Unlike the refused variants, this comment sits among the fields of a product. The reader must
  // still give quantity 2 and not the 90 written in the comment.
  const std::string comentado =
      AntesDe(proc, "<xProd>", "<!--<xProd>PERFUME IMPORTADO</xProd><qCom>90.0000</qCom>-->");
  ASSERT_EQ(componente.NotasFiscais().LoadFromDocumento(comentado), nfe::TFalhaDocumento::fdNenhuma);
  EXPECT_EQ(componente.NotasFiscais().Items(0).NFe().Det.Items(0)->Prod.xProd, "CAMISETA ALGODAO 1");
  EXPECT_EQ(componente.NotasFiscais().Items(0).NFe().Det.Items(0)->Prod.qCom, Currency(2));
  EXPECT_EQ(inbound::MotivoRecusa(componente.NotasFiscais().Items(0), nullptr), "")
      << componente.NotasFiscais().Items(0).ErroValidacao();
}

// The same signed note is stored in seven forms, and each must be listed, imported and read again
// with its accents intact.
TEST_F(DocumentoExterno, EveryFormOfTheXmlDeclarationReadsTheSameNote) {
  const TNotaAssinada a = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 302);
        // Accented letters outside ASCII make a wrong decoding visible in the product, and the
        // text below does the same for the stored infCpl.
        n.Det.Items(0)->Prod.xProd = "CALÇA ÁGUA-MARINHA Nº 4";
        n.InfAdic.infCpl = "ENTREGA NO DEPÓSITO";
      },
      Certificados().fornecedor, true, true);
  const std::string proc = Autorizada(a);
  // Cuts off whatever precedes the root, so that each variant brings its own declaration or none.
  const std::string corpo = proc.substr(proc.find("<nfeProc"));
  // The last variant is converted as well as declared: Ç is the two bytes C3 87 in UTF-8 but the
  // single byte C7 there. Refuse keeps an unmappable character from being replaced silently, which
  // would break the signed text.
  const struct {
    const char* nome;
    std::string texto;
  } variantes[] = {
      {"sem-declaracao", corpo},
      {"sem-codificacao", "<?xml version=\"1.0\"?>" + corpo},
      {"utf8-aspas-duplas", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + corpo},
      {"utf8-aspas-simples", "<?xml version='1.0' encoding='UTF-8'?>\n" + corpo},
      {"utf8-minusculo", "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>" + corpo},
      {"bom", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + corpo},
      {"iso-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Utf8ToWin1252(corpo, TUnmappable::Refuse)},
  };
  for (const auto& v : variantes) {
    SCOPED_TRACE(v.nome);
    const fs::path arquivo = pasta_ / (a.chave + "-" + v.nome + ".xml");
    Gravar(arquivo, v.texto);
    TImportacaoXML importacao(Conn(), kEmpresa);
    std::vector<TRecusa> recusas;
    ASSERT_TRUE(importacao.CarregarXML(arquivo.string(), recusas)) << (recusas.empty() ? "" : recusas[0].Motivo);
    EXPECT_EQ(importacao.Detalhe(0).Produtos, std::vector<std::string>{"CALÇA ÁGUA-MARINHA Nº 4"});
    // The status comes from the protocol beside the note, so this shows that the part outside the
    // signature was read too.
    EXPECT_EQ(importacao.DAZoNFe().NotasFiscais().Items(0).NFe().procNFe.cStat, 100);
    const inbound::TResultadoImportacao r = importacao.Importar({0}, opcoes_, Vincular());
    EXPECT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.");
    EXPECT_EQ(Movimentos(), "302|2|DISTRIBUIDORA NORTE LTDA");
    {
      // The block ends the second connection before the rows are deleted.
      auto outra = Connect();
      EXPECT_EQ(Linhas(*outra, "SELECT infCpl FROM movimentacao"), "ENTREGA NO DEPÓSITO");
    }
    // Every variant is the same note, so its rows must go before the next import, items before the
    // movement they belong to. The commit lets the second connection of the next Movimentos see
    // the tables empty.
    Exec("DELETE FROM itens");
    Exec("DELETE FROM movimentacao");
    Conn().Commit();

    // The DANFE of the stored file reads the same.
    nfe::TDAZoNFe componente;
    ASSERT_TRUE(componente.NotasFiscais().LoadFromFile(arquivo.string()));
    EXPECT_EQ(componente.NotasFiscais().Items(0).NFe().Det.Items(0)->Prod.xProd, "CALÇA ÁGUA-MARINHA Nº 4");
    EXPECT_EQ(componente.NotasFiscais().Items(0).cStat(), 100);
    // The stream takes the same bytes as the file, so both ways of loading must detect the
    // encoding alike.
    std::istringstream fluxo(v.texto);
    nfe::TDAZoNFe porFluxo;
    ASSERT_TRUE(porFluxo.NotasFiscais().LoadFromStream(fluxo));
    EXPECT_EQ(porFluxo.NotasFiscais().Items(0).NFe().Det.Items(0)->Prod.xProd, "CALÇA ÁGUA-MARINHA Nº 4");
    EXPECT_EQ(porFluxo.NotasFiscais().Items(0).cStat(), 100);
  }
}

// Six files carry a proper name and extension but are refused by content, size or kind, while the
// two real notes beside them are still listed.
TEST_F(DocumentoExterno, FilesThatAreNoNoteAreListedWithTheirReason) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 303);
  const TNotaAssinada b = NotaDe(kFornecedor, kEmpresa, 304);
  const std::string proc = Autorizada(a);
  // The eight bytes are the PNG signature, so the content contradicts the extension.
  Gravar(pasta_ / (a.chave + "-lixo.xml"), std::string("\x89PNG\r\n\x1a\n", 8) + "nada");
  Gravar(pasta_ / (a.chave + "-recibo.xml"), "<?xml version=\"1.0\"?><recibo><valor>10</valor></recibo>");
  // The batch contains a genuine signed NFe, but under a root other than the one the import takes,
  // so it counts as no note.
  Gravar(pasta_ / (a.chave + "-lote.xml"),
         "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + a.xml.substr(a.xml.find("<NFe")) +
             "</enviNFe>");
  // Larger than any note: refused unread.
  Gravar(pasta_ / (a.chave + "-grande.xml"), proc + std::string(inbound::kTamanhoMaximoNota, ' '));
  // The link is made before its target exists, but the target is a good note by the time the
  // folder is read. The refusal is therefore for being a link.
  fs::create_symlink(pasta_ / (a.chave + "-procNFe.xml"), pasta_ / (a.chave + "-atalho.xml"));
  // Opening a FIFO for reading waits for a writer and none ever comes, so a reader that opened it
  // before checking its kind would hang the test.
  ASSERT_EQ(mkfifo((pasta_ / (a.chave + "-fila.xml")).c_str(), 0600), 0);
  Gravar(pasta_ / (a.chave + "-procNFe.xml"), proc);
  Gravar(pasta_ / (b.chave + "-procNFe.xml"), Autorizada(b));

  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  importacao.CarregarPasta(pasta_.Path().string() + "/", recusas);
  EXPECT_EQ(importacao.Count(), 2);
  std::vector<std::pair<std::string, std::string>> esperadas{
      {a.chave + "-lixo.xml", inbound::kRecusaNaoXML},       {a.chave + "-recibo.xml", inbound::kRecusaNaoNFe},
      {a.chave + "-lote.xml", inbound::kRecusaNaoNFe},       {a.chave + "-grande.xml", inbound::kRecusaTamanho},
      {a.chave + "-atalho.xml", inbound::kRecusaNaoArquivo}, {a.chave + "-fila.xml", inbound::kRecusaNaoArquivo},
  };
  std::sort(esperadas.begin(), esperadas.end());
  EXPECT_EQ(Ordenadas(recusas), esperadas);
}

// The check works on the text in memory, before any file exists; an empty reason means the note
// may be kept.
TEST_F(DocumentoExterno, ADownloadKeepsOnlyTheNoteOfTheKeyAskedFor) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 305);
  const TNotaAssinada b = NotaDe(kFornecedor, kEmpresa, 306);
  EXPECT_EQ(inbound::MotivoRecusaBaixada(Conn(), Autorizada(a), a.chave), "");
  // A perfectly good note, refused only because its key is not the one requested.
  EXPECT_EQ(inbound::MotivoRecusaBaixada(Conn(), Autorizada(a), b.chave), inbound::kRecusaOutraChave);
  // Spaces after the root are legal in XML, so size is the only fault. The padding alone is as
  // long as the limit, which puts the whole text over it whatever the note's length.
  EXPECT_EQ(
      inbound::MotivoRecusaBaixada(Conn(), Autorizada(a) + std::string(inbound::kTamanhoMaximoNota, ' '), a.chave),
      inbound::kRecusaTamanho);
  // Signed under an authority the trust folder does not hold: refused before it is ever saved.
  fakes::TTestCa outra(ValidadeDasNotas());
  // Name and CNPJ are those of the accepted supplier, so only the issuing authority differs.
  const TNotaAssinada alheia = Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 309); },
                                       outra.IssueTaxpayer(Titular("DISTRIBUIDORA NORTE LTDA", kFornecedor)));
  EXPECT_EQ(inbound::MotivoRecusaBaixada(Conn(), Autorizada(alheia), alheia.chave), inbound::kRecusaCadeia);
  // And a copy with a duplicata slipped into infNFeSupl is refused for its layout.
  EXPECT_EQ(inbound::MotivoRecusaBaixada(
                Conn(), DepoisDe(Autorizada(a), "</infNFe>", "<infNFeSupl><dup><nDup>9</nDup></dup></infNFeSupl>"),
                a.chave),
            inbound::kRecusaLeiaute + "dup em infNFeSupl, que só tem qrCode e urlChave.");
}

// The missing city is found by Importar and not by the loading, so both notes are listed first.
TEST_F(DocumentoExterno, ANoteWhoseSuppliersCityIsNotRegisteredIsNamedAndTheOthersImport) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 307);
  const TNotaAssinada b = Assinar(
      [](nfe::TNFe& n) {
        // The city is changed before signing, so the signature covers it, and the certificate
        // belongs to this emitter. Nothing but the city can stop the note.
        NotaSimples(n, kTerceiro, kEmpresa, 308);
        n.Emit.xNome = "TERCEIRO COMERCIO LTDA";
        n.Emit.EnderEmit.cMun = 1234567;
      },
      Certificados().terceiro);
  TImportacaoXML importacao(Conn(), kEmpresa);
  std::vector<TRecusa> recusas;
  for (const TNotaAssinada* nota : {&a, &b}) {
    const fs::path arquivo = pasta_ / (nota->chave + "-procNFe.xml");
    Gravar(arquivo, Autorizada(*nota));
    ASSERT_TRUE(importacao.CarregarXML(arquivo.string(), recusas));
  }
  // Indexes follow the loading order, 0 for the good note and 1 for the failing one. The failing
  // one goes first, so the other imports only if the run continues after a failure.
  const inbound::TResultadoImportacao r = importacao.Importar({1, 0}, opcoes_, Vincular());
  EXPECT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.\n"
                        "A cidade 1234567 do emitente TERCEIRO COMERCIO LTDA não está cadastrada.");
  // One note left out is enough for Concluida to be false, even though the message counts a
  // success.
  EXPECT_FALSE(r.Concluida);
  EXPECT_EQ(Movimentos(), "307|2|DISTRIBUIDORA NORTE LTDA");
  auto outra = Connect();
  // The failed note must leave nothing behind, not even its emitter registered as a person.
  EXPECT_EQ(Linhas(*outra, "SELECT COUNT(*) FROM pessoas WHERE cpfCnpj = '" + kTerceiro + "'"), "0");
}

}  // namespace
