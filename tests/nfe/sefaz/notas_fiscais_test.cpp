/*
 * Exercises notes from creation through generation, signing, validation, reading, saving, printing
 * and mailing, both singly and through the list that owns them. Every test starts from a fresh
 * fixture: the component is configured in SetUp, a note is added and usually filled from the model
 * data, and the test then compares its texts, key, files and error messages. Signing, saving and
 * mailing generate the XML on the way, while validation works on the text already there. Settings
 * belong to the component and are shared by its notes, so those that shape a new note must be set
 * before it is added.
 */
#include "nfe/sefaz/notas_fiscais.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dfe_doubles.h"
// Before the model fixture, which brings the nfe namespace into the file scope.
#include "servicos_sim_fixture.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "dfe/mail.h"
#include "nfe/model/nfe_fixture.h"
#include "dfe/time_zone.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/encoding.h"
#include "sefaz_fixture.h"
#include "support/schema_validation.h"
#include "support/xml_lido.h"

namespace {

using namespace sefaztest;
using namespace nfe;
namespace fs = std::filesystem;

// A component with the taxpayer certificate, the official schema package and the NF-e folder in a temporary
// one; the endpoint table gives loopback QR-code pages.
class Notas : public ::testing::Test {
 protected:
  // Pins the UTC offset at -3 hours, -10800 seconds, so that generated dates don't depend on the
  // machine. The offset source is set through a free function and outlives the fixture, which is
  // why TearDown has to reset it.
  void SetUp() override {
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    const fs::path tabela = pasta_ / "servicos.ini";
    // The stream is a temporary, closed at the end of this statement, so the table is complete on
    // disk before its path goes to the settings.
    std::ofstream(tabela) << "[NFCe_SP_H]\n"
                             "URL-QRCode_2.00=http://127.0.0.1/qrcode?p=\n"
                             "URL-QRCode_1.00=http://127.0.0.1/qrcode\n"
                             "URL-QRCode=http://127.0.0.1/qrcode\n"
                             "URL-ConsultaNFCe_2.00=http://127.0.0.1/consulta\n"
                             "URL-ConsultaNFCe=http://127.0.0.1/consulta\n";
    TConfiguracoesNFe& conf = nfe_.Configuracoes();
    conf.Arquivos().SetIniServicos(tabela.string());
    conf.Arquivos().SetPathSchemas(testsupport::PastaSchemasNFe());
    // The folder is only named here, not created, so a test can take its absence as proof that
    // nothing was written.
    conf.Arquivos().PathNFe = (pasta_ / "notas").string();
    conf.Geral().SetSSLLib(libOpenSSL);
    // Signing compares the issuer's CNPJ with the one in this certificate, so the model notes have
    // to carry the same company.
    conf.Certificados().SetDadosPFX(Empresa().pkcs12);
    conf.Certificados().SetSenha(Empresa().password);
    conf.Geral().SetIdCSC("000001");
    conf.Geral().SetCSC("0123456789ABCDEF");
    // The authority goes into a PEM file because xmlsec1 runs as a separate process and takes its
    // trust anchor by path.
    ssltest::WriteFile(pasta_ / "ca.pem", ssltest::Certificados().ca.CertPem());
  }
  void TearDown() override { DefinirFonteFusoHorario(nullptr); }

  // Returns a reference into the component's list. Tests keep such references while adding more
  // notes, so the list has to leave existing notes at the same address when it grows.
  NotaFiscal& NovaNFe(double versao = 4) {
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFe(nota.NFe(), versao);
    return nota;
  }
  // The model is set before Add because a new note copies it from the settings. It stays set on
  // the component for the rest of the test.
  NotaFiscal& NovaNFCe() {
    nfe_.Configuracoes().Geral().SetModeloDF(moNFCe);
    NotaFiscal& nota = nfe_.NotasFiscais().Add();
    NotaCompletaNFCe(nota.NFe());
    return nota;
  }
  // xmlsec1's answer: empty when it verifies the text.
  std::string Xmlsec(const std::string& xml) {
    ssltest::WriteFile(pasta_ / "assinado.xml", xml);
    // The signature refers to infNFe by its Id, and without a DTD xmlsec1 doesn't know that this
    // attribute is an identifier; --id-attr tells it so. The exit code is echoed into the captured
    // output, where the next line looks for it, and error text is merged in so that a failure
    // returns the tool's own explanation.
    const std::string saida = ssltest::Shell("xmlsec1 --verify --trusted-pem " + (pasta_ / "ca.pem").string() +
                                             " --id-attr:Id http://www.portalfiscal.inf.br/nfe:infNFe " +
                                             (pasta_ / "assinado.xml").string() + " 2>&1; echo \"rc=$?\"");
    return saida.find("rc=0") != std::string::npos ? "" : saida;
  }
  static int Contar(const std::string& texto, const std::string& parte) {
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
    return n;
  }

  // Declared before the component so that it is destroyed after it; the folder is still there
  // while the component goes away.
  testsupport::TempDir pasta_;
  TDAZoNFe nfe_;
};

TEST_F(Notas, NewNoteTakesTheSettingsInitialValues) {
  TConfiguracoesNFe& conf = nfe_.Configuracoes();
  conf.Geral().SetModeloDF(moNFCe);
  conf.Geral().VersaoDF = ve400;
  conf.WebServices().Ambiente = taHomologacao;
  NotaFiscal& nota = nfe_.NotasFiscais().Add();
  const TNFe& n = nota.NFe();
  EXPECT_EQ(n.Ide.modelo, 65);
  EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 4.00);
  EXPECT_EQ(n.Ide.tpAmb, taHomologacao);
  EXPECT_EQ(n.Ide.tpNF, tnSaida);
  EXPECT_EQ(n.Ide.indPag, ipVista);
  EXPECT_EQ(n.Ide.verProc, "DAZoNFe");
  EXPECT_EQ(n.Emit.EnderEmit.nro, "SEM NUMERO");
  EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(n.Emit.EnderEmit.xPais, "BRASIL");
  EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
  EXPECT_EQ(n.Dest.EnderDest.xPais, "BRASIL");
  // Kept by value as the print type a note gets with no DANFE linked, to compare with once one is.
  const TfscTipoImpressao semDanfe = n.Ide.tpImp;

  // The print type comes from a DANFE linked when the note is created, not later.
  TDANFEGravador danfe(pasta_.Path().string());
  danfe.Tipo = tiPaisagem;
  // If the default were already tiPaisagem, the two comparisons below could not tell a linked
  // DANFE from none.
  ASSERT_NE(semDanfe, tiPaisagem);
  nfe_.SetDANFE(&danfe);
  EXPECT_EQ(nfe_.NotasFiscais().Add().NFe().Ide.tpImp, tiPaisagem);
  EXPECT_EQ(nfe_.NotasFiscais()[0].NFe().Ide.tpImp, semDanfe);
  // The DANFE is a local and dies before the fixture's component, so the link must be cut first.
  nfe_.SetDANFE(nullptr);
}

TEST_F(Notas, SigningAnNFeGivesAValidSignedTextSavedUnderItsKey) {
  NotaFiscal& nota = NovaNFe();
  nota.Assinar();
  const std::string& xml = nota.XMLOriginal();
  EXPECT_EQ(xml, nota.XMLAssinado());
  EXPECT_EQ(Contar(xml, "<Signature "), 1);
  EXPECT_EQ(Contar(xml, "infNFeSupl"), 0);
  EXPECT_EQ(nota.NumID(), kChave);
  // The reference is "#NFe" plus the key, which ties the signature to the infNFe element whose Id
  // has that value.
  EXPECT_EQ(nota.NFe().signature.URI, "#NFe" + kChave);
  EXPECT_NE(xml.find("<DigestValue>" + nota.NFe().signature.DigestValue + "</DigestValue>"), std::string::npos);
  EXPECT_NE(xml.find("<SignatureValue>" + nota.NFe().signature.SignatureValue), std::string::npos);
  EXPECT_NE(xml.find(nota.NFe().signature.X509Certificate), std::string::npos);
  // Searching for an empty string succeeds at position 0, so the search above means something only
  // if the certificate is not empty.
  EXPECT_FALSE(nota.NFe().signature.X509Certificate.empty());

  // The same text is judged four ways: by the note's validation, directly against the schema, by
  // the note's signature check and by xmlsec1, which shares no code with the component's own
  // checks.
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
  EXPECT_TRUE(testsupport::JuntarErros(testsupport::ValidarSchema(xml, "nfe_v4.00.xsd")).empty());
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  EXPECT_EQ(Xmlsec(xml), "");

  // Saved under the key in the NF-e folder; the note's own name is not set.
  EXPECT_EQ(nota.NomeArq(), "");
  const std::string esperado = nfe_.Configuracoes().Arquivos().GetPathNFe(Now(), nota.NFe().Emit.CNPJCPF,
                                                                            nota.NFe().Emit.IE, 55) +
                               "/" + kChave + "-nfe.xml";
  ASSERT_TRUE(fs::exists(esperado)) << esperado;
  EXPECT_EQ(ssltest::ReadFile(esperado), xml);
}

TEST_F(Notas, CertificateOfAnotherCompanyIsRefusedBeforeGenerating) {
  NotaFiscal& nota = NovaNFe();
  nota.NFe().Emit.CNPJCPF = "11444777000161";
  EXPECT_EQ(ErroDe([&] { nota.Assinar(); }), "O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  // The empty text and ID show that the CNPJ comparison comes before generation, so a refused note
  // is left as it was.
  EXPECT_EQ(nota.XMLOriginal(), "");
  EXPECT_EQ(nota.NFe().infNFe.ID, "");

  // A handler before signing takes the check over.
  int chamadas = 0;
  nfe_.SetOnAntesDeAssinar([&](std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
                              const std::string&) {
    ++chamadas;
  });
  // The issuer is still 11444777000161, which was refused above. With a handler that only counts,
  // signing goes through, so once one is set the comparison is no longer made by the component.
  EXPECT_NO_THROW(nota.Assinar());
  EXPECT_EQ(chamadas, 1);
  EXPECT_FALSE(nota.XMLAssinado().empty());
}

TEST_F(Notas, SigningWithSavingOffOrOnlyForProcessedNotesWritesNothing) {
  nfe_.Configuracoes().Arquivos().SalvarApenasNFeProcessadas = true;
  NovaNFe().Assinar();
  // With SalvarApenasNFeProcessadas on, a note that is signed but has no protocol yet stays in
  // memory, and not even the folder is created.
  EXPECT_FALSE(fs::exists(pasta_ / "notas"));
}

TEST_F(Notas, SigningAnNFCeAddsTheQRCodeSupplementAfterTheSignature) {
  NotaFiscal& nota = NovaNFCe();
  nota.NFe().Dest.CNPJCPF = "12345678909";
  nota.NFe().Dest.idEstrangeiro = "AB1234";
  nota.Assinar();
  const TNFe& n = nota.NFe();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; the rest of the code after the last bar is not compared.
  EXPECT_EQ(n.infNFeSupl.qrCode.rfind("http://127.0.0.1/qrcode?p=" + nota.NumID() + "|2|2|1|", 0), 0u)
      << n.infNFeSupl.qrCode;
  EXPECT_EQ(n.infNFeSupl.urlChave, "http://127.0.0.1/consulta");
  const std::string& xml = nota.XMLOriginal();
  EXPECT_EQ(xml, nota.XMLAssinado());
  TXmlLido lido(xml);
  // The supplement sits between infNFe and Signature, outside the element the signature refers to.
  // It can therefore be inserted without changing the digest, as the two signature checks below
  // confirm.
  EXPECT_EQ(lido.Filhos("/n:NFe"), (std::vector<std::string>{"infNFe", "infNFeSupl", "Signature"}));
  EXPECT_TRUE(testsupport::JuntarErros(testsupport::ValidarSchema(xml, "nfe_v4.00.xsd")).empty())
      << testsupport::JuntarErros(testsupport::ValidarSchema(xml, "nfe_v4.00.xsd"));
  EXPECT_NO_THROW(nota.Validar()) << nota.ErroValidacaoCompleto();
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
  EXPECT_EQ(Xmlsec(xml), "");
}

TEST_F(Notas, AnNFCeOfLayout310GetsNoConsultAddress) {
  NotaFiscal& nota = NovaNFCe();
  // The version is changed on the note after it was created and before signing, so the QR code
  // follows the note's layout and not the settings.
  nota.NFe().infNFe.SetVersao(3.10);
  nota.Assinar();
  EXPECT_EQ(nota.NFe().infNFeSupl.qrCode.rfind("http://127.0.0.1/qrcode?chNFe=" + nota.NumID(), 0), 0u)
      << nota.NFe().infNFeSupl.qrCode;
  // The endpoint table does have a consult address without a version, so the empty value comes
  // from the layout and not from a missing entry.
  EXPECT_EQ(nota.NFe().infNFeSupl.urlChave, "");
  EXPECT_EQ(Contar(nota.XMLOriginal(), "<urlChave>"), 0);
  EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
}

TEST_F(Notas, ValidationAndSignatureFailures) {
  NotaFiscal& vazia = NovaNFe();
  vazia.NFe().Ide.nNF = 77;
  // The note was never generated. Validar does not generate it but fails on the absent text, and
  // the message opens with the note number, 77, and closes with the detail.
  const std::string erro = ErroDe([&] { vazia.Validar(); });
  EXPECT_EQ(erro.rfind("Falha na validação dos dados da nota: 77", 0), 0u) << erro;
  const std::string detalhe = "NFe não encontrada no XML";
  EXPECT_EQ(erro.substr(erro.size() - detalhe.size()), detalhe);
  EXPECT_THROW(vazia.Validar(), EDAZoNFeException);

  NotaFiscal& nota = NovaNFe();
  nota.Assinar();
  nota.NFe().Ide.natOp = "";
  nota.GerarXML();
  // The emptied natOp reaches the text through GerarXML; changing the model alone would leave the
  // earlier valid text in place.
  EXPECT_THROW(nota.Validar(), EDAZoNFeException);
  const std::string anterior = nota.ErroValidacao();
  EXPECT_FALSE(anterior.empty());
  nota.NFe().Ide.natOp = "VENDA";
  nota.Assinar();
  EXPECT_NO_THROW(nota.Validar());
  // A successful validation leaves the text of the last failure in ErroValidacao. Whether a note
  // is valid is told by Validar not throwing, never by this text being empty.
  EXPECT_EQ(nota.ErroValidacao(), anterior);

  // An altered signed text no longer verifies.
  std::string alterado = nota.XMLAssinado();
  const size_t p = alterado.find("<natOp>VENDA</natOp>");
  ASSERT_NE(p, std::string::npos);
  // The length 20 is the whole element: 7 for the opening tag, 5 for VENDA and 8 for the closing
  // tag. The result is still well-formed XML, so only the digest can give the change away.
  alterado.replace(p, 20, "<natOp>VENDO</natOp>");
  nota.SetXMLOriginal(alterado);
  EXPECT_FALSE(nota.VerificarAssinatura());
  EXPECT_EQ(nota.ErroValidacao().rfind("Falha na validação da assinatura da nota: 123\r\n", 0), 0u)
      << nota.ErroValidacao();
}

TEST_F(Notas, ReadingASignedNoteBack) {
  NotaFiscal& nota = NovaNFe();
  nota.Assinar();
  const std::string xml = nota.XMLOriginal();

  NotaFiscal& lida = nfe_.NotasFiscais().Add();
  // Reading fills the model, the key and the signature fields from the text, and keeps that text
  // as the signed one, so the note can be validated and verified without signing again.
  ASSERT_TRUE(lida.LerXML(xml));
  EXPECT_EQ(lida.NumID(), kChave);
  EXPECT_EQ(lida.NFe().Emit.xNome, "LOJA EXEMPLO LTDA");
  EXPECT_EQ(lida.NFe().Det.Count(), nota.NFe().Det.Count());
  EXPECT_EQ(lida.NFe().signature.DigestValue, nota.NFe().signature.DigestValue);
  EXPECT_EQ(lida.XMLAssinado(), xml);
  EXPECT_NO_THROW(lida.Validar());
  EXPECT_TRUE(lida.VerificarAssinatura());

  // The namespace declarations stay in XMLOriginal while the reader gets the text without them.
  const std::string proc = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" +
                           RemoverDeclaracaoXML(xml) +
                           "<protNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><infProt>"
                           "<tpAmb>2</tpAmb><chNFe>" + kChave + "</chNFe><nProt>135240000000001</nProt>"
                           "<cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>"
                           "</nfeProc>";
  NotaFiscal& autorizada = nfe_.NotasFiscais().Add();
  ASSERT_TRUE(autorizada.LerXML(proc));
  EXPECT_NE(autorizada.XMLOriginal().find("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\""),
            std::string::npos);
  // The status comes from the protNFe beside the note; 100 makes it count as confirmed.
  EXPECT_EQ(autorizada.cStat(), 100);
  EXPECT_TRUE(autorizada.Confirmada());
  EXPECT_NO_THROW(autorizada.Validar()) << autorizada.ErroValidacaoCompleto();

  // A text without a note is a failure.
  EXPECT_FALSE(nfe_.NotasFiscais().Add().LerXML("<?xml version=\"1.0\"?><outro/>"));
}

TEST_F(Notas, FileNames) {
  NotaFiscal& nota = NovaNFe();
  // The default name is built from the key, and the ID is empty until the note is generated, so
  // there is nothing to name the file by.
  EXPECT_EQ(ErroDe([&] { nota.CalcularNomeArquivoCompleto(); }), "ID Inválido. Impossível Salvar XML");
  nota.GerarXML();
  TArquivosConfNFe& arquivos = nfe_.Configuracoes().Arquivos();
  arquivos.SetSepararPorMes(true);
  arquivos.EmissaoPathNFe = true;
  // By the emission month, not the current one.
  const TNFe& n = nota.NFe();
  const std::string pastaEmissao = arquivos.GetPathNFe(n.Ide.dEmi, n.Emit.CNPJCPF, n.Emit.IE, 55);
  // Guards the cases below: if the emission month gave the same folder as today's, they could not
  // show which date was used.
  ASSERT_NE(pastaEmissao, arquivos.GetPathNFe(Now(), n.Emit.CNPJCPF, n.Emit.IE, 55));
  // An empty name gives the key in the emission folder, a folder is trimmed of spaces and of its
  // trailing slash, and a name that brings its own path wins over the folder passed in.
  const struct {
    const char* nome;
    std::string pasta;
    std::string esperado;
  } casos[] = {
      {"", "", pastaEmissao + "/" + kChave + "-nfe.xml"},
      {"x.xml", "/tmp/dir", "/tmp/dir/x.xml"},
      {"x.xml", " /tmp/dir/ ", "/tmp/dir/x.xml"},
      {"/var/nfe/y.xml", "/tmp/dir", "/var/nfe/y.xml"},
  };
  for (const auto& c : casos) EXPECT_EQ(nota.CalcularNomeArquivoCompleto(c.nome, c.pasta), c.esperado) << c.nome;

  // A new number gives a new key and a new name in the same folder.
  nota.SetNomeArq("/tmp/dir/antigo.xml");
  nota.NFe().Ide.nNF = 124;
  nota.GerarXML();
  EXPECT_EQ(nota.NomeArq(), "/tmp/dir/" + nota.NumID() + "-nfe.xml");
  EXPECT_NE(nota.NumID(), kChave);
}

TEST_F(Notas, SavingAndStreamingGenerateANoteNeverGenerated) {
  NotaFiscal& nota = NovaNFe();
  // Only the model has been filled at this point. Saving generates the text first, and the empty
  // name becomes the key.
  ASSERT_TRUE(nota.GravarXML("", pasta_.Path().string()));
  EXPECT_EQ(nota.NomeArq(), pasta_.Path().string() + "/" + kChave + "-nfe.xml");
  EXPECT_EQ(ssltest::ReadFile(nota.NomeArq()), nota.XMLOriginal());

  NotaFiscal& outra = NovaNFe();
  std::stringstream stream;
  // Leaves old content and a write position past the start, so the comparison below fails if
  // GravarStream appends or overwrites only part of it.
  stream << "antigo conteudo que sai";
  ASSERT_TRUE(outra.GravarStream(stream));
  EXPECT_EQ(stream.str(), outra.XMLOriginal());
  EXPECT_EQ(outra.XMLOriginal().rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFe", 0), 0u);
}

TEST_F(Notas, ListChecksAndPrinting) {
  EXPECT_EQ(ErroDe([] { TNotasFiscais lista(nullptr); }), "AOwner deve ser do tipo TDAZoNFe");
  TDANFEGravador outro;
  // Braces are needed: with parentheses the statement would be read as the declaration of a
  // reference named outro, not as the construction of a list.
  EXPECT_THROW(TNotasFiscais{&outro}, EDAZoNFeException);

  TNotasFiscais& lista = nfe_.NotasFiscais();
  std::string erros;
  EXPECT_FALSE(lista.VerificarAssinatura(erros));
  EXPECT_EQ(erros, "Nenhuma NFe carregada");

  NovaNFe().Assinar();
  NotaFiscal& segunda = NovaNFe();
  segunda.NFe().Ide.nNF = 124;
  segunda.Assinar();
  std::string alterado = segunda.XMLOriginal();
  alterado.replace(alterado.find("<natOp>VENDA"), 12, "<natOp>VENDO");
  segunda.SetXMLOriginal(alterado);
  EXPECT_FALSE(lista.VerificarAssinatura(erros));
  // The first note verifies and adds nothing; the second adds its own error and a line break. The
  // earlier "Nenhuma NFe carregada" is gone, so the string is replaced on each call, not extended.
  EXPECT_EQ(erros, segunda.ErroValidacao() + "\r\n");
  EXPECT_THROW(lista.SetItem(0, segunda), EDAZoNFeException);

  // Signing and validating stop at the first failing note.
  lista[0].NFe().Emit.CNPJCPF = "11444777000161";
  // This text still holds the altered VENDO while the model says VENDA. Had signing gone on to the
  // second note, it would have generated the text again and the comparison would fail.
  const std::string antes = segunda.XMLOriginal();
  EXPECT_THROW(lista.Assinar(), EDAZoDFeException);
  EXPECT_EQ(segunda.XMLOriginal(), antes);
  lista[0].NFe().Emit.CNPJCPF = "11222333000181";
  lista[0].NFe().Ide.natOp = "";
  lista[0].GerarXML();
  // With no text the second note could not pass validation, so reaching it would replace its
  // error. The signature failure recorded earlier is still there afterwards, which shows that
  // validation stopped at the first note.
  segunda.SetXMLOriginal("");
  segunda.SetXMLAssinado("");
  EXPECT_THROW(lista.Validar(), EDAZoNFeException);
  EXPECT_EQ(segunda.ErroValidacao().rfind("Falha na validação da assinatura", 0), 0u);

  EXPECT_EQ(ErroDe([&] { lista.Imprimir(); }), "Componente DANFE não associado.");
  EXPECT_EQ(ErroDe([&] { lista[0].Imprimir(); }), "Componente DANFe não associado.");
  // The component named in a note's message follows ModeloDF in the settings; the note itself has
  // not changed since the check above.
  nfe_.Configuracoes().Geral().SetModeloDF(moNFCe);
  EXPECT_EQ(ErroDe([&] { lista[0].Imprimir(); }), "Componente DANFCe não associado.");
  TDANFEGravador danfe(pasta_.Path().string());
  nfe_.SetDANFE(&danfe);
  lista.ImprimirPDF();
  ASSERT_EQ(danfe.Chamadas.size(), 1u);
  EXPECT_EQ(danfe.Chamadas[0].operacao, "ImprimirDANFEPDF");
  // The list prints with a single call and a null note, leaving the DANFE to go through the notes,
  // whereas a note printed by itself passes its own model.
  EXPECT_EQ(danfe.Chamadas[0].nota, nullptr);
  lista[1].Imprimir();
  EXPECT_EQ(danfe.Chamadas.back().nota, &lista[1].NFe());
  nfe_.SetDANFE(nullptr);

  lista.Delete(0);
  EXPECT_EQ(lista.Count(), 1);
  lista.Clear();
  EXPECT_EQ(lista.Count(), 0);
}

TEST_F(Notas, LoadingSplitsTheTextIntoNotes) {
  TNotasFiscais& lista = nfe_.NotasFiscais();
  std::string notas[3];
  for (int i = 0; i < 3; ++i) {
    NotaFiscal& n = NovaNFe();
    // The numbers 200, 201 and 202 give three different keys, so notes that were mixed up or read
    // twice would show.
    n.NFe().Ide.nNF = 200 + i;
    n.Assinar();
    notas[i] = RemoverDeclaracaoXML(n.XMLOriginal());
  }
  // The array holds copies of the texts, so the notes they came from can go.
  lista.Clear();
  const std::string proc = "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">" + notas[1] +
                           "<protNFe versao=\"4.00\"><infProt><cStat>100</cStat></infProt></protNFe></nfeProc>";
  // A bare NFe has no protocol and reads as status 0, while one wrapped in nfeProc takes the 100
  // of its protNFe. The last case has no separator between the two, so the split must rely on the
  // tags.
  const struct {
    const char* caso;
    std::string texto;
    int notas;
    std::vector<int> cStat;
  } casos[] = {
      {"três NFe", notas[0] + "\n" + notas[1] + "\n" + notas[2], 3, {0, 0, 0}},
      {"um nfeProc", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + proc, 1, {100}},
      {"NFe e nfeProc", notas[0] + proc, 2, {0, 100}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    lista.Clear();
    ASSERT_TRUE(lista.LoadFromString(c.texto));
    ASSERT_EQ(lista.Count(), c.notas);
    for (int i = 0; i < c.notas; ++i) EXPECT_EQ(lista[i].cStat(), c.cStat[i]) << i;
  }
  EXPECT_NE(lista[0].NumID(), lista[1].NumID());
  // The list still holds the last case. Its second piece had no declaration of its own, so loading
  // puts one in front of each note it cuts out.
  EXPECT_EQ(lista[1].XMLOriginal(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + proc);

  // Nothing to add is a failure, also with notes already there.
  EXPECT_FALSE(lista.LoadFromString("<outro/>"));
  EXPECT_EQ(lista.Count(), 2);

  // From a file: only the notes added get its name; a file without a UTF-8 declaration is Windows-1252.
  std::string ansi = notas[2];
  // The declaration was removed from this text above, so it is read as Windows-1252, where Ç and Ã
  // take one byte each. Changing the name also invalidates the signature, yet the note loads:
  // loading does not verify.
  ansi.replace(ansi.find("LOJA EXEMPLO LTDA"), 17, Utf8ToWin1252("LOJA AÇÃO LTDA", TUnmappable::Refuse));
  const fs::path arquivo = pasta_ / "notas.xml";
  ssltest::WriteFile(arquivo, ansi);
  ASSERT_TRUE(lista.LoadFromFile(arquivo.string()));
  ASSERT_EQ(lista.Count(), 3);
  EXPECT_EQ(lista[2].NomeArq(), arquivo.string());
  EXPECT_EQ(lista[2].NFe().Emit.xNome, "LOJA AÇÃO LTDA");
  EXPECT_EQ(lista[0].NomeArq(), "");
}

TEST_F(Notas, SavingTheList) {
  TNotasFiscais& lista = nfe_.NotasFiscais();
  NovaNFe().GerarXML();
  NotaFiscal& segunda = NovaNFe();
  // With equal numbers both notes would have the same key and file name, and the two existence
  // checks would pass on a single file.
  segunda.NFe().Ide.nNF = 124;
  segunda.GerarXML();
  // The trailing slash marks the path as a folder, which saving creates; a path ending in .xml is
  // taken as the name of one file.
  const std::string pasta = pasta_.Path().string() + "/lista/";
  ASSERT_TRUE(lista.GravarXML(pasta));
  EXPECT_TRUE(fs::exists(pasta + lista[0].NumID() + "-nfe.xml"));
  EXPECT_TRUE(fs::exists(pasta + lista[1].NumID() + "-nfe.xml"));

  // One file can't hold two notes, so the call is refused before anything is written. The same
  // path works once a single note is left.
  EXPECT_THROW(lista.GravarXML(pasta + "unico.xml"), EDAZoDFeException);
  EXPECT_FALSE(fs::exists(pasta + "unico.xml"));
  lista.Delete(1);
  ASSERT_TRUE(lista.GravarXML(pasta + "unico.xml"));
  EXPECT_EQ(ssltest::ReadFile(pasta + "unico.xml"), lista[0].XMLOriginal());
}

// The leaves of a message with a file name, by name.
TEST_F(Notas, MailingANote) {
  NotaFiscal& nota = NovaNFe();
  EXPECT_EQ(ErroDe([&] { nota.EnviarEmail("cliente@example.com", "Sua nota"); }),
            "Componente DAZoMail não associado");
  // The missing mail component is noticed before the note is generated.
  EXPECT_EQ(nota.XMLOriginal(), "");

  fakes::TSmtpStub stub;
  TDAZoMail mail;
  mail.Host = "127.0.0.1";
  mail.Port = std::to_string(stub.Port());
  mail.From = "loja@example.com";
  nfe_.SetMAIL(&mail);
  TDANFEGravador danfe(pasta_.Path().string());
  // The XML is attached in every case, the PDF only when a DANFE is linked and the caller asks for
  // it: true with true gives 2, the other two rows 1.
  const struct {
    const char* caso;
    bool comDanfe;
    bool enviaPDF;
    size_t anexos;
  } casos[] = {{"sem DANFE", false, true, 1}, {"com PDF", true, true, 2}, {"sem PDF", true, false, 1}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    nfe_.SetDANFE(c.comDanfe ? &danfe : nullptr);
    // The stub keeps the messages of earlier cases, so each case checks that exactly one was added
    // and reads the last.
    const size_t antes = stub.Messages().size();
    nota.EnviarEmail("cliente@example.com", "Sua nota", {"Segue a nota."}, c.enviaPDF);
    ASSERT_EQ(stub.Messages().size(), antes + 1);
    const fakes::TMimeNode mensagem = fakes::ParseMime(stub.Messages().back().data);
    const std::vector<std::string> nomes = sefaztest::Anexos(mensagem);
    ASSERT_EQ(nomes.size(), c.anexos) << mensagem.Shape();
    // The XML comes first and is named by the key, although the first case mails a note never
    // generated before.
    EXPECT_EQ(nomes[0], kChave + "-nfe.xml");
    if (c.anexos == 2) {
      EXPECT_EQ(fs::path(danfe.ArquivoPDF()).filename().string(), nomes[1]);
    }
  }
  // The mail component and the DANFE are locals that die before the fixture's component, so both
  // links are cut here.
  nfe_.SetDANFE(nullptr);
  nfe_.SetMAIL(nullptr);
}

}  // namespace
