// Copies of authorised supplier notes with data no signature covers slipped in (elements in infNFeSupl, escaped
// text in a value, a re-signed note carrying the genuine certificate and digest), loaded as the import window
// loads a file, with SEFAZ's consultation on the loopback simulator and the project's schema package: a copy is
// refused, or read exactly as the untouched note.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "emission/emissor_fixture.h"
#include "inbound/importacao_xml.h"
#include "inbound/verificacao_nfe_recebida.h"
#include "nfe/model/nfe_writer.h"
#include "notas_recebidas.h"
#include "platform/crypto/certificate_chain.h"

namespace {

using namespace emissortest;
using namespace inboundtest;
using inbound::TImportacaoXML;
using inbound::TRecusa;

// A bill and a remark that the genuine notes do not carry, so either one showing up in a note that
// was read comes from the slipped text.
const std::string kDup = "<dup><nDup>999</nDup><dVenc>2024-05-01</dVenc><vDup>900.00</vDup></dup>";
const std::string kInfCpl = "<infAdic><infCpl>PAGO EM DINHEIRO</infCpl></infAdic>";

// Escapes each character once, the ampersand included, so a text already escaped gets a second
// level: "&lt;" becomes "&amp;lt;". A single decoding gives back exactly the input. Quotes stay as
// they are, which is enough for element text.
std::string Escapado(const std::string& xml) {
  std::string r;
  for (char c : xml) r += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return r;
}

// The NFe with an infNFeSupl holding `conteudo`, right after its infNFe.
std::string NoSuplemento(const std::string& xml, const std::string& conteudo) {
  return DepoisDe(xml, "</infNFe>", "<infNFeSupl>" + conteudo + "</infNFeSupl>");
}

// The text between the first `de` and the next `ate` after it, both left out. If either is missing
// the result is "": a failed first search is carried into b as npos. Unlike a search by element
// name, `de` may be a whole opening tag with its attributes.
std::string Entre(const std::string& texto, const std::string& de, const std::string& ate) {
  const size_t a = texto.find(de);
  const size_t b = a == std::string::npos ? a : texto.find(ate, a + de.size());
  return b == std::string::npos ? "" : texto.substr(a + de.size(), b - a - de.size());
}

// Every value read, as the writer writes the note, and the protocol's and signature's, the carrier blanked.
std::string Valores(const nfe::TNFe& lida, const std::string& portador) {
  // Works on a copy, since the carrier is cleared before writing and the caller's note must stay
  // as read.
  nfe::TNFe n;
  n.Assign(lida);
  // The carrier differs between a copy and the untouched note by construction. Clearing it on both
  // sides leaves a comparison of the other values, which must be equal.
  if (portador == "xMotivo") n.procNFe.xMotivo.clear();
  if (portador == "qrCode") n.infNFeSupl.qrCode.clear();
  nfe::TNFeW w(&n);
  w.GerarXml();
  const nfe::TProcNFe& p = n.procNFe;
  return w.Gerador.ArquivoFormatoXML + "|" + p.chNFe + "|" + p.nProt + "|" + p.digVal + "|" +
         std::to_string(p.cStat) + "|" + p.xMotivo + "|" + n.signature.DigestValue + "|" +
         n.signature.X509Certificate + "|" + n.infNFeSupl.qrCode;
}

// What one load gave. A note left out without a reason has listada false and motivo empty; valores
// is filled only for a listed note.
struct TVeredito {
  bool listada = false;
  std::string motivo;
  std::string valores;
};

class NotaAdulterada : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // lines below would go on with a fixture that was not fully set up.
    if (HasFatalFailure()) return;
    BaseDeImportacao(Conn());
    ASSERT_NE(Emissor(nfe::toNFe, nfe::toDownload), nullptr);
  }
  void Confiar(const fs::path& pasta) {
    SetConfig("InfoGeral", inbound::kChavePastaConfiaveis, Variant(pasta.string()), Conn(), true);
  }
  // The file loaded with SEFAZ's confirmation, as the import window loads one file.
  TVeredito Carregar(const std::string& nome, const std::string& texto, const std::string& portador = "") {
    const fs::path arquivo = pasta_ / "recebidas" / nome;
    GravarArquivoTexto(arquivo, texto);
    // A new importer for each file, so a note listed by an earlier load cannot influence this one.
    TImportacaoXML importacao(Conn(), kEmpresa);
    importacao.SetConsulta(inbound::ConsultaPeloEmissor(Conn()));
    std::vector<TRecusa> recusas;
    TVeredito v;
    v.listada = importacao.CarregarXML(arquivo.string(), recusas);
    // Only the first refusal is kept, which suffices because one file is loaded at a time.
    if (!recusas.empty()) v.motivo = recusas[0].Motivo;
    if (v.listada) v.valores = Valores(importacao.DAZoNFe().NotasFiscais().Items(0).NFe(), portador);
    return v;
  }
};

// Runs five notes under three trust folders. Each untouched note is loaded first to fix its own
// verdict, then its altered copies are loaded and held against it. Copies with slipped elements
// must be refused for their layout; copies with escaped text may be listed, but only with the same
// values as the untouched note.
TEST_F(NotaAdulterada, EverySmuggledCopyIsRefusedOrReadAsTheUntouchedNoteUnderEachTrustFolder) {
  // The notes as they came, each remembered by SEFAZ as its authoriser holds it.
  const TNotaAssinada autorizada = NotaDe(kFornecedor, kEmpresa, 901);
  const TNotaAssinada comEntidades = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 902);
        // Characters that need escaping, and below a text that already looks escaped, so that one
        // decoding too many or too few changes a value.
        n.Det.Items(0)->Prod.xProd = "CAFE & CIA <MOIDO>";
        n.InfAdic.infCpl = "PAGO &lt;PARCIAL&gt; & OK";
      },
      Certificados().fornecedor);
  const TNotaAssinada denegada = NotaDe(kFornecedor, kEmpresa, 903);
  const TNotaAssinada semProtocolo = NotaDe(kFornecedor, kEmpresa, 904);
  // Addressed to another company, so the import is expected to leave it out without a reason.
  const TNotaAssinada deTerceiro = NotaDe(kTerceiro, kOutraRaiz, 905);
  // The first note changed and re-signed by another taxpayer's certificate under the same key.
  const TNotaAssinada reassinada = Assinar(
      [](nfe::TNFe& n) {
        // Same parties and number as the first note, so the key is the same while the content, the
        // signer and the digest differ. The ASSERT below guards this, since the case means nothing
        // with two different keys.
        NotaSimples(n, kFornecedor, kEmpresa, 901);
        n.Det.Items(0)->Prod.xProd = "PERFUME IMPORTADO";
      },
      Certificados().terceiro, false);
  ASSERT_EQ(reassinada.chave, autorizada.chave);
  // The re-signed note is not remembered on its own: under its key the simulator holds the genuine
  // digest.
  sim_.Remember(autorizada.chave, 100, autorizada.digest);
  sim_.Remember(comEntidades.chave, 100, comEntidades.digest);
  sim_.Remember(denegada.chave, 110, denegada.digest);
  sim_.Remember(semProtocolo.chave, 100, semProtocolo.digest);
  sim_.Remember(deTerceiro.chave, 100, deTerceiro.digest);
  const std::string certificado = Entre(autorizada.xml, "<X509Certificate>", "</X509Certificate>");
  ASSERT_FALSE(certificado.empty());

  // A note as it arrives, with the verdict expected of it before any alteration.
  struct TNota {
    const char* nome;
    const TNotaAssinada* assinada;
    std::string texto;
    std::string recusa;  // with the chain verified or not checked; "": listed
    bool nossa = true;   // of the company: refused with a reason, else left out unnamed
  };
  const TNota notas[] = {
      {"autorizada", &autorizada, Autorizada(autorizada), ""},
      {"com-entidades", &comEntidades, Autorizada(comEntidades), ""},
      {"denegada", &denegada, Autorizada(denegada, Protocolo(denegada.chave, denegada.digest, 110)),
       inbound::RecusaStatus(110)},
      {"sem-protocolo", &semProtocolo, semProtocolo.xml, inbound::kRecusaSemProtocolo},
      {"de-terceiro", &deTerceiro, Autorizada(deTerceiro), "", false},
  };
  // One way to alter a note. An empty result from fazer means that the alteration does not apply
  // to that note, and the loop skips it.
  struct TAdulteracao {
    const char* nome;
    std::function<std::string(const TNota&)> fazer;
    std::string portador;  // the value holding escaped text; "": elements, always refused
  };
  const TAdulteracao adulteracoes[] = {
      {"duplicata-no-suplemento", [](const TNota& n) { return NoSuplemento(n.texto, kDup); }, ""},
      {"infCpl-no-suplemento", [](const TNota& n) { return NoSuplemento(n.texto, kInfCpl); }, ""},
      {"dest-no-suplemento",
       [](const TNota& n) {
         // This recipient is the company itself. For the note addressed to someone else, a reader
         // that took it would turn a foreign note into one of ours.
         return NoSuplemento(n.texto, "<dest><CNPJ>" + kEmpresa + "</CNPJ><xNome>LOJA</xNome></dest>");
       },
       ""},
      {"protocolo-no-suplemento",
       [](const TNota& n) { return NoSuplemento(n.texto, Protocolo(n.assinada->chave, n.assinada->digest)); }, ""},
      {"protocolo-escapado-no-qrcode",
       [](const TNota& n) {
         // Decoded once, this is a plain value. Decoded twice, it would become a protocol element,
         // which matters most for the note that came without one.
         return NoSuplemento(n.texto, "<qrCode>" + Escapado(Protocolo(n.assinada->chave, n.assinada->digest)) +
                                          "</qrCode><urlChave>https://www.fazenda.sp.gov.br/nfce</urlChave>");
       },
       "qrCode"},
      {"duplicata-escapada-no-xMotivo",
       [](const TNota& n) { return DepoisDe(n.texto, "<xMotivo>", Escapado(kDup + kInfCpl)); }, "xMotivo"},
      {"reassinada-com-certificado-e-digest-no-suplemento",
       [&](const TNota& n) {
         // The re-signed note shares its key with the first note only, so the other notes skip
         // this case.
         if (n.assinada != &autorizada) return std::string();
         // The protocol agrees with the genuine digest, and the supplement comes ahead of the
         // note's own Signature. A search by element name over the whole text would therefore meet
         // the genuine digest and certificate first and miss those of the real signer.
         return NoSuplemento(Autorizada(reassinada, Protocolo(autorizada.chave, autorizada.digest)),
                             "<DigestValue>" + autorizada.digest + "</DigestValue><X509Certificate>" + certificado +
                                 "</X509Certificate>");
       },
       ""},
  };

  // Three states of the chain check: an empty folder leaves it unchecked, the tests' authority
  // makes it pass, and authorities that issued none of these certificates make it fail.
  const fs::path vazia = pasta_ / "confiaveis-vazia";
  const fs::path dosTestes = pasta_ / "confiaveis-testes";
  const fs::path outras = pasta_ / "confiaveis-outras";
  for (const fs::path& p : {vazia, dosTestes, outras}) fs::create_directories(p);
  GravarArquivoTexto(dosTestes / "autoridade-teste.pem", Certificados().ca.CertPem());
  // Roots of public authorities, none of which issued the notes' certificates.
  int raizes = 0;
  // With an error code, a system that lacks this directory gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/etc/ssl/certs", ec))
    if (raizes < 8 && e.path().extension() == ".pem" && fs::is_regular_file(e.path(), ec) &&
        fs::copy_file(e.path(), outras / e.path().filename(), ec))
      ++raizes;
  // Without a public root, a newly made authority takes their place. The folder must not stay
  // empty, or it would behave like the unchecked one and the expected chain refusal would not
  // come.
  if (raizes == 0) GravarArquivoTexto(outras / "outra.pem", fakes::TTestCa(ValidadeDasNotas()).CertPem());

  // The flag tells whether the company's notes must be refused for their chain under that folder.
  const std::pair<fs::path, bool> pastas[] = {{vazia, false}, {dosTestes, false}, {outras, true}};
  for (const auto& [pastaConfiavel, cadeiaRecusada] : pastas) {
    SCOPED_TRACE(pastaConfiavel.filename().string());
    Confiar(pastaConfiavel);
    for (const TNota& nota : notas) {
      SCOPED_TRACE(nota.nome);
      const TVeredito intacta = Carregar(std::string(nota.nome) + ".xml", nota.texto);
      // The order of the cases is the expected precedence. A foreign note gets no reason under any
      // folder; for the company's notes a failed chain comes before the note's own reason, so the
      // denied note reports kRecusaCadeia under the last folder and status 110 under the other
      // two.
      const std::string esperada = !nota.nossa ? "" : cadeiaRecusada ? inbound::kRecusaCadeia : nota.recusa;
      EXPECT_EQ(intacta.listada, nota.nossa && esperada.empty());
      EXPECT_EQ(intacta.motivo, esperada);
      for (const TAdulteracao& a : adulteracoes) {
        SCOPED_TRACE(a.nome);
        const std::string texto = a.fazer(nota);
        if (texto.empty()) continue;
        const TVeredito copia = Carregar(std::string(nota.nome) + "-" + a.nome + ".xml", texto, a.portador);
        if (a.portador.empty()) {
          // Refused for what it is, whatever the trust folder or the note's own verdict.
          EXPECT_FALSE(copia.listada);
          // rfind from position 0 tests for a prefix: the reason must begin with the layout
          // refusal and may go on with details.
          EXPECT_EQ(copia.motivo.rfind(inbound::kRecusaLeiaute, 0), 0u) << copia.motivo;
        } else if (copia.listada) {
          // Altering a note must never get it listed where the untouched one was refused.
          ASSERT_TRUE(intacta.listada) << copia.motivo;
          // The untouched note is loaded again with the same carrier blanked, because
          // intacta.valores still contains that field and would differ.
          EXPECT_EQ(copia.valores, Carregar(std::string(nota.nome) + ".xml", nota.texto, a.portador).valores);
        } else {
          // A copy may also be refused, but a note of the company must then come with a reason.
          EXPECT_TRUE(!copia.motivo.empty() || !nota.nossa);
        }
      }
    }
  }
}

// Past the structure check, as a text given straight to the note: what lies outside infNFe, its Signature and
// nfeProc/protNFe/infProt is not read, and the signature's certificate and digest are the verified ones.
TEST_F(NotaAdulterada, TheReaderAloneTakesNothingFromOutsideTheSignedPlaces) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 921);
  // Its own text has no protocol. Two cases below slip a matching one into the wrong place, where
  // finding it would make the note look authorised.
  const TNotaAssinada b = NotaDe(kFornecedor, kEmpresa, 922);
  const TNotaAssinada reassinada = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 921);
        n.Det.Items(0)->Prod.xProd = "PERFUME IMPORTADO";
      },
      Certificados().terceiro, false);
  const std::string certificado = Entre(a.xml, "<X509Certificate>", "</X509Certificate>");
  const std::string proc = Autorizada(a);
  // Made before this test writes ac.pem, while raiz is made after it. Each case is judged with
  // both and must get the same verdict.
  const crypto::TTrustedCertificates confiaveis((pasta_ / "confiaveis").string());
  GravarArquivoTexto(pasta_ / "confiaveis" / "ac.pem", Certificados().ca.CertPem());
  const crypto::TTrustedCertificates raiz((pasta_ / "confiaveis").string());
  ASSERT_EQ(raiz.Count(), 1);
  // Entre leaves out its delimiters, so the tags are put back to make a complete element. Placed
  // in the supplement, this genuine signature comes ahead of the note's own.
  const std::string assinaturaGenuina = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">" +
                                        Entre(a.xml, "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">",
                                              "</Signature>") +
                                        "</Signature>";
  struct TCaso {
    const char* nome;
    std::string texto;
    std::string base;    // the untouched text it must read as
    std::string recusa;  // the check's verdict of what was read
  };
  // Where the base is an authorised text with an empty refusal, the slipped data must change
  // nothing. The re-signed notes use themselves as base and must fail on the certificate, which
  // shows that the signer was taken from the real Signature. The <extra> case has a proper nfeProc
  // root, but the protocol is not its direct child.
  const TCaso casos[] = {
      {"duplicata", NoSuplemento(proc, kDup), proc, ""},
      {"infCpl", NoSuplemento(proc, kInfCpl), proc, ""},
      {"dest", NoSuplemento(proc, "<dest><CNPJ>" + kTerceiro + "</CNPJ></dest>"), proc, ""},
      {"protocolo-de-outra-nota", NoSuplemento(b.xml, Protocolo(b.chave, b.digest)), b.xml,
       inbound::kRecusaSemProtocolo},
      {"protocolo-dentro-de-outro-elemento",
       "<nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><extra>" + Protocolo(b.chave, b.digest) +
           "</extra>" + b.xml.substr(b.xml.find("<NFe")) + "</nfeProc>",
       b.xml, inbound::kRecusaSemProtocolo},
      {"reassinada-com-certificado-e-digest-no-suplemento",
       NoSuplemento(Autorizada(reassinada, Protocolo(a.chave, a.digest)),
                    "<DigestValue>" + a.digest + "</DigestValue><KeyInfo><X509Data><X509Certificate>" + certificado +
                        "</X509Certificate></X509Data></KeyInfo>"),
       Autorizada(reassinada, Protocolo(a.chave, a.digest)), inbound::kRecusaCertificado},
      {"assinatura-genuina-no-suplemento",
       NoSuplemento(Autorizada(reassinada, Protocolo(a.chave, a.digest)), assinaturaGenuina),
       Autorizada(reassinada, Protocolo(a.chave, a.digest)), inbound::kRecusaCertificado},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.nome);
    ASSERT_FALSE(c.texto.empty());
    nfe::TDAZoNFe componente;
    componente.Configuracoes().Geral().SetSSLLib(libOpenSSL);
    nfe::NotaFiscal& lida = componente.NotasFiscais().Add();
    nfe::NotaFiscal& intacta = componente.NotasFiscais().Add();
    // The text goes straight to the reader, so a layout refusal cannot hide what it would take
    // from the wrong place.
    ASSERT_TRUE(lida.LerXML(c.texto));
    ASSERT_TRUE(intacta.LerXML(c.base));
    // No carrier is blanked here: none of these cases alters xMotivo or qrCode, so those fields
    // are compared as well.
    EXPECT_EQ(Valores(lida.NFe(), ""), Valores(intacta.NFe(), ""));
    EXPECT_EQ(inbound::MotivoRecusa(lida, &raiz), c.recusa);
    EXPECT_EQ(inbound::MotivoRecusa(lida, &confiaveis), c.recusa);
  }
}

TEST_F(NotaAdulterada, EachValueIsDecodedOnceAndEscapedMarkupStaysText) {
  const TNotaAssinada a = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 911);
        n.Det.Items(0)->Prod.xProd = "CAFE & CIA <MOIDO>";
        // The entities are literal text of the value: a second decoding would turn them into "PAGO
        // <PARCIAL>", and the check below would fail.
        n.InfAdic.infCpl = "PAGO &lt;PARCIAL&gt;";
      },
      Certificados().fornecedor);
  const std::string denegada = Autorizada(a, Protocolo(a.chave, a.digest, 110));
  // Read as the DANFE of a stored file reads it, with no schema in the way.
  nfe::TDAZoNFe componente;
  // Both carriers are filled in one text, the reason of the protocol and the qrCode of the
  // supplement, and the load itself must report no failure.
  ASSERT_EQ(componente.NotasFiscais().LoadFromDocumento(
                NoSuplemento(DepoisDe(denegada, "<xMotivo>", Escapado(kDup + kInfCpl)),
                             "<qrCode>" + Escapado(Protocolo(a.chave, a.digest)) + "</qrCode>")),
            nfe::TFalhaDocumento::fdNenhuma);
  const nfe::TNFe& n = componente.NotasFiscais().Items(0).NFe();
  EXPECT_EQ(n.Det.Items(0)->Prod.xProd, "CAFE & CIA <MOIDO>");
  EXPECT_EQ(n.InfAdic.infCpl, "PAGO &lt;PARCIAL&gt;");
  // The status is still the 110 of the note's own protocol, although the one escaped in qrCode was
  // built without that status.
  EXPECT_EQ(n.procNFe.cStat, 110);
  // The slipped text was put right after the opening tag, so it comes back decoded once, followed
  // by the genuine "Uso Denegado".
  EXPECT_EQ(n.procNFe.xMotivo, kDup + kInfCpl + "Uso Denegado");
  // The same text holds a whole dup element, and the bill list must stay empty: the markup is a
  // value, not structure.
  EXPECT_EQ(n.Cobr.Dup.Count(), 0);
  EXPECT_EQ(n.infNFeSupl.qrCode, Protocolo(a.chave, a.digest));
}

}  // namespace
